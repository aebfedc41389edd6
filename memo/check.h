#pragma once

// The memo text's invariant, for tests and the fuzz target: checked after every operation that
// changes the text.

#include <string>

#include "memo/edit_state.h"
#include "memo/record.h"

namespace vellmora::memo {

// An empty string when the record and its text agree: CR LF separators with 0Ah only behind 0Dh,
// the one 1Ah at TextLen, LineCount equal to 1 + the pairs, and the cache, the cursor's line and
// the top line on true line starts. Otherwise what is wrong, first fault only.
std::string CheckMemoText(const MemoRecord& m);

// The edit call's own invariants on top of CheckMemoText, as they hold after every command: the
// cursor's line in the window, the cursor's column from 1 on, LineBuf no longer than
// MaxLineLength (unless the line could not be split), and the text with what LineBuf has gained at
// most text_limit bytes (BufSize - 2, or the text's length at the start of the call when that was
// more). Empty when all hold.
std::string CheckEditCall(const EditState& edit, std::uint16_t text_limit);

}  // namespace vellmora::memo
