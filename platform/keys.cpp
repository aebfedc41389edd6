#include "platform/keys.h"

#include <array>
#include <string_view>

namespace vellmora::platform {

namespace {

// Scan codes of the US PC keyboard, by the character each key types.
constexpr std::array<std::uint8_t, 128> MakeScanCodes() {
    std::array<std::uint8_t, 128> scan{};
    auto keys = [&](std::string_view chars, std::uint8_t first) {
        for (const char c : chars)
            scan[static_cast<std::uint8_t>(c)] = first++;
    };
    keys("1234567890-=", 0x02);
    keys("!@#$%^&*()_+", 0x02);
    keys("qwertyuiop[]", 0x10);
    keys("QWERTYUIOP{}", 0x10);
    keys("asdfghjkl;'`", 0x1E);
    keys("ASDFGHJKL:\"~", 0x1E);
    keys("\\zxcvbnm,./", 0x2B);
    keys("|ZXCVBNM<>?", 0x2B);
    scan[' '] = 0x39;
    // Ctrl with a letter types its control character on the letter's key ...
    for (std::uint8_t c = 0x01; c <= 0x1A; ++c)
        scan[c] = scan['a' + c - 1];
    // ... except where a key of its own types it, and Ctrl with the other keys that give one.
    scan[0x00] = 0x03;  // Ctrl-@ (Ctrl-2)
    scan[0x08] = 0x0E;  // Backspace
    scan[0x09] = 0x0F;  // Tab
    scan[0x0D] = 0x1C;  // Enter
    scan[0x1B] = 0x01;  // Esc
    scan[0x1C] = 0x2B;  // Ctrl-backslash
    scan[0x1D] = 0x1B;  // Ctrl-]
    scan[0x1E] = 0x07;  // Ctrl-^ (Ctrl-6)
    scan[0x1F] = 0x0C;  // Ctrl-_ (Ctrl-minus)
    scan[0x7F] = 0x0E;  // Ctrl-Backspace
    return scan;
}

constexpr std::array<std::uint8_t, 128> kScanCodes = MakeScanCodes();

}  // namespace

KeyWord CharKey(std::uint8_t ch) {
    const std::uint8_t scan = ch < kScanCodes.size() ? kScanCodes[ch] : 0;
    return static_cast<KeyWord>(scan << 8 | ch);
}

KeyWord CtrlKey(char key) {
    const auto c = static_cast<std::uint8_t>(key);
    if (c < 0x40 || c >= 0x80) return CharKey(c);
    return static_cast<KeyWord>(kScanCodes[c] << 8 | (c & 0x1F));
}

KeyWord AltKey(char letter_or_digit) {
    const auto c = static_cast<std::uint8_t>(letter_or_digit);
    if (c >= '1' && c <= '9') return static_cast<KeyWord>((0x78 + c - '1') << 8);
    if (c == '0') return 0x8100;
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return letter ? static_cast<KeyWord>(kScanCodes[c] << 8) : 0;
}

}  // namespace vellmora::platform
