// Adding, rebinding and disabling entries of the memo's table, as the configuration file editor
// does, and the refusals that keep the table prefix-free and inside its storage.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "keycmd/keycmd.h"
#include "keycmd/tables.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "platform/keys.h"

namespace vellmora::keycmd {
namespace {

using namespace platform;  // key names
using Bytes = std::vector<std::uint8_t>;

// The second key of a Ctrl-K sequence as a binding gives it: its control character.
constexpr KeyWord kCtrlS = 0x0013, kCtrlX = 0x0018, kCtrlQ = 0x0011;

// Where the default table ends: its terminator, and so the first byte an added entry takes. An
// entry of two key bytes is its length byte, the keys and the command.
constexpr std::size_t kFirstFreeByte = 191;
constexpr std::size_t kFirstKeyByte = kFirstFreeByte + 1, kSecondKeyByte = kFirstFreeByte + 2,
                      kCommandByte = kFirstFreeByte + 3;

// Further exit commands a caller might add (35 to 54 all end an edit call).
constexpr CommandCode kSpareA = 40, kSpareB = 41, kSpareC = 42, kSpareD = 43;

// Each test starts from the default memo table.
class MemoTable : public ::testing::Test {
  protected:
    static Bytes Table() { return Bytes(std::begin(MemoKeyTable), std::end(MemoKeyTable)); }
    static Bytes At(std::size_t index, std::size_t count) {
        return Bytes(MemoKeyTable + index, MemoKeyTable + index + count);
    }
};

CommandCode Command(std::initializer_list<KeyWord> keys) {
    headless::Machine machine;
    for (const KeyWord k : keys)
        PushKey(k);
    KeyWord key;
    return GetKeyCommand(MemoKeyTable, ReadKeyWord, key);
}

TEST_F(MemoTable, AppendsRebindsInPlaceAndDisables) {
    ASSERT_TRUE(AddMemoCommand(mcSaveFiles, 2, kCtrlK, kCtrlS));
    EXPECT_EQ(At(kFirstFreeByte, 5), (Bytes{0x03, 0x0B, 0x13, mcSaveFiles, 0x00}));
    EXPECT_EQ(Command({CtrlKey('K'), CharKey('s')}), mcSaveFiles);
    EXPECT_EQ(Command({CtrlKey('K'), CharKey('S')}), mcSaveFiles);
    EXPECT_EQ(Command({CtrlKey('K'), CtrlKey('S')}), mcSaveFiles);

    Bytes expected = Table();
    ASSERT_TRUE(AddMemoCommand(mcSaveExit, 2, kCtrlK, kCtrlS));
    expected[kCommandByte] = mcSaveExit;
    EXPECT_EQ(Table(), expected);

    ASSERT_TRUE(AddMemoCommand(kNoCommand, 2, kCtrlK, kCtrlS));
    expected[kFirstKeyByte] = expected[kSecondKeyByte] = 0xFF;
    expected[kCommandByte] = kNoCommand;
    EXPECT_EQ(Table(), expected);
    EXPECT_EQ(Command({CtrlKey('K'), CharKey('s')}), kNoCommand);
    // Only the character FFh reaches the disabled entry: it waits for a second key, and the pair
    // gives nothing whatever that key is.
    EXPECT_EQ(Command({CharKey(0xFF), CharKey('a')}), kNoCommand);
    EXPECT_EQ(Command({CharKey(0xFF), CharKey(0xFF)}), kNoCommand);
}

TEST_F(MemoTable, ReusesADisabledSlotOfTheSameSizeOnly) {
    ASSERT_TRUE(AddMemoCommand(mcSaveFiles, 2, kCtrlK, kCtrlS));
    ASSERT_TRUE(AddMemoCommand(kNoCommand, 2, kCtrlK, kCtrlS));
    ASSERT_TRUE(AddMemoCommand(mcSwitchWindow, 1, kF6, 0));  // one extended key: two key bytes
    EXPECT_EQ(At(kFirstFreeByte, 5), (Bytes{0x03, 0x00, 0x40, mcSwitchWindow, 0x00}));

    ASSERT_TRUE(AddMemoCommand(kNoCommand, 1, kF6, 0));
    ASSERT_TRUE(AddMemoCommand(kSpareA, 1, CharKey('~'), 0));  // one key byte: appended
    ASSERT_TRUE(AddMemoCommand(kSpareB, 2, kCtrlK, kF3));      // three key bytes: appended
    EXPECT_EQ(At(kFirstFreeByte, 12), (Bytes{0x03, 0xFF, 0xFF, kNoCommand, 0x02, 0x7E, kSpareA,
                                             0x04, 0x0B, 0x00, 0x3D, kSpareB}));
    ASSERT_TRUE(AddMemoCommand(kSpareC, 2, kCtrlK, kCtrlX));
    EXPECT_EQ(At(kFirstFreeByte, 4), (Bytes{0x03, 0x0B, 0x18, kSpareC}));
}

// FFh bytes that would clash with another entry (a disabled one of the same size, or one whose
// keys begin with the character FFh) would leave the table no longer prefix-free, with an entry
// out of reach: a disabled entry then keeps its keys, bound to no command, and its slot is free.
TEST_F(MemoTable, ADisabledEntryKeepsItsKeysWhereFFhWouldClash) {
    ASSERT_TRUE(AddMemoCommand(mcSaveFiles, 2, kCtrlK, kCtrlS));
    ASSERT_TRUE(AddMemoCommand(mcSaveExit, 2, kCtrlK, kCtrlX));
    ASSERT_TRUE(AddMemoCommand(kNoCommand, 2, kCtrlK, kCtrlS));
    ASSERT_TRUE(AddMemoCommand(kNoCommand, 2, kCtrlK, kCtrlX));
    EXPECT_EQ(At(kFirstFreeByte, 9),
              (Bytes{0x03, 0xFF, 0xFF, kNoCommand, 0x03, 0x0B, 0x18, kNoCommand, 0x00}));
    EXPECT_EQ(Command({CtrlKey('K'), CharKey('x')}), kNoCommand);
    ASSERT_TRUE(AddMemoCommand(kSpareA, 1, kF6, 0));
    ASSERT_TRUE(AddMemoCommand(kSpareB, 1, kF7, 0));
    EXPECT_EQ(At(kFirstFreeByte, 9),
              (Bytes{0x03, 0x00, 0x40, kSpareA, 0x03, 0x00, 0x41, kSpareB, 0x00}));

    ASSERT_TRUE(AddMemoCommand(kSpareC, 2, CharKey(0xFF), kCtrlK));
    ASSERT_TRUE(AddMemoCommand(kNoCommand, 1, CtrlKey('Y'), 0));  // an entry before it
    EXPECT_EQ(Command({CharKey(0xFF), CtrlKey('K')}), kSpareC);
    EXPECT_EQ(Command({CtrlKey('Y')}), kNoCommand);
}

TEST_F(MemoTable, RefusesWithoutChangingTheTable) {
    const Bytes defaults = Table();
    EXPECT_FALSE(AddMemoCommand(mcSaveFiles, 1, kCtrlQ, 0));  // Ctrl-Q begins Ctrl-Q D, Y, ...
    EXPECT_FALSE(AddMemoCommand(mcSaveFiles, 2, kEsc, CharKey('x')));  // Esc is an entry of its own
    EXPECT_FALSE(AddMemoCommand(mcSaveFiles, 2, 0x0000, kF2));         // so is Ctrl-Break
    EXPECT_FALSE(AddMemoCommand(mcSaveFiles, 0, kF2, 0));
    EXPECT_FALSE(AddMemoCommand(mcSaveFiles, 3, kF2, kF3));
    EXPECT_EQ(Table(), defaults);

    Bytes expected = defaults;
    ASSERT_TRUE(AddMemoCommand(mcRestoreLine, 2, kCtrlQ, 0x0019));  // Ctrl-Q Y exists: rebound
    expected[178] = mcRestoreLine;
    EXPECT_EQ(Table(), expected);
}

TEST_F(MemoTable, FillsUpToItsTerminatorAtIndex250) {
    // Entries of four key bytes take six bytes each: the ninth ends with its terminator at 245.
    constexpr std::size_t kNinthEnd = kFirstFreeByte + 9 * 6;
    const KeyWord seconds[] = {kF3, kF4, kF5, kF7, kF8, kF9, kF10, kF11, kF12};
    for (const KeyWord second : seconds)
        ASSERT_TRUE(AddMemoCommand(kSpareA, 2, kAltF1, second));
    EXPECT_EQ(MemoKeyTable[kNinthEnd], 0x00);

    const Bytes full = Table();
    EXPECT_FALSE(AddMemoCommand(kSpareB, 2, kCtrlF1, kF3));  // would put its terminator at 251
    EXPECT_EQ(Table(), full);
    EXPECT_TRUE(AddMemoCommand(kSpareC, 2, kCtrlK, kF3));  // ends exactly at 250
    EXPECT_EQ(At(kNinthEnd, 6), (Bytes{0x04, 0x0B, 0x00, 0x3D, kSpareC, 0x00}));
    EXPECT_FALSE(AddMemoCommand(kSpareD, 1, CharKey('~'), 0));
    EXPECT_EQ(Command({kAltF1, kF12}), kSpareA);
    EXPECT_EQ(Command({CtrlKey('K'), kF3}), kSpareC);
}

// The editor adds its exit commands at every opening; from the second on nothing changes.
TEST_F(MemoTable, EditorExitCommandsAreAddedOnce) {
    const auto add_exit_commands = [] {
        AddMemoCommand(mcSaveFiles, 2, kCtrlK, kCtrlS);
        AddMemoCommand(mcSaveFiles, 1, kF2, 0);
        AddMemoCommand(mcSaveExit, 2, kCtrlK, kCtrlX);
        AddMemoCommand(mcSaveExit, 1, kCtrlF2, 0);
        AddMemoCommand(mcAbandon, 2, kCtrlK, kCtrlQ);
        AddMemoCommand(mcAbandon, 1, kAltF2, 0);
        AddMemoCommand(mcSwitchWindow, 1, kF6, 0);
    };
    add_exit_commands();
    const Bytes once = Table();
    EXPECT_EQ(At(kFirstFreeByte, 29),
              (Bytes{0x03, 0x0B, 0x13, mcSaveFiles,    0x03, 0x00, 0x3C, mcSaveFiles,
                     0x03, 0x0B, 0x18, mcSaveExit,     0x03, 0x00, 0x5F, mcSaveExit,
                     0x03, 0x0B, 0x11, mcAbandon,      0x03, 0x00, 0x69, mcAbandon,
                     0x03, 0x00, 0x40, mcSwitchWindow, 0x00}));
    add_exit_commands();
    EXPECT_EQ(Table(), once);
}

}  // namespace
}  // namespace vellmora::keycmd
