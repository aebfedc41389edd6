#include "memo/status.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <string_view>

#include "memo/settings.h"
#include "platform/bounded_string.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/screen.h"

namespace vellmora::memo {

namespace {

// One template for every memo, rewritten in place; positions below are 1-based, as in the layout.
std::array<char, 80> status_line = [] {
    constexpr std::string_view text =
        " Line: xxxxx  Column: xxx  100%  Insert: Off  Indent: Off  Word wrap: Off  SAVE ";
    static_assert(text.size() == 80);
    std::array<char, 80> line{};
    std::copy(text.begin(), text.end(), line.begin());
    return line;
}();

constexpr std::array<std::string_view, 2> kSwitchText = {"Off", "On "};
constexpr std::array<std::string_view, 2> kModifiedText = {"    ", "SAVE"};

void Put(std::size_t pos, std::string_view text) {
    std::copy(text.begin(), text.end(), status_line.begin() + (pos - 1));
}

// value in decimal, blank-padded to width on the right (Align::Left) or on the left; a longer
// number shows its first width digits. Written without a format string, as it is on every key.
enum class Align { Left, Right };
void PutNumber(std::size_t pos, std::size_t width, std::int32_t value, Align align) {
    char digits[11];
    const char* const end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    const std::size_t shown = std::min(static_cast<std::size_t>(end - digits), width);
    const auto field = status_line.begin() + static_cast<std::ptrdiff_t>(pos - 1);
    std::fill_n(field, width, ' ');
    std::copy_n(digits, shown,
                field + static_cast<std::ptrdiff_t>(align == Align::Left ? 0 : width - shown));
}

// The share of the usable buffer (all but the two bytes held back) that the text takes, as the
// status line has room for it.
std::int32_t BufferUse(const MemoRecord& m) {
    return std::min<std::int32_t>(100 * std::int32_t{m.TextLen} / (m.BufSize - 2), 999);
}

std::string_view Message(std::uint16_t code) {
    switch (code) {
        case kBufferFull:
            return "Edit buffer is full";
        case kLineSplit:
            return "Line too long, carriage return inserted";
        case kLineLimitReached:
            return "Limit on number of lines has been reached";
        case kLineLimitExceeded:
            return "Limit on number of lines has been exceeded";
        default:
            return "Unknown error";
    }
}

void BlankRow(std::uint8_t row, TextAttr attr, std::uint16_t from_col = 1) {
    if (from_col > platform::ScreenCols()) return;
    platform::FastFill(static_cast<std::uint16_t>(platform::ScreenCols() - from_col + 1), ' ', row,
                       static_cast<std::uint8_t>(from_col), attr);
}

}  // namespace

void ShowMemoStatus(const MemoRecord& m) {
    PutNumber(8, 5, m.CurLine, Align::Left);
    PutNumber(23, 3, m.CurCol, Align::Left);
    PutNumber(28, 3, BufferUse(m), Align::Right);
    Put(42, kSwitchText[m.InsertMode]);
    Put(55, kSwitchText[m.IndentMode]);
    Put(71, kSwitchText[m.WordWrap]);
    Put(76, kModifiedText[m.Modified]);

    const platform::PointerHidden hidden;
    BlankRow(Settings.StatusRow, Settings.StatusAttr, 81);
    // A screen narrower than the template shows as much of it as fits on the row.
    const std::size_t shown = std::min<std::size_t>(status_line.size(), platform::ScreenCols());
    platform::FastWrite({status_line.data(), shown}, Settings.StatusRow, 1, Settings.StatusAttr);
}

void ShowMemoError(const MemoRecord&, std::uint16_t code) {
    platform::String text(Message(code));
    text += ". Press any key...";
    text.resize(std::min<std::size_t>(text.size(), 80));
    {
        const platform::PointerHidden hidden;
        BlankRow(Settings.MessageRow, Settings.MessageAttr);
        platform::FastWrite(text, Settings.MessageRow, 1, Settings.MessageAttr);
    }
    AwaitKey();
    BlankRow(Settings.MessageRow, Settings.MessageAttr);
}

void AwaitKey() {
    while (platform::KeyPressed())
        Settings.MemoKeyReader();
    Settings.MemoKeyReader();
}

}  // namespace vellmora::memo
