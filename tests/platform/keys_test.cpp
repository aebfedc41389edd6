#include "platform/keys.h"

#include <gtest/gtest.h>

namespace vellmora::platform {
namespace {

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
        EXPECT_EQ(CharKey(c.ch), c.key) << std::hex << "character " << int(c.ch);
    }
}

TEST(CtrlKey, IsTheControlCharacterOnTheKeyPressed) {
    struct Case {
        char c;
        KeyWord key;
    } cases[] = {
        {'K', 0x250B}, {'k', 0x250B},  {'Q', 0x1011}, {'H', 0x2308}, {'M', 0x320D}, {'[', 0x1A1B},
        {']', 0x1B1D}, {'\\', 0x2B1C}, {'@', 0x0300}, {'^', 0x071E}, {'_', 0x0C1F}, {'1', 0x0231},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CtrlKey(c.c), c.key) << c.c;
}

TEST(AltKey, GivesTheScanCodeAlone) {
    struct Case {
        char c;
        KeyWord key;
    } cases[] = {
        {'A', 0x1E00}, {'a', 0x1E00}, {'R', 0x1300}, {'x', 0x2D00}, {'Z', 0x2C00},
        {'1', 0x7800}, {'5', 0x7C00}, {'9', 0x8000}, {'0', 0x8100}, {'!', 0x0000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AltKey(c.c), c.key) << c.c;
}

}  // namespace
}  // namespace vellmora::platform
