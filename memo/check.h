#pragma once

// The memo text's invariant, for tests and the fuzz target: checked after every operation that
// changes the text.

#include <string>

#include "memo/record.h"

namespace vellmora::memo {

// An empty string when the record and its text agree: CR LF separators with 0Ah only behind 0Dh,
// the one 1Ah at TextLen, LineCount equal to 1 + the pairs, and the cache, the cursor's line and
// the top line on true line starts. Otherwise what is wrong, first fault only.
std::string CheckMemoText(const MemoRecord& m);

}  // namespace vellmora::memo
