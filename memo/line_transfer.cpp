#include "memo/line_transfer.h"

#include <algorithm>
#include <cstring>

#include "memo/display.h"
#include "memo/line_text.h"
#include "memo/lines.h"
#include "memo/settings.h"

namespace vellmora::memo {

namespace {

// Splits the cursor's line, longer than limit, before its last blank in columns 2 to limit, or at
// limit when it has none there. The line limit cannot stop this split, the buffer's room can.
bool SplitLongLine(EditState& edit, int limit) {
    MemoRecord& m = edit.Memo;
    const std::uint8_t* text = BytesAt(m, m.CurLineStart);
    int split = limit;
    for (int col = limit; col >= 2; --col) {
        if (text[col - 1] == ' ') {
            split = col;
            break;
        }
    }
    const std::int16_t max_lines = m.MaxLines;
    m.MaxLines =
        static_cast<std::int16_t>(std::max<int>(max_lines, std::min(m.LineCount + 1, 32767)));
    const bool split_made = InsertLineBreak(edit, m.CurLine, static_cast<std::uint8_t>(split));
    m.MaxLines = max_lines;
    if (!split_made) return false;
    ReportMemoError(m, kLineSplit);
    edit.RedrawAll = true;
    return true;
}

}  // namespace

void LoadLine(EditState& edit, std::int16_t line, Tidy tidy) {
    MemoRecord& m = edit.Memo;
    // The line that held the cursor has been stored or given up by now: nothing of it is pending.
    edit.LineBuf.clear();
    edit.SavedLine.clear();
    m.CurLineStart = LineStart(m, line);
    m.CurLine = line;
    const int limit = tidy == Tidy::Yes ? Settings.MaxLineLength : 255;
    edit.LineUnsplit = LineLength(m, line) > limit && !SplitLongLine(edit, limit);
    GetMemoLine(m, line, edit.LineBuf);
    // An unsplit line is shown as far as LineBuf holds it, and never stored: the whole line stays
    // in the buffer.
    if (edit.LineUnsplit) TrimTrailingBlanks(edit.LineBuf);
    edit.SavedLine = edit.LineBuf;
    edit.SavedCol = m.CurCol;
    m.Modified = edit.TextChanged;
}

void StoreLine(EditState& edit, Tidy tidy) {
    MemoRecord& m = edit.Memo;
    if (tidy == Tidy::Yes) TrimTrailingBlanks(edit.LineBuf);
    if (edit.LineBuf == edit.SavedLine.view()) return;

    m.CacheLine = m.CurLine;
    m.CachePos = m.CurLineStart;
    const std::uint16_t old_length = LineLength(m, m.CurLine);
    const auto old_end = static_cast<std::uint16_t>(m.CurLineStart + old_length);
    const auto new_end = static_cast<std::uint16_t>(m.CurLineStart + edit.LineBuf.size());
    if (new_end != old_end)  // an overtyped line keeps its length: the rest stays where it is
        std::memmove(BytesAt(m, new_end), BytesAt(m, old_end),
                     std::size_t{m.TextLen} - old_end + 1);
    std::memcpy(BytesAt(m, m.CurLineStart), edit.LineBuf.data(), edit.LineBuf.size());
    m.TextLen = static_cast<std::uint16_t>(m.TextLen + edit.LineBuf.size() - old_length);

    // Everything up to the cursor's line start stayed where it was, the top line's start with it.
    m.CacheLine = m.TopLine;
    m.CachePos = m.TopLineStart;
    edit.SavedLine = edit.LineBuf;
    m.Modified = true;
    edit.TextChanged = true;
}

void GoToLine(EditState& edit, int line, Tidy tidy) {
    MemoRecord& m = edit.Memo;
    line = std::clamp<int>(line, 1, m.LineCount);
    StoreLine(edit, tidy);
    if (line < m.TopLine)
        ScrollWindow(edit, static_cast<std::int16_t>(line - m.TopLine));
    else if (line > LastWindowLine(m))
        ScrollWindow(edit, static_cast<std::int16_t>(line - LastWindowLine(m)));
    LoadLine(edit, static_cast<std::int16_t>(line), tidy);
}

void SetTopLine(EditState& edit, int line) {
    MemoRecord& m = edit.Memo;
    line = std::clamp<int>(line, 1, m.LineCount);
    StoreLine(edit, Tidy::Yes);
    m.TopLineStart = LineStart(m, static_cast<std::int16_t>(line));
    m.TopLine = static_cast<std::int16_t>(line);
    DrawWindow(edit);
}

void GoToTextTop(EditState& edit) {
    MemoRecord& m = edit.Memo;
    SetTopLine(edit, 1);
    GoToLine(edit, 1, Tidy::Yes);
    m.CurCol = 1;
    edit.SavedCol = 1;
    DrawWindow(edit);
}

}  // namespace vellmora::memo
