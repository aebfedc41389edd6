#pragma once

// Code page 437 as a terminal shows it: every one of the 256 bytes has its own glyph, the control
// range included (01h a smiling face, 18h an up arrow), so that nothing written to the video buffer
// ever reaches the terminal as a raw control byte.

#include <cstdint>
#include <optional>
#include <string_view>

namespace vellmora::platform::terminal {

// The glyph of a CP437 byte, UTF-8 encoded (1 to 3 bytes).
std::string_view Glyph(std::uint8_t ch);

// The CP437 byte that shows code point cp, for typed text; nothing when CP437 has no such
// character. Code points below 20h are keys, not text, and have no byte here.
std::optional<std::uint8_t> FromUnicode(char32_t cp);

}  // namespace vellmora::platform::terminal
