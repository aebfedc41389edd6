/*
 * Builds bounded strings from text views and compares or searches bytes. Case folding runs through
 * one 256-entry table computed at compile time, which UpCase, StUpcase and CompareUpcase share, so
 * they agree on every letter. The functions keep no state between calls and leave their input
 * untouched.
 */
#include "platform/strings.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace vellmora::platform {

namespace {

constexpr std::array<std::uint8_t, 256> MakeUpperTable() {
    std::array<std::uint8_t, 256> upper{};
    for (std::size_t c = 0; c < upper.size(); ++c)
        upper[c] = static_cast<std::uint8_t>(c);
    for (std::size_t c = 'a'; c <= 'z'; ++c)
        upper[c] = static_cast<std::uint8_t>(c - 0x20);
    // The national letters of code page 437 that have an upper-case form there.
    constexpr std::pair<std::uint8_t, std::uint8_t> kNational[] = {
        {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F},
        {0x87, 0x80}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5},
    };
    // These pairs replace identity entries: 81h now maps to 9Ah, while a byte without a pair, such
    // as E1h, still maps to itself.
    for (const auto& [lower, up] : kNational)
        upper[lower] = up;
    return upper;
}

constexpr std::array<std::uint8_t, 256> kUpper = MakeUpperTable();

}  // namespace

String CharStr(char ch, std::size_t n) {
    String s;
    s.resize(n, ch);
    return s;
}

String Pad(std::string_view text, std::size_t n) {
    String s(text);
    if (s.size() < n) s.resize(n);
    return s;
}

String TrimLead(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    // A text of blanks alone gives npos, which substr would answer with an exception.
    return first == std::string_view::npos ? String() : String(text.substr(first));
}

String TrimLeadControls(std::string_view text) {
    std::size_t first = 0;
    while (first < text.size() && static_cast<std::uint8_t>(text[first]) <= 0x20)
        ++first;
    return String(text.substr(first));
}

char UpCase(char ch) {
    // char may be signed, so 84h could arrive as -124; the cast keeps the index within 0 to 255.
    return static_cast<char>(kUpper[static_cast<std::uint8_t>(ch)]);
}

String StUpcase(std::string_view text) {
    String s(text);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = UpCase(s[i]);
    return s;
}

int CompareUpcase(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int diff =
            kUpper[static_cast<std::uint8_t>(a[i])] - kUpper[static_cast<std::uint8_t>(b[i])];
        if (diff != 0) return diff;
    }
    // The common prefix is equal here, so the shorter text sorts first: "AB" against "abc" gives 2
    // - 3 = -1.
    return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

std::int32_t Search(const std::uint8_t* buffer, std::size_t size, std::string_view pattern) {
    // find would report an empty pattern at position 0, so it is turned away first.
    if (pattern.empty() || buffer == nullptr) return -1;
    const std::string_view haystack(reinterpret_cast<const char*>(buffer), size);
    const std::size_t at = haystack.find(pattern);
    return at == std::string_view::npos ? -1 : static_cast<std::int32_t>(at);
}

String NumToStr(std::int32_t value) {
    char text[12];
    const int n = std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    return String(std::string_view(text, static_cast<std::size_t>(n)));
}

}  // namespace vellmora::platform
