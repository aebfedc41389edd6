/*
 * Turns CP437 bytes into UTF-8 through a table built at compile time, and typed code points back
 * into bytes by direct ranges and a linear search.
 */
#include "platform/terminal/cp437.h"

#include <array>

#include "platform/code_page.h"

namespace vellmora::platform::terminal {
namespace {

// 00h and FFh show as blanks (FFh is the no-break space); 20h-7Eh are ASCII.
constexpr char32_t CodePoint(std::uint8_t ch) {
    if (ch < 0x20) return kCp437Low[ch];
    if (ch == 0x7F) return 0x2302;
    if (ch < 0x80) return ch;
    return kCp437High[ch - 0x80];
}

constexpr GlyphBytes Encode(char32_t cp) {
    GlyphBytes u;
    if (cp < 0x80) {
        u.bytes = {static_cast<char>(cp)};
        u.size = 1;
    } else if (cp < 0x800) {
        u.bytes = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
        u.size = 2;
    } else {
        // U+2302 becomes E2 8C 82; three bytes reach only to U+FFFF, enough for code page 437.
        u.bytes = {static_cast<char>(0xE0 | (cp >> 12)),
                   static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                   static_cast<char>(0x80 | (cp & 0x3F))};
        u.size = 3;
    }
    return u;
}

}  // namespace

// The header's extern declaration gives this constexpr table external linkage; without it the name
// would be local here.
constexpr std::array<GlyphBytes, 256> kGlyphs = [] {
    std::array<GlyphBytes, 256> glyphs{};
    for (int ch = 0; ch < 256; ++ch)
        glyphs[ch] = Encode(CodePoint(static_cast<std::uint8_t>(ch)));
    return glyphs;
}();

std::optional<std::uint8_t> FromUnicode(char32_t cp) {
    if (cp >= 0x20 && cp < 0x7F) return static_cast<std::uint8_t>(cp);
    if (cp == 0x2302) return 0x7F;
    // Control-range glyphs are not searched, so a typed up arrow gives nothing although 18h
    // displays one.
    for (std::size_t i = 0; i < kCp437High.size(); ++i) {
        if (kCp437High[i] == cp) return static_cast<std::uint8_t>(0x80 + i);
    }
    return std::nullopt;
}

}  // namespace vellmora::platform::terminal
