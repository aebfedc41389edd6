/*
 * Checks, table by table, how characters and named keys translate to 16-bit key words, with the
 * scan code in the high byte and the character in the low byte. CharKey starts from a typed
 * character, CtrlKey and AltKey from the key pressed with a modifier, and WordsOf gives all four
 * words of a named key. These are plain lookups, so no machine is set up.
 */
#include "platform/keys.h"

#include <gtest/gtest.h>

namespace vellmora::platform {
namespace {

// 'a' and 'A' share scan code 1Eh and differ in the low byte. Control characters map to a key that
// types them, such as 01h to 1E01h, and the characters tried from 80h up get scan code 0.
TEST(CharKey, GivesTheScanCodeOfTheKeyThatTypesTheCharacter) {
    struct Case {
        std::uint8_t ch;
        KeyWord key;
    } cases[] = {
        {'a', 0x1E61},  {'A', 0x1E41},  {'z', 0x2C7A},      {'M', 0x324D},  {'1', 0x0231},
        {'0', 0x0B30},  {'!', 0x0221},  {')', 0x0B29},      {'-', 0x0C2D},  {'_', 0x0C5F},
        {'=', 0x0D3D},  {'+', 0x0D2B},  {'[', 0x1A5B},      {'}', 0x1B7D},  {';', 0x273B},
        {'"', 0x2822},  {'`', 0x2960},  {'~', 0x297E},      {'\\', 0x2B5C}, {'|', 0x2B7C},
        {',', 0x332C},  {'>', 0x343E},  {'/', 0x352F},      {'?', 0x353F},  {' ', 0x3920},
        {'\r', kEnter}, {0x1B, kEsc},   {'\b', kBackspace}, {'\t', kTab},   {0x7F, kCtrlBackspace},
        {0x01, 0x1E01}, {0x0A, 0x240A}, {0x0B, 0x250B},     {0x1A, 0x2C1A}, {0x1C, 0x2B1C},
        {0x1D, 0x1B1D}, {0x1E, 0x071E}, {0x1F, 0x0C1F},     {0x00, 0x0300}, {0x80, 0x0080},
        {0x84, 0x0084}, {0xFF, 0x00FF},
    };
    for (const Case& c : cases) {
        // The cast to int makes a failure print the code as a hex number instead of a raw
        // character.
        EXPECT_EQ(CharKey(c.ch), c.key) << std::hex << "character " << int(c.ch);
    }
}

// A letter's case does not matter: 'K' and 'k' both give 0Bh. The scan code stays that of the key
// pressed, so 'H' gives 2308h, whereas Backspace has 0E08h. Keys without a control character, such
// as '1' and the blank, keep their plain word.
TEST(CtrlKey, IsTheControlCharacterOnTheKeyPressed) {
    struct Case {
        char c;
        KeyWord key;
    } cases[] = {
        {'K', 0x250B}, {'k', 0x250B},  {'Q', 0x1011}, {'H', 0x2308}, {'M', 0x320D}, {'[', 0x1A1B},
        {']', 0x1B1D}, {'\\', 0x2B1C}, {'@', 0x0300}, {'^', 0x071E}, {'_', 0x0C1F}, {'1', 0x0231},
        {'2', 0x0300}, {'6', 0x071E},  {'-', 0x0C1F}, {' ', 0x3920}, {'`', 0x2960}, {'~', 0x297E},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CtrlKey(c.c), c.key) << c.c;
}

// The digit row has codes of its own, '1' being 7800h and '0' 8100h. Shifted characters such as
// '!' and '{', the blank and NUL yield 0, meaning no key word.
TEST(AltKey, GivesTheScanCodeAlone) {
    struct Case {
        char c;
        KeyWord key;
    } cases[] = {
        {'A', 0x1E00}, {'a', 0x1E00}, {'R', 0x1300}, {'x', 0x2D00},  {'Z', 0x2C00}, {'1', 0x7800},
        {'5', 0x7C00}, {'9', 0x8000}, {'0', 0x8100}, {'!', 0x0000},  {'-', 0x8200}, {'=', 0x8300},
        {'[', 0x1A00}, {']', 0x1B00}, {';', 0x2700}, {'\'', 0x2800}, {'`', 0x2900}, {'\\', 0x2B00},
        {',', 0x3300}, {'.', 0x3400}, {'/', 0x3500}, {'{', 0x0000},  {' ', 0x0000}, {'\0', 0x0000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AltKey(c.c), c.key) << c.c;
}

TEST(WordsOf, GivesTheWordsOfTheKeysWithoutACharacter) {
    struct Case {
        NamedKey key;
        const char* name;
        // The cursor keys have the same word with and without Shift. F1 to F10 count up from a
        // base per column, so F6 is 3B00h + 500h = 4000h, while F11 and F12 lie in a separate
        // block.
        KeyWord plain, shift, ctrl, alt;
    } cases[] = {
        {NamedKey::Up, "Up", 0x4800, 0x4800, 0x8D00, 0x9800},
        {NamedKey::Down, "Down", 0x5000, 0x5000, 0x9100, 0xA000},
        {NamedKey::Left, "Left", 0x4B00, 0x4B00, 0x7300, 0x9B00},
        {NamedKey::Right, "Right", 0x4D00, 0x4D00, 0x7400, 0x9D00},
        {NamedKey::Home, "Home", 0x4700, 0x4700, 0x7700, 0x9700},
        {NamedKey::End, "End", 0x4F00, 0x4F00, 0x7500, 0x9F00},
        {NamedKey::PgUp, "PgUp", 0x4900, 0x4900, 0x8400, 0x9900},
        {NamedKey::PgDn, "PgDn", 0x5100, 0x5100, 0x7600, 0xA100},
        {NamedKey::Ins, "Ins", 0x5200, 0x5200, 0x9200, 0xA200},
        {NamedKey::Del, "Del", 0x5300, 0x5300, 0x9300, 0xA300},
        {NamedKey::F1, "F1", 0x3B00, 0x5400, 0x5E00, 0x6800},
        {NamedKey::F2, "F2", 0x3C00, 0x5500, 0x5F00, 0x6900},
        {NamedKey::F6, "F6", 0x4000, 0x5900, 0x6300, 0x6D00},
        {NamedKey::F10, "F10", 0x4400, 0x5D00, 0x6700, 0x7100},
        {NamedKey::F11, "F11", 0x8500, 0x8700, 0x8900, 0x8B00},
        {NamedKey::F12, "F12", 0x8600, 0x8800, 0x8A00, 0x8C00},
        {NamedKey::Tab, "Tab", 0x0F09, 0x0F00, 0x9400, 0xA500},
        {NamedKey::Backspace, "Backspace", 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
        {NamedKey::Enter, "Enter", 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
        {NamedKey::Esc, "Esc", 0x011B, 0x011B, 0x011B, 0x0100},
    };
    for (const Case& c : cases) {
        const KeyWords words = WordsOf(c.key);
        EXPECT_EQ(words.plain, c.plain) << c.name;
        EXPECT_EQ(words.shift, c.shift) << "Shift-" << c.name;
        EXPECT_EQ(words.ctrl, c.ctrl) << "Ctrl-" << c.name;
        EXPECT_EQ(words.alt, c.alt) << "Alt-" << c.name;
    }
}

}  // namespace
}  // namespace vellmora::platform
