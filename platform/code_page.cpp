/*
 * Finds bytes from 80h up in code page 437 text and turns them into UTF-8 through kCp437High,
 * passing lower bytes unchanged.
 */
#include "platform/code_page.h"

#include <algorithm>

namespace vellmora::platform {

bool HasHighBytes(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<std::uint8_t>(c) >= 0x80; });
}

std::string HighBytesToUtf8(std::string_view text) {
    std::string utf8;
    // Three bytes per character is the most the loop appends.
    utf8.reserve(text.size() * 3);
    for (const char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x80) {
            utf8 += c;
            continue;
        }
        const char32_t cp = kCp437High[byte - 0x80];
        // U+00E9 becomes C3h A9h here; U+2592 takes the other branch and becomes E2h 96h 92h.
        if (cp < 0x800) {
            utf8 += static_cast<char>(0xC0 | cp >> 6);
        } else {
            utf8 += static_cast<char>(0xE0 | cp >> 12);
            utf8 += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        }
        utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return utf8;
}

}  // namespace vellmora::platform
