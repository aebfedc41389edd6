#pragma once

// String utilities over bounded strings and byte buffers, with the letters of code page 437.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/bounded_string.h"

namespace vellmora::platform {

// n copies of ch (at most 255).
String CharStr(char ch, std::size_t n);

// text padded with blanks on the right to n characters; a longer text is returned unchanged.
String Pad(std::string_view text, std::size_t n);

// text without its leading blanks.
String TrimLead(std::string_view text);
// text without its leading codes up to 20h: blanks, tabs and every other control code.
String TrimLeadControls(std::string_view text);

// Upper case in code page 437: a-z, and the national letters that have an upper-case form there
// (for example 84h a-umlaut becomes 8Eh, 87h c-cedilla becomes 80h).
char UpCase(char ch);
String StUpcase(std::string_view text);

// Case-insensitive comparison (both sides through UpCase): negative, 0 or positive.
int CompareUpcase(std::string_view a, std::string_view b);

// Position (0-based) of the first occurrence of pattern that lies wholly inside buffer[0, size),
// or -1 when there is none. An empty pattern is not found.
std::int32_t Search(const std::uint8_t* buffer, std::size_t size, std::string_view pattern);

// value in decimal, without blanks and with a minus sign when negative ("-5", "65535").
String NumToStr(std::int32_t value);

}  // namespace vellmora::platform
