#pragma once

// The configuration file editor's row 1 when it is not the status line: a prompt, a yes-or-no
// question, a message that waits for a key, and the blank row. All are written in the memo's
// MessageAttr, so they look like the memo's own messages on the same row.

#include <string_view>

namespace vellmora::app {

// Row 1 blank, all ScreenCols cells.
void ClearPromptLine();

// text at row 1, column 1, on a blank row; the cursor one column after its end.
void ShowPrompt(std::string_view text);

// Asks text on row 1 and waits at the keyboard (never the mouse) for Y or N, in either case; every
// other key, Esc included, is ignored. The cursor stands visible after the question while it
// waits. Row 1 is blank again afterwards; true for Y.
bool AskYesNo(std::string_view text);

// text on row 1 until a key is pressed, which is taken; keys typed before it are dropped, as the
// memo's own messages drop them, so that none typed for the text takes it away unseen. The cursor
// stands visible after the text while it waits. Row 1 is blank again afterwards.
void ShowUntilKey(std::string_view text);

}  // namespace vellmora::app
