/*
 * Converts between code page 437 bytes and UTF-8 text. Both directions rest on GlyphOf: ToGlyphs
 * calls it for each byte, and FromGlyphs searches a reverse map that is built from it on first
 * use, so the two cannot drift apart.
 */
#include "tests/support/glyphs.h"

#include <map>
#include <stdexcept>

#include "platform/terminal/cp437.h"

namespace vellmora::testing {
namespace {

constexpr std::string_view kNulGlyph = "\xE2\x90\x80";  // U+2400

const std::map<std::string_view, std::uint8_t>& Bytes() {
    static const std::map<std::string_view, std::uint8_t> bytes = [] {
        std::map<std::string_view, std::uint8_t> m;
        for (int ch = 0; ch < 256; ++ch) {
            const auto byte = static_cast<std::uint8_t>(ch);
            // A shared glyph would make the way back ambiguous, so the build throws instead of
            // keeping one of the two bytes.
            if (!m.emplace(GlyphOf(byte), byte).second)
                throw std::logic_error("two bytes share a glyph");
        }
        return m;
    }();
    return bytes;
}

// The length of the UTF-8 sequence that starts with lead.
std::size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    return 4;
}

}  // namespace

std::string_view GlyphOf(std::uint8_t ch) {
    return ch == 0x00 ? kNulGlyph : platform::terminal::Glyph(ch);
}

std::string ToGlyphs(std::string_view cp437) {
    std::string text;
    for (const char c : cp437)
        text += GlyphOf(static_cast<std::uint8_t>(c));
    return text;
}

std::string FromGlyphs(std::string_view glyphs) {
    std::string bytes;
    for (std::size_t i = 0; i < glyphs.size();) {
        const std::size_t n = SequenceLength(static_cast<unsigned char>(glyphs[i]));
        // substr stops at the end of the text, so a sequence cut short simply fails the lookup
        // below.
        const std::string_view glyph = glyphs.substr(i, n);
        const auto found = Bytes().find(glyph);
        if (found == Bytes().end())
            throw std::invalid_argument("\"" + std::string(glyph) + "\" is no code page 437 glyph");
        // The map gives one byte for a whole sequence, so the result counts characters.
        bytes += static_cast<char>(found->second);
        i += n;
    }
    return bytes;
}

}  // namespace vellmora::testing
