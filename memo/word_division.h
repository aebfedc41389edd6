#pragma once

// Where a line that runs past the right margin divides: the word that crosses the margin goes to
// the next line with everything after it, unless it is the line's first word, which is cut at the
// margin. Only blanks (20h) separate words. No screen and no buffer are involved.

#include <cstdint>
#include <string_view>

namespace vellmora::memo {

struct WordDivision {
    std::string_view first;  // what stays on the line: never ends in a blank
    std::string_view rest;   // what moves to the next line: starts with no blank
};

// Divides line at margin (at least 1). A line no longer than the margin is its whole first part.
// The blanks at the division belong to neither part. A line of leading blanks and one word that
// crosses the margin divides into an empty first part and the word.
WordDivision DivideAtMargin(std::string_view line, std::uint8_t margin);

}  // namespace vellmora::memo
