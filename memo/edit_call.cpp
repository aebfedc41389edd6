#include "memo/edit_call.h"

#include <algorithm>

#include "keycmd/keycmd.h"
#include "keycmd/tables.h"
#include "memo/command_handlers.h"
#include "memo/command_table.h"
#include "memo/display.h"
#include "memo/line_text.h"
#include "memo/line_transfer.h"
#include "memo/settings.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/screen.h"

namespace vellmora::memo {

namespace {

using namespace keycmd;

// The command string's byte that opens and closes a literal run.
constexpr std::uint8_t kLiteralRun = 1;

// The next command of the command string, or of the keyboard once the string is used up.
CommandCode ReadCommand(EditState& edit) {
    if (edit.CmdIndex <= edit.Commands.size()) {
        const auto c = static_cast<std::uint8_t>(edit.Commands[edit.CmdIndex - 1u]);
        if (edit.LiteralMode) {
            ++edit.CmdIndex;
            // The closing byte types nothing; its turn passes with kNoCommand, which has no row.
            if (c == kLiteralRun) {
                edit.LiteralMode = false;
                return kNoCommand;
            }
            edit.Key = c;
            return mcChar;
        }
        // A 0 leaves CmdIndex where it is, so later reads meet the same 0 and go on to the
        // keyboard as well.
        if (c != 0) {
            ++edit.CmdIndex;
            if (c != kLiteralRun) return c;
            edit.LiteralMode = true;
            return kNoCommand;
        }
    }
    return GetKeyCommand(MemoKeyTable, Settings.MemoKeyReader, edit.Key);
}

// 0Ah and 1Ah mark line ends and the text's end: they never enter a line as characters, however
// they were typed.
bool MayEnterText(std::uint8_t ch) {
    return ch != kLF && ch != kEndOfText;
}

CommandCode ObtainCommand(EditState& edit) {
    const MemoRecord& m = edit.Memo;
    CommandCode command = ReadCommand(edit);
    const CommandRow* row = FindCommand(command);
    if (m.ReadOnly && Settings.ReadOnlyCommands.test(command)) return kNoCommand;
    // This refusal does not depend on ReadOnlyCommands: LineBuf shows only the first part of an
    // unsplit line, and a change could not be stored correctly.
    if (edit.LineUnsplit && row && row->changes_text) return kNoCommand;

    if (command == mcChar) {
        const auto ch = static_cast<std::uint8_t>(edit.Key & 0xFF);
        // Enter inside a literal run arrives as the character 0Dh and is carried out as a new
        // line.
        if (ch == kCR) return mcNewLine;
        if (!MayEnterText(ch)) return kNoCommand;
    } else if (command == mcCtrlChar) {
        // Control characters typed this way could not be told apart from text on the screen.
        if (m.CtrlAttr == m.NormalAttr) return kNoCommand;
        // The block cursor shows that a second key is awaited. That key comes from the key reader
        // even when mcCtrlChar stood in the command string, and a 0Dh typed here stays a
        // character.
        platform::SetCursorShape(platform::CursorShape::Block);
        edit.Key = Settings.MemoKeyReader();
        ShowInsertMode(m);
        if (!MayEnterText(static_cast<std::uint8_t>(edit.Key & 0xFF))) return kNoCommand;
        command = mcChar;
    }
    return command;
}

// One column past the longest line, where the cursor stands after its last character. Columns are
// bytes, so a MaxLineLength of 255 gives 255, not 256.
std::uint8_t ColumnLimit() {
    return static_cast<std::uint8_t>(std::min(Settings.MaxLineLength + 1, 255));
}

// The next key, already typed, is text that its turn takes without waiting for another key or
// showing a message (a paste, a fast typist): the drawing of that turn can wait for the turn after
// it, and no screen is shown in between, for the machine shows its screen only when it waits.
bool TextTypedAhead(const EditState& edit) {
    if (edit.CmdIndex <= edit.Commands.size()) return false;
    const platform::KeyWord key = platform::PeekKeyWord();
    const auto ch = static_cast<std::uint8_t>(key & 0xFF);
    return key != platform::kNoKeyWaiting && ch >= 0x20 && ch != 0x7F;
}

void PutPointerBack(bool shown) {
    if (shown) {
        // One call to ShowMouse may not be enough if the pointer was hidden several times; without
        // a mouse the loop ends at once.
        while (!platform::MouseVisible() && platform::MousePresent())
            platform::ShowMouse();
    } else if (platform::MouseVisible()) {
        platform::HideMouse();
    }
}

}  // namespace

void BeginEditCall(EditState& edit, bool read_only, std::string_view commands) {
    MemoRecord& m = edit.Memo;
    // Read before the next two calls, which change the break check and the cursor shape.
    edit.Screen = {.CursorX = platform::WhereXAbs(),
                   .CursorY = platform::WhereYAbs(),
                   .Shape = platform::GetCursorShape(),
                   .BreakCheck = platform::BreakCheck(),
                   .PointerShown = platform::MouseVisible()};
    platform::SetBreakCheck(false);
    ShowInsertMode(m);
    edit.Commands = commands;
    edit.CmdIndex = 1;
    m.CacheLine = 1;
    m.CachePos = 1;
    edit.TextChanged = m.Modified;
    m.ReadOnly = read_only;
    LoadLine(edit, m.CurLine, Tidy::Yes);
    edit.RedrawAll = true;
    // Comes after LoadLine, which may split an overlong line and so add to LineCount.
    CheckLineLimit(edit);
    edit.Done = false;
    edit.LiteralMode = false;
}

void RunTurn(EditState& edit) {
    MemoRecord& m = edit.Memo;
    edit.LastOpOk = true;
    m.CurCol = std::min(m.CurCol, ColumnLimit());
    const bool text_ahead = TextTypedAhead(edit);
    if (text_ahead) {
        const DeferredDrawing deferred(edit);
        RefreshView(edit);
    } else {
        RefreshView(edit);
    }
    TrimTrailingBlanks(edit.LineBuf);  // the cursor may stay beyond the end
    m.Modified = edit.TextChanged || !(edit.LineBuf == edit.SavedLine.view());
    if (Settings.MemoStatusHook && !text_ahead) {
        // The hook sees the text's length with what LineBuf has gained.
        const std::uint16_t text_len = m.TextLen;
        m.TextLen = static_cast<std::uint16_t>(m.TextLen + edit.Pending());
        Settings.MemoStatusHook(m);
        m.TextLen = text_len;
    }
    edit.Command = ObtainCommand(edit);
    if (const CommandRow* row = FindCommand(edit.Command); row && row->handler) row->handler(edit);
}

CommandCode EndEditCall(EditState& edit) {
    DrawWindow(edit);
    platform::SetBreakCheck(edit.Screen.BreakCheck);
    platform::GotoXYAbs(edit.Screen.CursorX, edit.Screen.CursorY);
    platform::SetCursorShape(edit.Screen.Shape);
    PutPointerBack(edit.Screen.PointerShown);
    return edit.Command;
}

// Only reports: no line is removed, and a count equal to MaxLines passes.
void CheckLineLimit(EditState& edit) {
    if (edit.Memo.LineCount <= edit.Memo.MaxLines) return;
    DrawWindow(edit);
    ReportMemoError(edit.Memo, kLineLimitExceeded);
}

}  // namespace vellmora::memo
