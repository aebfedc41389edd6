#pragma once

// Changes to one line as the editor holds it in a 255-character string. Nothing here checks the
// buffer's room or the line limit: the commands do that before they change a line.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/bounded_string.h"

namespace vellmora::memo {

// The blanks that begin the line once its trailing blanks are left aside: a line of blanks only
// has none. The indentation that Enter and word wrap carry over.
std::uint8_t LeadingBlanks(std::string_view line);

// The blanks just before column col (1-based, at most the line's length + 1): those a line break
// there drops.
std::uint8_t BlanksBefore(std::string_view line, std::size_t col);

void TrimTrailingBlanks(platform::String& line);

// Puts text before the character at 0-based index (at most the line's size); the caller has made
// sure that the line then holds no more than 255 characters.
void InsertChars(platform::String& line, std::size_t index, std::string_view text);

// Removes count characters from 0-based index on (fewer when the line ends first).
void EraseChars(platform::String& line, std::size_t index, std::size_t count);

}  // namespace vellmora::memo
