// Folding, the matcher and GetKeyCommand on the default tables and on small fixtures.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "keycmd/keycmd.h"
#include "keycmd/tables.h"
#include "platform/backend.h"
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
        {{0x11, 0x19}, MatchResult::Matched, mcDeleteEol, 175},  // Ctrl-Q Y, the 50th entry
        {{0x00, 0x00}, MatchResult::Matched, mcExit, 0},
        {{0x00, 0xED}, MatchResult::Matched, mcHelp, 187},
        {{0x11}, MatchResult::MoreKeys, kNoCommand, 0},
        {{0x00}, MatchResult::MoreKeys, kNoCommand, 0},
        {{0x11, 0x01}, MatchResult::NoMatch, kNoCommand, 0},
        {{0x0B}, MatchResult::NoMatch, kNoCommand, 0},
        {{0x1B, 0x01}, MatchResult::MoreKeys, kNoCommand, 0},  // Esc begins these keys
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
            {{q, CharKey('Y')}, 2, mcDeleteEol},
            {{q, CharKey('y')}, 2, mcDeleteEol},
            {{q, CtrlKey('Y')}, 2, mcDeleteEol},
            {{q, kF1, CharKey('a')},
             2,
             kNoCommand},  // the second key is consumed with the sequence
            {{q, CharKey('m'), CharKey('a')}, 2, kNoCommand},  // even when printable
            {{kCtrlBreak}, 1, mcExit},
            {{kF1}, 1, mcHelp},
            {{kEnter, kEnter}, 1, mcNewLine},
            {{CtrlKey('O'), CharKey('w')}, 2, mcToggleWrap},
            {{kCtrlBackspace}, 1, mcBackspace},
            {{0xED00}, 1, mcHelp},
            {{0xEE00}, 1, mcExit},
            {{CharKey('q'), kEnter}, 1, mcChar},  // an ordinary character, left to the caller
            {{CharKey(0xE1)}, 1, mcChar},
            {{kF3}, 1, kNoCommand},
            {{CtrlKey('K'), CharKey('s')},
             1,
             kNoCommand},               // Ctrl-K alone is not bound until the editor adds it
            {{0xEC00}, 1, kNoCommand},  // unbound mouse button
        });
}

TEST(GetKeyCommand, PickDefaults) {
    ExpectCommands(PickKeyTable, {
                                     {{kUp}, 1, pkUp},
                                     {{CtrlKey('W')}, 1, pkUp},
                                     {{CtrlKey('Q'), CharKey('r')}, 2, pkHome},
                                     {{CtrlKey('Q'), CharKey('C')}, 2, pkEnd},
                                     {{kEsc}, 1, pkExit},
                                     {{0xEF00}, 1, pkMouse},
                                     {{0xEE00}, 1, pkExit},
                                     {{0xED00}, 1, pkHelp},
                                     {{CharKey('g')}, 1, pkChar},
                                     {{kF2}, 1, kNoCommand},
                                 });
}

// With no entries, single printable characters (80h to FFh included) give 1 and everything else 0.
TEST(GetKeyCommand, EmptyTableGivesCharactersOnly) {
    const std::uint8_t empty[4] = {};
    ExpectCommands(empty, {
                              {{CharKey(' ')}, 1, kCharCommand},
                              {{CharKey('~')}, 1, kCharCommand},
                              {{CharKey(0x80)}, 1, kCharCommand},
                              {{CharKey(0xFF)}, 1, kCharCommand},
                              {{CharKey(0x7F)}, 1, kNoCommand},
                              {{CharKey(0x1F)}, 1, kNoCommand},
                              {{kEsc}, 1, kNoCommand},
                              {{kCtrlBreak}, 1, kNoCommand},
                              {{kF1}, 1, kNoCommand},
                          });
}

// A patched table need not keep the rules: an entry with no key bytes makes every sequence
// partial, and an entry that the end of the storage cuts off is not read.
TEST(GetKeyCommand, MalformedTablesEndTheSequenceWithinItsBuffer) {
    const std::uint8_t endless[] = {0x01, 0x05, 0x00};
    ExpectCommands(
        endless,
        {
            {{kF1, kF2, kF3, kF4}, 3, kNoCommand},
            {{CharKey('a'), CharKey('b'), CharKey('c'), CharKey('d'), CharKey('e'), CharKey('f')},
             5,
             kNoCommand},
        });
    const std::uint8_t unterminated[] = {0x02, 0x1B, pkExit, 0x03, 0x00};
    ExpectCommands(unterminated, {
                                     {{kEsc}, 1, pkExit},
                                     {{kF1}, 1, kNoCommand},
                                 });
}

}  // namespace
}  // namespace vellmora::keycmd
