#include "memo/display.h"

#include <algorithm>

#include "memo/lines.h"
#include "platform/bounded_string.h"
#include "platform/mouse.h"
#include "platform/screen.h"

namespace vellmora::memo {

namespace {

// Writes text in video-memory order from (col, row): bytes below 20h as the byte plus 40h in
// ctrl_attr, so that they stand apart from text; all others as themselves. The text between
// control bytes goes in one write.
void WriteTwoAttr(std::uint8_t row, std::uint8_t col, std::string_view text, TextAttr normal_attr,
                  TextAttr ctrl_attr) {
    const std::uint32_t cols = platform::ScreenCols();
    const std::uint32_t start = (row - 1u) * cols + (col - 1u);
    auto col_of = [&](std::size_t i) { return static_cast<std::uint8_t>((start + i) % cols + 1); };
    auto row_of = [&](std::size_t i) { return static_cast<std::uint8_t>((start + i) / cols + 1); };
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        if (byte < 0x20) {
            platform::WriteCell(col_of(i), row_of(i),
                                platform::Cell{static_cast<std::uint8_t>(byte + 0x40), ctrl_attr});
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && static_cast<std::uint8_t>(text[end]) >= 0x20)
            ++end;
        platform::FastWrite(text.substr(i, end - i), row_of(i), col_of(i), normal_attr);
        i = end;
    }
}

// The screen row that shows line; line may lie past the text's end, and past 32,767.
std::uint8_t RowOf(const MemoRecord& m, int line) {
    return static_cast<std::uint8_t>(line - m.TopLine + m.WinTop);
}

// The least byte is found without a branch per byte, so that the compiler can vectorise the scan
// that sends most lines to one write.
bool HasControlBytes(std::string_view text) {
    std::uint8_t least = 0xFF;
    for (const char c : text)
        least = std::min(least, static_cast<std::uint8_t>(c));
    return least < 0x20;
}

void DrawRow(const MemoRecord& m, std::string_view s, std::uint8_t row) {
    platform::String shown(s.substr(std::min<std::size_t>(m.HorizOffset, s.size())));
    shown.resize(static_cast<std::size_t>(WindowWidth(m)));
    if (m.CtrlAttr == m.NormalAttr || !HasControlBytes(shown))
        platform::FastWrite(shown, row, m.WinLeft, m.NormalAttr);
    else
        WriteTwoAttr(row, m.WinLeft, shown, m.NormalAttr, m.CtrlAttr);
}

// A line of the text from the buffer; a row past the text's end is blank. Line numbers of the
// window's rows can pass the 16-bit range near the end of a long text, so they stay ints here.
void DrawTextLine(MemoRecord& m, int line, platform::String& s) {
    if (line <= m.LineCount)
        GetMemoLine(m, static_cast<std::int16_t>(line), s);
    else
        s.clear();
    DrawRow(m, s, RowOf(m, line));
}

// Draws lines first to last (clipped to the window) from the text.
void DrawTextLines(MemoRecord& m, int first, int last) {
    first = std::max(first, int{m.TopLine});
    last = std::min(last, LastWindowLine(m));
    platform::String s;
    for (int line = first; line <= last; ++line)
        DrawTextLine(m, line, s);
}

// The start of line, a scroll away below or above the top line, found from the top line's start.
// The cache is left where it was: on or near the cursor's line, where the next lookup is.
std::uint16_t StartFromTop(MemoRecord& m, std::int16_t line) {
    if (m.TopLine < 1) return LineStart(m, line);  // a view placed above the text: no line there
    const std::int16_t cache_line = m.CacheLine;
    const std::uint16_t cache_pos = m.CachePos;
    m.CacheLine = m.TopLine;
    m.CachePos = m.TopLineStart;
    const std::uint16_t start = LineStart(m, line);
    m.CacheLine = cache_line;
    m.CachePos = cache_pos;
    return start;
}

}  // namespace

void DrawMemoLine(const MemoRecord& m, std::string_view s, std::int16_t line) {
    DrawRow(m, s, RowOf(m, line));
}

void DrawWindow(EditState& edit) {
    if (edit.DrawingDeferred) {
        edit.RedrawAll = true;
        return;
    }
    MemoRecord& m = edit.Memo;
    {
        const platform::PointerHidden hidden;
        platform::String s;
        for (int line = m.TopLine; line <= LastWindowLine(m); ++line) {
            if (line == m.CurLine)
                DrawMemoLine(m, edit.LineBuf, m.CurLine);
            else
                DrawTextLine(m, line, s);
        }
    }
    edit.RedrawAll = false;
}

void DrawCurrentLine(EditState& edit) {
    if (edit.DrawingDeferred) {
        edit.RedrawAll = true;
        return;
    }
    const platform::PointerHidden hidden;
    DrawMemoLine(edit.Memo, edit.LineBuf, edit.Memo.CurLine);
}

void ScrollWindow(EditState& edit, std::int16_t lines) {
    if (lines == 0) return;
    MemoRecord& m = edit.Memo;
    m.TopLineStart = StartFromTop(m, static_cast<std::int16_t>(m.TopLine + lines));
    m.TopLine = static_cast<std::int16_t>(m.TopLine + lines);
    if (edit.DrawingDeferred) {
        edit.RedrawAll = true;
        return;
    }
    const platform::PointerHidden hidden;
    platform::ScrollRegion({m.WinLeft, m.WinTop, m.WinRight, m.WinBottom}, lines, m.NormalAttr);
    if (lines < 0)
        DrawTextLines(m, m.TopLine, m.TopLine - lines - 1);
    else
        DrawTextLines(m, LastWindowLine(m) - lines + 1, LastWindowLine(m));
}

void RefreshView(EditState& edit) {
    MemoRecord& m = edit.Memo;
    if (m.CurCol > m.HorizOffset + WindowWidth(m)) {
        m.HorizOffset = static_cast<std::uint8_t>(m.CurCol - WindowWidth(m));
        DrawWindow(edit);
    } else if (m.CurCol < m.HorizOffset + 1) {
        m.HorizOffset = static_cast<std::uint8_t>(m.CurCol - 1);
        DrawWindow(edit);
    } else if (edit.RedrawAll) {
        DrawWindow(edit);
    } else {
        DrawCurrentLine(edit);
    }
    platform::GotoXYAbs(static_cast<std::uint8_t>(m.CurCol - m.HorizOffset + m.WinLeft - 1),
                        static_cast<std::uint8_t>(m.CurLine - m.TopLine + m.WinTop));
}

}  // namespace vellmora::memo
