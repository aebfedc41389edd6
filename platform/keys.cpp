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

constexpr KeyWord ScanOnly(std::uint8_t scan) {
    return static_cast<KeyWord>(scan << 8);
}

// The control characters that Ctrl gives with keys other than the letters, by the character of
// the key (shifted or not) it is pressed with.
struct ControlWith {
    char key;
    std::uint8_t control;
};
constexpr ControlWith kControlsWith[] = {
    {'@', 0x00}, {'2', 0x00}, {'[', 0x1B}, {'\\', 0x1C}, {']', 0x1D},
    {'^', 0x1E}, {'6', 0x1E}, {'_', 0x1F}, {'-', 0x1F},
};

constexpr std::string_view kNumberRow = "1234567890-=";
constexpr std::uint8_t kAltNumberRow = 0x78;  // Alt-1; the row's words follow in order
constexpr std::string_view kAltPunctuation = "[];'`\\,./";

// The grey cursor and editing keys: Shift changes nothing; Alt gives the scan code plus 50h.
constexpr KeyWords GreyKey(KeyWord plain, KeyWord ctrl) {
    return {plain, plain, ctrl, static_cast<KeyWord>(plain + 0x5000)};
}

// F1 to F10 follow each other alone (3Bh), with Shift (54h), with Ctrl (5Eh) and with Alt (68h);
// F11 and F12 came later and have words of their own.
constexpr KeyWords FunctionKey(int n) {
    if (n > 10) {
        const auto first = static_cast<std::uint8_t>(0x85 + (n - 11));
        return {ScanOnly(first), ScanOnly(first + 2), ScanOnly(first + 4), ScanOnly(first + 6)};
    }
    const auto i = static_cast<std::uint8_t>(n - 1);
    return {ScanOnly(0x3B + i), ScanOnly(0x54 + i), ScanOnly(0x5E + i), ScanOnly(0x68 + i)};
}

struct NamedKeyRow {
    std::string_view name;
    KeyWords words;
};

// In the order of NamedKey.
constexpr NamedKeyRow kNamedKeys[] = {
    {"Up", GreyKey(kUp, kCtrlUp)},
    {"Down", GreyKey(kDown, kCtrlDown)},
    {"Left", GreyKey(kLeft, kCtrlLeft)},
    {"Right", GreyKey(kRight, kCtrlRight)},
    {"Home", GreyKey(kHome, kCtrlHome)},
    {"End", GreyKey(kEnd, kCtrlEnd)},
    {"PgUp", GreyKey(kPgUp, kCtrlPgUp)},
    {"PgDn", GreyKey(kPgDn, kCtrlPgDn)},
    {"Ins", GreyKey(kIns, 0x9200)},
    {"Del", GreyKey(kDel, 0x9300)},
    {"F1", FunctionKey(1)},
    {"F2", FunctionKey(2)},
    {"F3", FunctionKey(3)},
    {"F4", FunctionKey(4)},
    {"F5", FunctionKey(5)},
    {"F6", FunctionKey(6)},
    {"F7", FunctionKey(7)},
    {"F8", FunctionKey(8)},
    {"F9", FunctionKey(9)},
    {"F10", FunctionKey(10)},
    {"F11", FunctionKey(11)},
    {"F12", FunctionKey(12)},
    {"Tab", {kTab, kShiftTab, 0x9400, 0xA500}},
    {"Backspace", {kBackspace, kBackspace, kCtrlBackspace, 0x0E00}},
    {"Enter", {kEnter, kEnter, 0x1C0A, 0x1C00}},
    {"Esc", {kEsc, kEsc, kEsc, 0x0100}},
};
static_assert(std::size(kNamedKeys) == kNamedKeyCount);

bool IsLetter(std::uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

KeyWord CharKey(std::uint8_t ch) {
    const std::uint8_t scan = ch < kScanCodes.size() ? kScanCodes[ch] : 0;
    return static_cast<KeyWord>(scan << 8 | ch);
}

KeyWord CtrlKey(char key) {
    const auto c = static_cast<std::uint8_t>(key);
    if (IsLetter(c)) return static_cast<KeyWord>(kScanCodes[c] << 8 | (c & 0x1F));
    for (const ControlWith& with : kControlsWith) {
        if (with.key == key) return static_cast<KeyWord>(kScanCodes[c] << 8 | with.control);
    }
    return CharKey(c);
}

KeyWord AltKey(char key) {
    const auto c = static_cast<std::uint8_t>(key);
    if (const std::size_t i = kNumberRow.find(key); i != std::string_view::npos)
        return ScanOnly(static_cast<std::uint8_t>(kAltNumberRow + i));
    if (IsLetter(c) || kAltPunctuation.find(key) != std::string_view::npos)
        return ScanOnly(kScanCodes[c]);
    return 0;
}

KeyWords WordsOf(NamedKey key) {
    return kNamedKeys[static_cast<std::size_t>(key)].words;
}

std::string_view NameOf(NamedKey key) {
    return kNamedKeys[static_cast<std::size_t>(key)].name;
}

}  // namespace vellmora::platform
