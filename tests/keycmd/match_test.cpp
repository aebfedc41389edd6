// Folding, the matcher and GetKeyCommand on the default tables and on small fixtures.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "keycmd/keycmd.h"
#include "keycmd/tables.h"
#include "platform/headless/headless.h"
#include "platform/keyboard.h"
#include "platform/keys.h"

namespace vellmora::keycmd {
namespace {

using namespace platform;  // key names

TEST(FoldSequenceKey, TurnsLettersAndTheirNeighboursIntoControlCodes) {
    struct Case {
        std::uint8_t in, out;
    } cases[] = {
        {'y', 0x19},  {'Y', 0x19}, {0x19, 0x19}, {'a', 0x01},  {'z', 0x1A},  {'[', 0x1B},
        {'\\', 0x1C}, {']', 0x1D}, {'^', 0x1E},  {'_', 0x1F},  {'@', '@'},   {'`', '`'},
        {'{', '{'},   {'1', '1'},  {0x7F, 0x7F}, {0xE1, 0xE1}, {0x00, 0x00},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FoldSequenceKey(c.in), c.out) << int{c.in};
}

TEST(MatchKeySequence, AnswersMatchedMoreKeysOrNoMatch) {
    struct Case {
        std::vector<std::uint8_t> keys;
        MatchResult result;
        CommandCode command;
        std::uint16_t entry_start;  // checked on Matched
    } cases[] = {
        {{0x11, 0x19}, MatchResult::Matched, 24, 175},  // Ctrl-Q Y, the 50th entry
        {{0x00, 0x00}, MatchResult::Matched, 4, 0},
        {{0x00, 0xED}, MatchResult::Matched, 33, 187},
        {{0x11}, MatchResult::MoreKeys, 0, 0},
        {{0x00}, MatchResult::MoreKeys, 0, 0},
        {{0x11, 0x01}, MatchResult::NoMatch, 0, 0},
        {{0x0B}, MatchResult::NoMatch, 0, 0},
        {{0x1B, 0x01}, MatchResult::MoreKeys, 0, 0},  // Esc begins these keys
    };
    for (const Case& c : cases) {
        CommandCode command = 99;
        std::uint16_t entry_start = 999;
        EXPECT_EQ(MatchKeySequence(MemoKeyTable, c.keys.data(),
                                   static_cast<std::uint16_t>(c.keys.size()), command, entry_start),
                  c.result)
            << ::testing::PrintToString(c.keys);
        EXPECT_EQ(command, c.command) << ::testing::PrintToString(c.keys);
        if (c.result == MatchResult::Matched) {
            EXPECT_EQ(entry_start, c.entry_start);
        }
    }
}

struct KeyCase {
    std::vector<KeyWord> keys;  // typed ahead; the keys after the sequence must stay unread
    std::size_t consumed;
    CommandCode command;
};

// Runs GetKeyCommand over typed-ahead keys and checks the command, the last key read and that
// exactly `consumed` keys were read.
void ExpectCommands(KeyCommandTable table, std::initializer_list<KeyCase> cases) {
    for (const KeyCase& c : cases) {
        headless::Machine machine;
        for (const KeyWord k : c.keys)
            PushKey(k);
        KeyWord key = 0xABCD;
        const std::string name = ::testing::PrintToString(c.keys);
        EXPECT_EQ(GetKeyCommand(table, ReadKeyWord, key), c.command) << name;
        EXPECT_EQ(key, c.keys[c.consumed - 1]) << name;
        for (std::size_t i = c.consumed; i < c.keys.size(); ++i) {
            ASSERT_TRUE(KeyPressed()) << name;
            EXPECT_EQ(ReadKeyWord(), c.keys[i]) << name;
        }
        EXPECT_FALSE(KeyPressed()) << name;
    }
}

TEST(GetKeyCommand, MemoDefaults) {
    const KeyWord q = CtrlKey('Q');
    ExpectCommands(
        MemoKeyTable,
        {
            {{q, CharKey('Y')}, 2, 24},
            {{q, CharKey('y')}, 2, 24},
            {{q, CtrlKey('Y')}, 2, 24},
            {{q, kF1, CharKey('a')}, 2, 0},  // the second key is consumed with the sequence
            {{q, CharKey('m'), CharKey('a')}, 2, 0},  // even when printable
            {{kCtrlBreak}, 1, 4},
            {{kF1}, 1, 33},
            {{kEnter, kEnter}, 1, 3},
            {{CtrlKey('O'), CharKey('w')}, 2, 30},
            {{kCtrlBackspace}, 1, 22},
            {{0xED00}, 1, 33},
            {{0xEE00}, 1, 4},
            {{CharKey('q'), kEnter}, 1, 1},  // an ordinary character, left to the caller
            {{CharKey(0xE1)}, 1, 1},
            {{kF3}, 1, 0},
            {{CtrlKey('K'), CharKey('s')},
             1,
             0},               // Ctrl-K alone is not bound until the editor adds it
            {{0xEC00}, 1, 0},  // unbound mouse button
        });
}

TEST(GetKeyCommand, PickDefaults) {
    ExpectCommands(PickKeyTable, {
                                     {{kUp}, 1, 2},
                                     {{CtrlKey('W')}, 1, 2},
                                     {{CtrlKey('Q'), CharKey('r')}, 2, 11},
                                     {{CtrlKey('Q'), CharKey('C')}, 2, 12},
                                     {{kEsc}, 1, 8},
                                     {{0xEF00}, 1, 13},
                                     {{0xEE00}, 1, 8},
                                     {{0xED00}, 1, 10},
                                     {{CharKey('g')}, 1, 1},
                                     {{kF2}, 1, 0},
                                 });
}

// With no entries, single printable characters (80h to FFh included) give 1 and everything else 0.
TEST(GetKeyCommand, EmptyTableGivesCharactersOnly) {
    const std::uint8_t empty[4] = {};
    ExpectCommands(empty, {
                              {{CharKey(' ')}, 1, 1},
                              {{CharKey('~')}, 1, 1},
                              {{CharKey(0x80)}, 1, 1},
                              {{CharKey(0xFF)}, 1, 1},
                              {{CharKey(0x7F)}, 1, 0},
                              {{CharKey(0x1F)}, 1, 0},
                              {{kEsc}, 1, 0},
                              {{kCtrlBreak}, 1, 0},
                              {{kF1}, 1, 0},
                          });
}

// A patched table need not keep the rules: an entry with no key bytes makes every sequence
// partial, and an entry that the end of the storage cuts off is not read.
TEST(GetKeyCommand, MalformedTablesEndTheSequenceWithinItsBuffer) {
    const std::uint8_t endless[] = {0x01, 0x05, 0x00};
    ExpectCommands(
        endless,
        {
            {{kF1, kF2, kF3, kF4}, 3, 0},
            {{CharKey('a'), CharKey('b'), CharKey('c'), CharKey('d'), CharKey('e'), CharKey('f')},
             5,
             0},
        });
    const std::uint8_t unterminated[] = {0x02, 0x1B, 0x08, 0x03, 0x00};
    ExpectCommands(unterminated, {
                                     {{kEsc}, 1, 8},
                                     {{kF1}, 1, 0},
                                 });
}

}  // namespace
}  // namespace vellmora::keycmd
