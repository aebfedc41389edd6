/*
 * Turns code page 437 bytes into UTF-8: the three public converters share one loop and differ only
 * in which byte range they look up in a table, copying the other bytes as they are.
 */
#include "platform/code_page.h"

#include <algorithm>

namespace vellmora::platform {

bool HasHighBytes(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<std::uint8_t>(c) >= 0x80; });
}

namespace {

// Which bytes become characters in UTF-8.
enum class Convert : std::uint8_t { High, Controls, Both };

// Writes at most three bytes, so cp must stay below 10000h; E9h, for one, becomes C3h A9h.
void AppendUtf8(std::string& utf8, char32_t cp) {
    if (cp < 0x80) {
        utf8 += static_cast<char>(cp);
        return;
    }
    if (cp < 0x800) {
        utf8 += static_cast<char>(0xC0 | cp >> 6);
    } else {
        utf8 += static_cast<char>(0xE0 | cp >> 12);
        utf8 += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    }
    utf8 += static_cast<char>(0x80 | (cp & 0x3F));
}

std::string ToUtf8(std::string_view text, Convert convert) {
    std::string utf8;
    // Three bytes is the most one input byte can become, so the loop never reallocates.
    utf8.reserve(text.size() * 3);
    for (const char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte >= 0x80 && convert != Convert::Controls)
            AppendUtf8(utf8, kCp437High[byte - 0x80]);
        else if (byte < 0x20 && convert != Convert::High)
            AppendUtf8(utf8, kCp437Low[byte]);
        else
            utf8 += c;
    }
    return utf8;
}

}  // namespace

std::string HighBytesToUtf8(std::string_view text) {
    return ToUtf8(text, Convert::High);
}

std::string ScreenTextToUtf8(std::string_view text) {
    return ToUtf8(text, Convert::Both);
}

// Bytes from 80h up pass through raw, so text already in UTF-8 keeps its characters.
std::string ControlsToGlyphs(std::string_view text) {
    return ToUtf8(text, Convert::Controls);
}

}  // namespace vellmora::platform
