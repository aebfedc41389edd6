#pragma once

// The edit call in its three steps, as EditMemo runs them: the start, one turn of the loop per
// command, and the end. Tests and benchmarks that look at single turns run them the same way.

#include <string_view>

#include "keycmd/commands.h"
#include "memo/edit_state.h"

namespace vellmora::memo {

// Saves the screen state, turns the Ctrl-Break check off (Ctrl-Break then arrives as the key
// 0000h), shows the insert mode, loads the cursor's line and asks for the whole window to be drawn.
void BeginEditCall(EditState& edit, bool read_only, std::string_view commands);

// One turn: keeps the cursor in view, tells the status hook, obtains a command from the command
// string or the keyboard and carries it out. Done is set once an exit command has run.
void RunTurn(EditState& edit);

// Draws the window, puts the screen state back and returns the command that ended the call.
keycmd::CommandCode EndEditCall(EditState& edit);

// More lines than MaxLines (a text loaded so, or reformatted past the limit): the window is drawn
// and kLineLimitExceeded reported.
void CheckLineLimit(EditState& edit);

}  // namespace vellmora::memo
