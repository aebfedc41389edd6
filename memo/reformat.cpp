#include "memo/reformat.h"

#include <limits>
#include <string_view>

#include "memo/command_handlers.h"
#include "memo/display.h"
#include "memo/edit_call.h"
#include "memo/line_text.h"
#include "memo/line_transfer.h"
#include "memo/lines.h"
#include "memo/motions.h"
#include "memo/settings.h"
#include "memo/wrap.h"
#include "platform/bounded_string.h"

namespace vellmora::memo {

namespace {

// Wraps the cursor's line until it fits the margin or a wrap fails. A line too long to be split
// for lack of room is shown only in part and never wrapped: storing the part would lose the rest.
void WrapToMargin(EditState& edit) {
    while (edit.LineBuf.size() > WrapMargin(edit.Memo) && edit.LastOpOk && !edit.LineUnsplit)
        WrapLine(edit, Tidy::No);
}

// The longest line the line buffer holds: a joined line longer than this is split again.
constexpr std::size_t kLongestLine = platform::String::capacity;

// Whether a next line can be appended to a line of length characters and keep some of its text
// there. A joined line longer than 255 characters is split again before its last blank within
// column 255; when no blank after the next line's first word lies there, the split hands the whole
// next line back, and joining it again would go on for ever.
bool JoinHolds(std::size_t length, std::string_view next) {
    if (length + 1 + next.size() <= kLongestLine) return true;
    if (length + 1 >= kLongestLine) return false;
    const std::string_view kept = next.substr(0, kLongestLine - length - 1);
    const std::size_t word = kept.find_first_not_of(' ');
    return word != std::string_view::npos && kept.find(' ', word) != std::string_view::npos;
}

// The line after the cursor's belongs to the same paragraph and can be joined to it.
bool NextLineContinues(EditState& edit) {
    MemoRecord& m = edit.Memo;
    const auto next = static_cast<std::int16_t>(m.CurLine + 1);
    const std::uint16_t length = LineLength(m, next);
    if (length == 0) return false;
    const std::string_view text(reinterpret_cast<const char*>(BytesAt(m, LineStart(m, next))),
                                length);
    if (Settings.IndentStartsParagraph && text.front() == ' ') return false;
    return JoinHolds(edit.LineBuf.size(), text);
}

// Appends the next line to the cursor's with one blank between them, less the next line's
// indentation. A joined line longer than 255 characters is split again (kLineSplit); one that
// cannot be split for lack of room ends the reformatting there, whole.
void JoinNextLine(EditState& edit) {
    MemoRecord& m = edit.Memo;
    const std::size_t joined_at = edit.LineBuf.size() + 1;  // 0-based, after the blank
    StoreLine(edit, Tidy::No);
    JoinLineWithBlank(edit, static_cast<std::int16_t>(m.CurLine + 1));
    LoadLine(edit, m.CurLine, Tidy::No);
    if (edit.LineUnsplit) {
        edit.LastOpOk = false;
        return;
    }
    std::size_t indent = 0;
    while (joined_at + indent + 1 < edit.LineBuf.size() && edit.LineBuf[joined_at + indent] == ' ')
        ++indent;
    EraseChars(edit.LineBuf, joined_at, indent);
    TrimTrailingBlanks(edit.LineBuf);
}

// Stores the cursor's line and goes to the next; false on the last line, where the cursor stays.
bool GoDown(EditState& edit) {
    const std::int16_t line = edit.Memo.CurLine;
    GoToLine(edit, line + 1, Tidy::Yes);
    return edit.Memo.CurLine != line;
}

// ReformatParagraph; true when the cursor went on to a line after the paragraph, false when the
// paragraph (or the empty line) was the text's last.
bool RefillParagraph(EditState& edit) {
    MemoRecord& m = edit.Memo;
    StoreLine(edit, Tidy::Yes);
    if (edit.LineBuf.empty()) return GoDown(edit);

    const std::int16_t max_lines = m.MaxLines;
    m.MaxLines = std::numeric_limits<std::int16_t>::max();
    while (m.CurLine < m.LineCount && edit.LastOpOk) {
        WrapToMargin(edit);
        if (edit.LastOpOk) edit.LastOpOk = NextLineContinues(edit);
        if (edit.LastOpOk) JoinNextLine(edit);
    }
    edit.LastOpOk = true;
    WrapToMargin(edit);
    DrawWindow(edit);
    const bool went_on = GoDown(edit);
    m.CurCol = m.CurLine == m.LineCount ? LineEndColumn(edit.LineBuf) : std::uint8_t{1};
    edit.SavedCol = m.CurCol;
    m.MaxLines = max_lines;
    return went_on;
}

}  // namespace

void ReformatParagraph(EditState& edit) {
    RefillParagraph(edit);
}

void ReformatText(EditState& edit) {
    MemoRecord& m = edit.Memo;
    if (m.TextLen + edit.Pending() == 1) return;  // the empty text, the cursor's line included
    {
        // Each paragraph would draw the window, and the way down a row per line: the screen
        // shows only the end, so it is drawn once, from the text as the last paragraph leaves it.
        const DeferredDrawing deferred(edit);
        GoToTextTop(edit);
        // Paragraph after paragraph until one ends the text: a last paragraph of one line, a
        // one-line text among them, is refilled too. Every paragraph that goes on takes the cursor
        // further down, so this ends even when the last line is split as the cursor reaches it.
        while (RefillParagraph(edit)) {
        }
    }
    DrawWindow(edit);
}

void CmdReformatPara(EditState& edit) {
    ReformatParagraph(edit);
    CheckLineLimit(edit);
}

void CmdReformatAll(EditState& edit) {
    ReformatText(edit);
    CheckLineLimit(edit);
}

}  // namespace vellmora::memo
