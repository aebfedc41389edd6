#pragma once

// Code page 437 as a terminal shows it: every one of the 256 bytes has its own glyph, the control
// range included (01h a smiling face, 18h an up arrow), so that nothing written to the video buffer
// ever reaches the terminal as a raw control byte.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vellmora::platform::terminal {

// The glyph of a CP437 byte, UTF-8 encoded: its bytes and their count, four bytes in all, so that a
// writer may copy all four at once and move on by the count.
struct GlyphBytes {
    std::array<char, 3> bytes{};
    std::uint8_t size = 0;
};
static_assert(sizeof(GlyphBytes) == 4);
extern const std::array<GlyphBytes, 256> kGlyphs;

// The glyph of a CP437 byte, UTF-8 encoded (1 to 3 bytes).
inline std::string_view Glyph(std::uint8_t ch) {
    return {kGlyphs[ch].bytes.data(), kGlyphs[ch].size};
}

// The CP437 byte that shows code point cp, for typed text; nothing when CP437 has no such
// character. Code points below 20h are keys, not text, and have no byte here.
std::optional<std::uint8_t> FromUnicode(char32_t cp);

}  // namespace vellmora::platform::terminal
