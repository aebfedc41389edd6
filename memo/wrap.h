#pragma once

// Word wrap: keeping a line within the right margin by moving the word that crosses it, and
// everything after it, to a new line below.

#include <cstdint>

#include "memo/edit_state.h"
#include "memo/record.h"

namespace vellmora::memo {

// The margin lines are wrapped at: Margin, held to MaxLineLength, the longest line the editor
// keeps. (Only a Margin taken from a window wider than that can pass it.)
std::uint8_t WrapMargin(const MemoRecord& m);

// Splits the cursor's line at WrapMargin (see DivideAtMargin) and takes the cursor to the new line,
// onto the character it was on. With IndentMode the new line starts with the first part's
// indentation. Typing calls it with Tidy::Yes, reformatting with Tidy::No.
//
// The wrap first asks the room for all it adds: the line break and the carried indentation, less
// the blanks dropped at the division. At the line limit (kLineLimitReached) or without that room
// (kBufferFull) nothing is wrapped: the line is stored as it stands, longer than the margin, the
// cursor stays and LastOpOk goes false.
void WrapLine(EditState& edit, Tidy tidy);

}  // namespace vellmora::memo
