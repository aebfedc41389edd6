// The commands that change the text or the editing modes. They work on LineBuf where they can;
// those that add, remove or join lines store the line and change the buffer at once. Every byte a
// command adds is first asked of HasRoom, together with what LineBuf has gained already.

#include <algorithm>

#include "memo/command_handlers.h"
#include "memo/line_text.h"
#include "memo/line_transfer.h"
#include "memo/lines.h"
#include "memo/motions.h"
#include "memo/settings.h"
#include "memo/wrap.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/strings.h"

namespace vellmora::memo {

namespace {

bool RoomFor(const EditState& edit, int bytes) {
    return HasRoom(edit.Memo, static_cast<std::int16_t>(bytes), edit.Pending());
}

// Lengthens the line to col, the gap filled with blanks, and puts ch at col.
void PutBeyondEnd(platform::String& line, std::size_t col, char ch) {
    line.resize(col - 1);
    line += ch;
}

}  // namespace

void ShowInsertMode(const MemoRecord& m) {
    platform::SetCursorShape(m.InsertMode ? platform::CursorShape::Fat
                                          : platform::CursorShape::Normal);
    std::uint8_t& flags = platform::KeyboardFlags();
    flags = static_cast<std::uint8_t>(m.InsertMode ? flags | platform::kInsertState
                                                   : flags & ~platform::kInsertState);
}

// A character is never typed beyond MaxLineLength, and in insert mode not into a line that long.
// A blank beyond the line's end only moves the cursor: lines keep no trailing blanks.
void CmdChar(EditState& edit) {
    MemoRecord& m = edit.Memo;
    if (m.CurCol > Settings.MaxLineLength) return;
    const char ch = static_cast<char>(edit.Key & 0xFF);
    platform::String& line = edit.LineBuf;
    const std::size_t col = m.CurCol;
    const std::size_t length = line.size();
    if (!m.InsertMode) {
        if (col <= length)
            line[col - 1] = ch;
        else if (ch != ' ' && RoomFor(edit, static_cast<int>(col - length)))
            PutBeyondEnd(line, col, ch);
        ++m.CurCol;  // also where the character found no room
    } else if (length < Settings.MaxLineLength) {
        if (col > length && ch == ' ') {
            ++m.CurCol;
        } else if (col > length) {
            if (RoomFor(edit, static_cast<int>(col - length))) {
                PutBeyondEnd(line, col, ch);
                ++m.CurCol;
            }
        } else if (RoomFor(edit, 1)) {
            InsertChars(line, col - 1, {&ch, 1});
            ++m.CurCol;
        }
    }
    if (m.WordWrap && m.CurCol > m.Margin && line.size() > m.Margin) {
        WrapLine(edit, Tidy::Yes);
        edit.RedrawAll = true;
    }
}

// In insert mode the line is split at the cursor; with IndentMode the part that moves down starts
// with this line's indentation, and the cursor with it. The indentation goes in only once the
// break is sure to fit, so a refused Enter leaves the line as it was. The room asked is what the
// text grows by: the indentation and the line end, less the blanks before the cursor, which the
// break drops. Those go first, so that the text never grows past what it ends with. In overtype
// mode the cursor only goes to column 1 of the next line.
void CmdNewLine(EditState& edit) {
    MemoRecord& m = edit.Memo;
    const std::uint8_t indent = LeadingBlanks(edit.LineBuf);
    if (m.InsertMode) {
        if (m.IndentMode && m.CurCol <= edit.LineBuf.size() && indent > 0) {
            const std::uint8_t dropped = BlanksBefore(edit.LineBuf, m.CurCol);
            if (edit.LineBuf.size() - dropped + indent > edit.LineBuf.capacity) {
                ReportMemoError(m, kBufferFull);
                edit.LastOpOk = false;
                return;
            }
            if (AtLineLimit(m) || !RoomFor(edit, indent + 2 - dropped)) {
                edit.LastOpOk = false;
                return;
            }
            m.CurCol = static_cast<std::uint8_t>(m.CurCol - dropped);
            EraseChars(edit.LineBuf, m.CurCol - 1u, dropped);
            InsertChars(edit.LineBuf, m.CurCol - 1u, platform::CharStr(' ', indent));
        }
        StoreLine(edit, Tidy::Yes);
        m.CurCol = std::min(m.CurCol, LineEndColumn(edit.LineBuf));
        edit.LastOpOk = InsertLineBreak(edit, m.CurLine, m.CurCol);
    }
    if (!edit.LastOpOk) return;
    GoToLine(edit, m.CurLine + 1, Tidy::Yes);
    m.CurCol = m.IndentMode && m.InsertMode ? static_cast<std::uint8_t>(indent + 1) : 1;
    edit.SavedCol = m.CurCol;
    if (m.InsertMode) edit.RedrawAll = true;
}

void CmdRestoreLine(EditState& edit) {
    edit.LineBuf = edit.SavedLine;
    edit.Memo.CurCol = edit.SavedCol;
}

// At column 1 the line is joined to the one above, the cursor where its text now begins.
void CmdBackspace(EditState& edit) {
    MemoRecord& m = edit.Memo;
    if (m.CurCol > 1) {
        --m.CurCol;
        EraseChars(edit.LineBuf, m.CurCol - 1u, 1);  // beyond the end: only the cursor moves
    } else if (m.CurLine > 1) {
        GoToLine(edit, m.CurLine - 1, Tidy::Yes);
        m.CurCol = LineEndColumn(edit.LineBuf);
        JoinLine(edit, static_cast<std::int16_t>(m.CurLine + 1));
        LoadLine(edit, m.CurLine, Tidy::Yes);  // splits the joined line again if it is too long
        edit.RedrawAll = true;
        edit.SavedCol = m.CurCol;
    }
}

// Never joins lines: at or beyond the end nothing happens.
void CmdDeleteChar(EditState& edit) {
    EraseChars(edit.LineBuf, edit.Memo.CurCol - 1u, 1);
}

void CmdDeleteEol(EditState& edit) {
    if (edit.Memo.CurCol <= edit.LineBuf.size()) edit.LineBuf.resize(edit.Memo.CurCol - 1u);
}

// The last line is emptied, not removed; any other goes with its unsaved changes.
void CmdDeleteLine(EditState& edit) {
    MemoRecord& m = edit.Memo;
    m.CurCol = 1;
    if (m.CurLine == m.LineCount) {
        edit.LineBuf.clear();
        StoreLine(edit, Tidy::Yes);
        return;
    }
    DeleteLine(edit, m.CurLine);
    LoadLine(edit, m.CurLine, Tidy::Yes);
    edit.RedrawAll = true;
}

// Beyond the line's end the next line is joined at the cursor's column, the gap filled with
// blanks.
void CmdDeleteWord(EditState& edit) {
    MemoRecord& m = edit.Memo;
    platform::String& line = edit.LineBuf;
    if (m.CurCol <= line.size()) {
        const std::uint8_t end = WordDeleteEnd(line, m.CurCol);
        EraseChars(line, m.CurCol - 1u, static_cast<std::size_t>(end - m.CurCol));
        return;
    }
    if (m.CurLine >= m.LineCount || !RoomFor(edit, static_cast<int>(m.CurCol - line.size())))
        return;
    line.resize(m.CurCol - 1u);
    const std::uint8_t col = m.CurCol;
    StoreLine(edit, Tidy::No);  // the filling blanks stay
    JoinLine(edit, static_cast<std::int16_t>(m.CurLine + 1));
    LoadLine(edit, m.CurLine, Tidy::Yes);
    m.CurCol = col;
    edit.RedrawAll = true;
    edit.SavedCol = col;
}

// Overtype mode, or beyond the line's end: the cursor goes to the next stop. In insert mode blanks
// up to the stop go in, within the margin unless the line is past it already, and never so many
// that the line passes MaxLineLength; otherwise the cursor stays.
void CmdTab(EditState& edit) {
    MemoRecord& m = edit.Memo;
    const int next = NextTabStop(m.CurCol, m.TabSize);
    const int length = static_cast<int>(edit.LineBuf.size());
    if (!m.InsertMode || m.CurCol > length) {
        m.CurCol = static_cast<std::uint8_t>(std::min(next, 255));
        return;
    }
    const int blanks = next - m.CurCol;
    if (!RoomFor(edit, blanks)) return;
    const bool within_margin = length > m.Margin || m.Margin - length > blanks;
    if (!within_margin || length + blanks > Settings.MaxLineLength) return;
    InsertChars(edit.LineBuf, m.CurCol - 1u,
                platform::CharStr(' ', static_cast<std::size_t>(blanks)));
    m.CurCol = static_cast<std::uint8_t>(next);
}

void CmdToggleInsert(EditState& edit) {
    edit.Memo.InsertMode = !edit.Memo.InsertMode;
    ShowInsertMode(edit.Memo);
}

void CmdToggleIndent(EditState& edit) {
    edit.Memo.IndentMode = !edit.Memo.IndentMode;
}

void CmdToggleWrap(EditState& edit) {
    edit.Memo.WordWrap = !edit.Memo.WordWrap;
}

}  // namespace vellmora::memo
