#pragma once

// The routines behind the memo editor's commands, one per row of the command table. Each works on
// the edit call's state; cursor and view commands are in moves.cpp, the text and mode changes in
// editing.cpp, reformatting in reformat.cpp.

#include "memo/edit_state.h"

namespace vellmora::memo {

// Cursor and view.
void CmdExit(EditState& edit);
void CmdLineStart(EditState& edit);
void CmdLineEnd(EditState& edit);
void CmdLeft(EditState& edit);
void CmdRight(EditState& edit);
void CmdUp(EditState& edit);
void CmdDown(EditState& edit);
void CmdScrollUp(EditState& edit);
void CmdScrollDown(EditState& edit);
void CmdPageUp(EditState& edit);
void CmdPageDown(EditState& edit);
void CmdWindowTop(EditState& edit);
void CmdWindowBottom(EditState& edit);
void CmdTextTop(EditState& edit);
void CmdTextEnd(EditState& edit);
void CmdWordLeft(EditState& edit);
void CmdWordRight(EditState& edit);
void CmdHelp(EditState& edit);
void CmdMouse(EditState& edit);

// The text and the modes.
void CmdChar(EditState& edit);
void CmdNewLine(EditState& edit);
void CmdRestoreLine(EditState& edit);
void CmdBackspace(EditState& edit);
void CmdDeleteChar(EditState& edit);
void CmdDeleteEol(EditState& edit);
void CmdDeleteLine(EditState& edit);
void CmdDeleteWord(EditState& edit);
void CmdTab(EditState& edit);
void CmdToggleInsert(EditState& edit);
void CmdToggleIndent(EditState& edit);
void CmdToggleWrap(EditState& edit);

// Reformatting, each followed by the line-limit check (reformat.cpp).
void CmdReformatPara(EditState& edit);
void CmdReformatAll(EditState& edit);

// The cursor shape and the keyboard's insert state that show InsertMode.
void ShowInsertMode(const MemoRecord& m);

}  // namespace vellmora::memo
