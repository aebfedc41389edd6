#pragma once

// Code page 437 bytes as readable text for tests: each of the 256 bytes has a glyph of its own,
// as the terminal shows it, except 00h, which the terminal shows as a blank and which is written
// here as U+2400 (␀) so that it cannot pass for 20h. The two directions are exact inverses.

#include <cstdint>
#include <string>
#include <string_view>

namespace vellmora::testing {

// The UTF-8 glyph of one byte.
std::string_view GlyphOf(std::uint8_t ch);

// Every byte as its glyph.
std::string ToGlyphs(std::string_view cp437);

// UTF-8 glyphs back to bytes; a character that is no glyph of the code page throws
// std::invalid_argument naming it.
std::string FromGlyphs(std::string_view glyphs);

}  // namespace vellmora::testing
