#pragma once

// Editing on the headless machine: a memo in its window (columns 5 to 24, rows 3 to 7), keys
// scripted on the machine, and the edit call run turn by turn as EditMemo runs it, with the
// invariants of the text and of the edit call checked after every command. A status hook notes
// what the user saw at each turn, while the editor waited for the next command.

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "keycmd/tables.h"
#include "memo/check.h"
#include "memo/command_table.h"
#include "memo/edit_call.h"
#include "memo/lines.h"
#include "memo/settings.h"
#include "platform/headless/headless.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "tests/memo/memo_fixture.h"
#include "tests/support/program_state.h"

namespace vellmora::memo::testing {

using keycmd::CommandCode;
using platform::KeyWord;

// A text of the given lines as the memo holds it: CR LF between them, the 1Ah behind the last.
inline std::string TextOf(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += lines[i] + (i + 1 < lines.size() ? "\r\n" : "\x1a");
    return text;
}

// What the user saw while the editor waited for a command.
struct Turn {
    std::int16_t line;
    std::uint8_t col;
    std::uint8_t cursor_x, cursor_y;  // the hardware cursor
    platform::CursorShape shape;
    std::uint16_t text_len;  // as the status hook sees it, with LineBuf's growth
    bool modified;
};

class Editor {
  public:
    explicit Editor(std::string_view text, std::uint16_t buf_size = 1000,
                    platform::MachineConfig config = {})
        : machine_(config), memo(text, buf_size) {
        vellmora::testing::ResetProgramState();
        Settings.MemoErrorHook = [](const MemoRecord&, std::uint16_t code) {
            Current().errors.push_back(code);
        };
        Settings.MemoStatusHook = [](const MemoRecord& m) {
            Current().turns.push_back({m.CurLine, m.CurCol, platform::WhereXAbs(),
                                       platform::WhereYAbs(), platform::GetCursorShape(), m.TextLen,
                                       m.Modified});
        };
        current_ = this;
    }
    ~Editor() { current_ = nullptr; }
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    platform::headless::Machine& machine() { return machine_; }

    // Scripted input, delivered as the editor waits for it.
    Editor& Keys(std::initializer_list<KeyWord> keys) {
        machine_.Keys(keys);
        return *this;
    }
    Editor& Keys(const std::vector<KeyWord>& keys) {
        for (const KeyWord key : keys)
            machine_.Keys({key});
        return *this;
    }
    Editor& Type(std::string_view text) {
        machine_.Text(text);
        return *this;
    }

    // One edit call, turn by turn; returns the command that ended it.
    CommandCode Edit(bool read_only = false, std::string_view commands = {}) {
        MemoRecord& m = memo.m;
        const auto text_limit = static_cast<std::uint16_t>(std::max(m.BufSize - 2, int{m.TextLen}));
        EditState edit(m);
        BeginEditCall(edit, read_only, commands);
        while (!edit.Done) {
            RunTurn(edit);
            const std::string fault = CheckEditCall(edit, text_limit);
            if (!fault.empty()) {
                const CommandRow* row = FindCommand(edit.Command);
                ADD_FAILURE() << "after "
                              << (row ? row->name : "command " + std::to_string(edit.Command))
                              << ": " << fault;
                break;
            }
        }
        return EndEditCall(edit);
    }

    // The text's lines, without their CR LF and the end-of-text byte.
    std::vector<std::string> Lines() const {
        const std::string text = memo.Text();
        std::vector<std::string> lines;
        std::size_t from = 0;
        for (std::size_t pair; (pair = text.find("\r\n", from)) != std::string::npos;
             from = pair + 2)
            lines.push_back(text.substr(from, pair - from));
        lines.push_back(text.substr(from, text.size() - 1 - from));
        return lines;
    }

    // The window's rows as the user sees them, trailing blanks left off.
    std::vector<std::string> Window() const {
        std::vector<std::string> rows;
        for (std::uint8_t row = memo.m.WinTop; row <= memo.m.WinBottom; ++row) {
            std::string s =
                machine_.Chars(memo.m.WinLeft, row, memo.m.WinRight - memo.m.WinLeft + 1u);
            s.erase(s.find_last_not_of(' ') + 1);
            rows.push_back(s);
        }
        return rows;
    }

    // Puts the cursor on line, column col and the window's top on top, as an earlier edit call
    // would have left them.
    void Place(std::int16_t line, std::uint8_t col, std::int16_t top = 1) {
        MemoRecord& m = memo.m;
        m.TopLine = top;
        m.TopLineStart = LineStart(m, top);
        m.CurLine = line;
        m.CurLineStart = LineStart(m, line);
        m.CurCol = col;
    }

    std::vector<std::uint16_t> errors;
    std::vector<Turn> turns;

  private:
    static Editor& Current() { return *current_; }
    static inline Editor* current_ = nullptr;

    platform::headless::Machine machine_;

  public:
    TestMemo memo;
};

}  // namespace vellmora::memo::testing
