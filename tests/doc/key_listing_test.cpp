// The manual's key listings, made from a table's bytes: the names of the keys, and the listing
// following the table when an entry is added, rebound or disabled.

#include "doc/key_listing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "keycmd/tables.h"
#include "platform/keys.h"
#include "tests/keycmd/default_tables.h"

namespace vellmora::manual {
namespace {

using namespace keycmd;
using keycmd::testing::Lay;

TEST(KeyNames, NameTheKeysThatGiveTheKeyBytes) {
    // A leading 00h marks a key without a character code, and the byte after it tells which key;
    // 00h alone is therefore incomplete and has no name. Where a code has two names, the key of
    // its own comes before the Ctrl combination.
    const struct Case {
        std::vector<std::uint8_t> bytes;
        std::vector<std::string> names;
    } cases[] = {
        {{0x00, 0x48}, {"Up"}},
        {{0x00, 0x8D}, {"Ctrl-Up"}},
        {{0x00, 0x3B}, {"F1"}},
        {{0x00, 0x5F}, {"Ctrl-F2"}},
        {{0x00, 0x69}, {"Alt-F2"}},
        {{0x00, 0x56}, {"Shift-F3"}},
        {{0x00, 0x13}, {"Alt-R"}},
        {{0x00, 0x00}, {"Ctrl-Break"}},
        {{0x00, 0xEF}, {"left button"}},
        {{0x00, 0xED}, {"both buttons"}},
        {{0x05}, {"Ctrl-E"}},
        {{0x08}, {"Backspace", "Ctrl-H"}},  // one character code, two keys
        {{0x0D}, {"Enter", "Ctrl-M"}},
        {{0x1B}, {"Esc", "Ctrl-["}},
        {{0x7F}, {"Ctrl-Backspace"}},
        {{0x20}, {"Space"}},
        {{'a'}, {"a"}},
        {{0x11, 0x12}, {"Ctrl-Q R"}},  // a sequence's second key stands folded
        {{0x0B, 0x13}, {"Ctrl-K S"}},
        {{0x0F, 0x09}, {"Ctrl-O I"}},
        {{0x11, 0x00, 0x48}, {"Ctrl-Q Up"}},
        {{0x00, 0xFE}, {}},  // no key gives these
        {{0xB0}, {}},
        {{0x00}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyNames(c.bytes), c.names) << ::testing::PrintToString(c.bytes);
}

TEST(KeyListing, GivesARowsKeysInTableOrderAndLeavesOutWhatIsNotBound) {
    // The last item of each entry is the command, those before it the key bytes. pkUp stands in
    // two separate entries, whose keys must come together in one paragraph; the entry with
    // kNoCommand must be neither listed nor refused.
    const std::vector<std::uint8_t> table = Lay(
        40, {{0x00, 0x48, pkUp}, {0x1B, pkExit}, {0x05, pkUp}, {0x04, kNoCommand}, {0x0D, pkEnd}});
    // Paragraphs follow the order of this list, and only the keys within one follow the table. One
    // bound command is enough for a paragraph: pkSelect has no key here.
    const CommandWords words[] = {
        {{pkUp}, "the entry above"},
        {{pkHome}, "the first entry"},  // not bound: no paragraph
        {{pkExit, pkSelect}, "leave"},
        {{pkEnd}, nullptr},  // left out on purpose
    };
    // The listing is man page source, so a hyphen in a key name is written as \- to print as a
    // plain minus.
    EXPECT_EQ(KeyListing(table, words),
              ".TP\n\\fBUp\\fR, \\fBCtrl\\-E\\fR\nthe entry above\n"
              ".TP\n\\fBEsc\\fR, \\fBCtrl\\-[\\fR\nleave\n");
}

TEST(KeyListing, FollowsTheTableAsItIsPatched) {
    // Every command bound in the pick table needs words here, since KeyListing throws on one it
    // finds without them.
    const CommandWords words[] = {
        {{pkHelp}, "help"},          {{pkUp, pkDown}, "move"},  {{pkPageUp, pkPageDown}, "page"},
        {{pkLeft, pkRight}, "side"}, {{pkHome, pkEnd}, "ends"}, {{pkExit, pkSelect}, "out"},
        {{pkMouse}, "mouse"}};
    const std::string before = KeyListing(PickKeyTable, words);
    EXPECT_THAT(before, ::testing::HasSubstr(".TP\n\\fBF1\\fR, \\fBboth buttons\\fR\nhelp\n"));

    // A binding of two keys: the listing shows its second key, Ctrl-H, folded to H.
    ASSERT_TRUE(AddKeyCommand(PickKeyTable, kPickKeyTableSize - 1, pkHelp, 2,
                              platform::CtrlKey('K'), platform::CtrlKey('H')));
    // Binding F1 to kNoCommand disables it, so it must leave the help paragraph while the other
    // keys stay.
    ASSERT_TRUE(
        AddKeyCommand(PickKeyTable, kPickKeyTableSize - 1, kNoCommand, 1, platform::kF1, 0));
    EXPECT_THAT(KeyListing(PickKeyTable, words),
                ::testing::HasSubstr(".TP\n\\fBboth buttons\\fR, \\fBCtrl\\-K H\\fR\nhelp\n"));
    // The table is shared by the whole program, so the default bindings are put back; the same
    // listing as before shows that nothing of the patches is left.
    ResetKeyTables();
    EXPECT_EQ(KeyListing(PickKeyTable, words), before);
}

TEST(KeyListing, RefusesABindingItCannotName) {
    const CommandWords words[] = {{{pkUp}, "up"}};
    const struct Case {
        std::vector<std::uint8_t> table;
        const char* message;
    } cases[] = {
        {Lay(20, {{0x00, 0x48, pkUp}, {0x00, 0x3F, pkHelp}}),
         "the manual has no words for command 10, bound to 00h 3Fh "},
        {Lay(20, {{0x00, 0xFE, pkUp}}), "no key gives the key bytes 00h FEh "},
    };
    for (const Case& c : cases) {
        try {
            KeyListing(c.table, words);
            ADD_FAILURE() << "no failure for " << c.message;
        } catch (const std::runtime_error& error) {
            // Compares the characters, where EXPECT_EQ would compare two pointers. Each key byte
            // is written with a blank after it, hence the blank at the end of the messages.
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

}  // namespace
}  // namespace vellmora::manual
