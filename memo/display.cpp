#include "memo/display.h"

#include <algorithm>

#include "memo/lines.h"
#include "memo/pointer.h"
#include "platform/bounded_string.h"
#include "platform/screen.h"

namespace vellmora::memo {

namespace {

int Width(const MemoRecord& m) {
    return m.WinRight - m.WinLeft + 1;
}
int Height(const MemoRecord& m) {
    return m.WinBottom - m.WinTop + 1;
}

// Writes text cell by cell in video-memory order from (col, row): bytes below 20h as the byte
// plus 40h in ctrl_attr, so that they stand apart from text; all others as themselves.
void WriteTwoAttr(std::uint8_t row, std::uint8_t col, std::string_view text, TextAttr normal_attr,
                  TextAttr ctrl_attr) {
    const std::uint32_t cols = platform::ScreenCols();
    std::uint32_t cell = (row - 1u) * cols + (col - 1u);
    for (const char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        const platform::Cell shown =
            byte < 0x20 ? platform::Cell{static_cast<std::uint8_t>(byte + 0x40), ctrl_attr}
                        : platform::Cell{byte, normal_attr};
        platform::WriteCell(static_cast<std::uint8_t>(cell % cols + 1),
                            static_cast<std::uint8_t>(cell / cols + 1), shown);
        ++cell;
    }
}

// Draws lines first to last (clipped to the window) from the text.
void DrawTextLines(MemoRecord& m, int first, int last) {
    first = std::max(first, int{m.TopLine});
    last = std::min(last, m.TopLine + Height(m) - 1);
    platform::String s;
    for (int line = first; line <= last; ++line) {
        GetMemoLine(m, static_cast<std::int16_t>(line), s);
        DrawMemoLine(m, s, static_cast<std::int16_t>(line));
    }
}

}  // namespace

void DrawMemoLine(const MemoRecord& m, std::string_view s, std::int16_t line) {
    const auto row = static_cast<std::uint8_t>(line - m.TopLine + m.WinTop);
    platform::String shown(s.substr(std::min<std::size_t>(m.HorizOffset, s.size())));
    shown.resize(static_cast<std::size_t>(Width(m)));
    if (m.CtrlAttr == m.NormalAttr)
        platform::FastWrite(shown, row, m.WinLeft, m.NormalAttr);
    else
        WriteTwoAttr(row, m.WinLeft, shown, m.NormalAttr, m.CtrlAttr);
}

void DrawWindow(EditState& edit) {
    MemoRecord& m = edit.Memo;
    {
        const PointerHidden hidden;
        platform::String s;
        for (int line = m.TopLine; line < m.TopLine + Height(m); ++line) {
            if (line == m.CurLine) {
                DrawMemoLine(m, edit.LineBuf, m.CurLine);
                continue;
            }
            GetMemoLine(m, static_cast<std::int16_t>(line), s);
            DrawMemoLine(m, s, static_cast<std::int16_t>(line));
        }
    }
    edit.RedrawAll = false;
}

void DrawCurrentLine(EditState& edit) {
    const PointerHidden hidden;
    DrawMemoLine(edit.Memo, edit.LineBuf, edit.Memo.CurLine);
}

void ScrollWindow(EditState& edit, std::int16_t lines) {
    if (lines == 0) return;
    MemoRecord& m = edit.Memo;
    const PointerHidden hidden;
    platform::ScrollRegion({m.WinLeft, m.WinTop, m.WinRight, m.WinBottom}, lines, m.NormalAttr);
    m.TopLineStart = LineStart(m, static_cast<std::int16_t>(m.TopLine + lines));
    m.TopLine = static_cast<std::int16_t>(m.TopLine + lines);
    if (lines < 0)
        DrawTextLines(m, m.TopLine, m.TopLine - lines - 1);
    else
        DrawTextLines(m, m.TopLine + Height(m) - lines, m.TopLine + Height(m) - 1);
}

void RefreshView(EditState& edit) {
    MemoRecord& m = edit.Memo;
    if (m.CurCol > m.HorizOffset + Width(m)) {
        m.HorizOffset = static_cast<std::uint8_t>(m.CurCol - Width(m));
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
