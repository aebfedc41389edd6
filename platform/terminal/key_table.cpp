#include "platform/terminal/key_table.h"

#include <array>

#include "platform/keys.h"

namespace vellmora::platform::terminal {
namespace {

struct NamedKey {
    KeyWord plain, shift, ctrl, alt;
};

// Indexed by Key from Up to Esc.
constexpr std::array<NamedKey, 26> kNamedKeys = {{
    {kUp, kUp, kCtrlUp, 0x9800},       {kDown, kDown, kCtrlDown, 0xA000},
    {kLeft, kLeft, kCtrlLeft, 0x9B00}, {kRight, kRight, kCtrlRight, 0x9D00},
    {kHome, kHome, kCtrlHome, 0x9700}, {kEnd, kEnd, kCtrlEnd, 0x9F00},
    {kPgUp, kPgUp, kCtrlPgUp, 0x9900}, {kPgDn, kPgDn, kCtrlPgDn, 0xA100},
    {kIns, kIns, 0x9200, 0xA200},      {kDel, kDel, 0x9300, 0xA300},
    {kF1, 0x5400, 0x5E00, 0x6800},     {kF2, 0x5500, 0x5F00, 0x6900},
    {kF3, 0x5600, 0x6000, 0x6A00},     {kF4, 0x5700, 0x6100, 0x6B00},
    {kF5, 0x5800, 0x6200, 0x6C00},     {kF6, 0x5900, 0x6300, 0x6D00},
    {kF7, 0x5A00, 0x6400, 0x6E00},     {kF8, 0x5B00, 0x6500, 0x6F00},
    {kF9, 0x5C00, 0x6600, 0x7000},     {kF10, 0x5D00, 0x6700, 0x7100},
    {kF11, 0x8700, 0x8900, 0x8B00},    {kF12, 0x8800, 0x8A00, 0x8C00},
    {kTab, kShiftTab, 0x9400, 0xA500}, {kBackspace, kBackspace, kCtrlBackspace, 0x0E00},
    {kEnter, kEnter, 0x1C0A, 0x1C00},  {kEsc, kEsc, kEsc, 0x0100},
}};
static_assert(kNamedKeys.size() == static_cast<std::size_t>(Key::Esc));

// Alt with the punctuation keys of the main block (letters and digits: AltKey).
std::optional<KeyWord> AltPunctuation(std::uint8_t ch) {
    switch (ch) {
        case '-':
            return 0x8200;
        case '=':
            return 0x8300;
        case '[':
            return 0x1A00;
        case ']':
            return 0x1B00;
        case ';':
            return 0x2700;
        case '\'':
            return 0x2800;
        case '`':
            return 0x2900;
        case '\\':
            return 0x2B00;
        case ',':
            return 0x3300;
        case '.':
            return 0x3400;
        case '/':
            return 0x3500;
        default:
            return std::nullopt;
    }
}

std::optional<std::uint8_t> ControlChar(std::uint8_t ch) {
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) return ch & 0x1F;
    switch (ch) {
        case ' ':
        case '@':
        case '2':
            return 0x00;
        case '\\':
            return 0x1C;
        case ']':
            return 0x1D;
        case '^':
        case '6':
            return 0x1E;
        case '_':
        case '-':
            return 0x1F;
        default:
            return std::nullopt;
    }
}

KeyWord CharacterKey(std::uint8_t ch, std::uint8_t mods) {
    if ((mods & kAlt) != 0) {
        if (const KeyWord alt = AltKey(static_cast<char>(ch)); alt != 0) return alt;
        if (auto alt_punct = AltPunctuation(ch)) return *alt_punct;
    }
    if ((mods & kCtrl) != 0) {
        if (ch == '[') return 0x1A1B;  // the Esc character, on the [ key
        if (auto control = ControlChar(ch)) return CharKey(*control);
    }
    return CharKey(ch);
}

}  // namespace

std::optional<KeyWord> BiosKey(const KeyToken& key) {
    if (key.key == Key::Pause) return std::nullopt;
    if (key.key == Key::Char) return CharacterKey(key.ch, key.mods);
    const NamedKey& named = kNamedKeys[static_cast<std::size_t>(key.key) - 1];
    if ((key.mods & kAlt) != 0) return named.alt;
    if ((key.mods & kCtrl) != 0) return named.ctrl;
    if ((key.mods & kShift) != 0) return named.shift;
    return named.plain;
}

}  // namespace vellmora::platform::terminal
