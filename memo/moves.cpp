// The commands that move the cursor or the view. None of them changes the text; those that leave
// the cursor's line store it on the way (GoToLine, SetTopLine).

#include <algorithm>

#include "memo/command_handlers.h"
#include "memo/display.h"
#include "memo/line_transfer.h"
#include "memo/motions.h"
#include "memo/settings.h"
#include "platform/mouse.h"

namespace vellmora::memo {

namespace {

// The help hook's kind number for the memo editor.
constexpr std::uint8_t kMemoHelpKind = 6;

}  // namespace

void CmdExit(EditState& edit) {
    StoreLine(edit, Tidy::Yes);
    edit.Done = true;
}

void CmdLineStart(EditState& edit) {
    edit.Memo.CurCol = 1;
}

void CmdLineEnd(EditState& edit) {
    edit.Memo.CurCol = LineEndColumn(edit.LineBuf);
}

void CmdLeft(EditState& edit) {
    if (edit.Memo.CurCol > 1) --edit.Memo.CurCol;
}

// Beyond the line's end too: the next turn holds the column to MaxLineLength + 1.
void CmdRight(EditState& edit) {
    if (edit.Memo.CurCol < 255) ++edit.Memo.CurCol;
}

void CmdUp(EditState& edit) {
    if (edit.Memo.CurLine > 1) GoToLine(edit, edit.Memo.CurLine - 1, Tidy::Yes);
}

void CmdDown(EditState& edit) {
    if (edit.Memo.CurLine < edit.Memo.LineCount) GoToLine(edit, edit.Memo.CurLine + 1, Tidy::Yes);
}

void CmdScrollUp(EditState& edit) {
    MemoRecord& m = edit.Memo;
    if (m.TopLine <= 1) return;
    ScrollWindow(edit, -1);
    if (m.CurLine > LastWindowLine(m)) GoToLine(edit, LastWindowLine(m), Tidy::Yes);
}

void CmdScrollDown(EditState& edit) {
    MemoRecord& m = edit.Memo;
    if (m.TopLine >= m.LineCount) return;
    // The cursor's line is about to leave the window at the top. It is stored before the view
    // moves past it, so that the top line's start is not left behind by a change of its length.
    if (m.CurLine == m.TopLine) StoreLine(edit, Tidy::Yes);
    ScrollWindow(edit, 1);
    if (m.CurLine < m.TopLine) GoToLine(edit, m.TopLine, Tidy::Yes);
}

void CmdPageUp(EditState& edit) {
    MemoRecord& m = edit.Memo;
    const int h = WindowHeight(m) - 1;  // from the first row to the last
    if (m.TopLine == 1) {
        GoToLine(edit, 1, Tidy::Yes);
    } else if (m.CurLine < h) {
        SetTopLine(edit, 1);
        GoToLine(edit, 1, Tidy::Yes);
    } else {
        const int row = m.CurLine - m.TopLine;
        SetTopLine(edit, m.TopLine - h);
        GoToLine(edit, m.TopLine + row, Tidy::Yes);  // the cursor keeps its row
    }
}

// Consecutive pages overlap by one line; a text that fits in the window pages to its last line
// alone at the top, except on a read-only memo, where there is nothing more to see.
void CmdPageDown(EditState& edit) {
    MemoRecord& m = edit.Memo;
    const int h = WindowHeight(m) - 1;  // from the first row to the last
    const bool fits = m.LineCount <= h + 1;
    if ((fits && m.ReadOnly) || m.TopLine >= m.LineCount) return;
    if (fits) {
        SetTopLine(edit, m.LineCount);
        GoToLine(edit, m.LineCount, Tidy::Yes);
    } else {
        const int row = m.CurLine - m.TopLine;
        SetTopLine(edit, m.TopLine + h);
        GoToLine(edit, m.TopLine + row, Tidy::Yes);
    }
}

void CmdWindowTop(EditState& edit) {
    GoToLine(edit, edit.Memo.TopLine, Tidy::Yes);
}

void CmdWindowBottom(EditState& edit) {
    GoToLine(edit, LastWindowLine(edit.Memo), Tidy::Yes);
}

void CmdTextTop(EditState& edit) {
    GoToTextTop(edit);
}

// The last line goes to the window's last row, unless it is in view already.
void CmdTextEnd(EditState& edit) {
    MemoRecord& m = edit.Memo;
    const int top_of_last_page = m.LineCount - WindowHeight(m) + 1;
    if (m.CurLine < top_of_last_page) SetTopLine(edit, top_of_last_page);
    GoToLine(edit, m.LineCount, Tidy::Yes);
    m.CurCol = LineEndColumn(edit.LineBuf);
    edit.SavedCol = m.CurCol;
}

void CmdWordLeft(EditState& edit) {
    MemoRecord& m = edit.Memo;
    if (m.CurCol > 1) {
        m.CurCol = WordLeftColumn(edit.LineBuf, m.CurCol);
    } else if (m.CurLine > 1) {
        GoToLine(edit, m.CurLine - 1, Tidy::Yes);
        m.CurCol = LineEndColumn(edit.LineBuf);
        edit.SavedCol = m.CurCol;
    }
}

void CmdWordRight(EditState& edit) {
    MemoRecord& m = edit.Memo;
    if (m.CurCol <= edit.LineBuf.size()) {
        m.CurCol = WordRightColumn(edit.LineBuf, m.CurCol);
    } else if (m.CurLine < m.LineCount) {
        GoToLine(edit, m.CurLine + 1, Tidy::Yes);
        m.CurCol = 1;
        edit.SavedCol = 1;
    }
}

void CmdHelp(EditState& edit) {
    if (Settings.MemoHelpHook) Settings.MemoHelpHook(kMemoHelpKind, edit.Memo, edit.Memo.HelpIndex);
}

// The cursor goes to the character shown where the button was used; a click outside the window or
// below the text's end does nothing.
void CmdMouse(EditState& edit) {
    if (!Settings.MemoMouseEnabled) return;
    MemoRecord& m = edit.Memo;
    const int x = platform::ButtonKeyX();
    const int y = platform::ButtonKeyY();
    if (x < m.WinLeft || x > m.WinRight || y < m.WinTop || y > m.WinBottom) return;
    const int line = m.TopLine + (y - m.WinTop);
    if (line > m.LineCount) return;
    m.CurCol = static_cast<std::uint8_t>(
        std::min({x - m.WinLeft + 1 + m.HorizOffset, Settings.MaxLineLength + 1, 255}));
    GoToLine(edit, line, Tidy::Yes);
}

}  // namespace vellmora::memo
