/*
 * Exercises the key queue and the Ctrl-Break rules against a headless machine that replays
 * scripted input. The machine has to exist first, because ReadKeyWord, Idle and the other free
 * functions work on the backend it provides. Typeahead fills the queue at once, while Text and
 * Break wait in a script that is played as the program idles. Tests of a break that ends the
 * program pass a small body to Run, then look at the exit code, the screen and the queue. For a
 * break in the middle of file work, a derived machine raises it at a chosen poll.
 */
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/dosfile.h"
#include "platform/headless/headless.h"
#include "platform/keys.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "platform/text_file.h"
#include "tests/support/temp_drive.h"

namespace vellmora::platform {
namespace {

TEST(Keyboard, QueueHoldsFifteenKeysAndDropsFurtherOnes) {
    headless::Machine machine;
    // Pushes 1 to 15 must return true and push 16 false. The refused key leaves the queue as it
    // was, so the loop below reads back exactly 1 to 15 in order.
    for (KeyWord key = 1; key <= 16; ++key)
        EXPECT_EQ(PushKey(key), key <= 15) << "key " << key;
    std::vector<KeyWord> read;
    // Asking KeyPressed first ends the loop on an empty queue; a further ReadKeyWord would idle
    // for input and spoil the idle count checked below.
    while (KeyPressed())
        read.push_back(ReadKeyWord());
    ASSERT_EQ(read.size(), 15u);
    for (KeyWord key = 1; key <= 15; ++key)
        EXPECT_EQ(read[key - 1], key);
    EXPECT_EQ(machine.IdleCalls(), 0u);
}

TEST(Keyboard, ReadKeyWordIdlesOnlyWhileNoKeyIsWaiting) {
    headless::Machine machine;
    machine.Typeahead({kEsc});
    machine.Text("a");
    EXPECT_EQ(ReadKeyWord(), kEsc);
    EXPECT_EQ(machine.IdleCalls(), 0u);
    EXPECT_FALSE(KeyPressed());
    // The scripted "a" arrives through one idle call as a full key word: scan code 1Eh in the high
    // byte, character 61h in the low byte.
    EXPECT_EQ(ReadKeyWord(), 0x1E61);
    EXPECT_EQ(machine.IdleCalls(), 1u);
}

TEST(Keyboard, IdleWithoutABackendNamesTheProblem) {
    { headless::Machine machine; }
    try {
        // The machine above is already destroyed at the end of its block, so no backend is
        // installed here and Idle has to throw.
        Idle();
        FAIL() << "Idle returned";
    } catch (const std::logic_error& e) {
        EXPECT_NE(std::string(e.what()).find("no backend"), std::string::npos) << e.what();
    }
}

// The screen after a break during a key read: "^C" at the cursor, then exit code 255.
TEST(CtrlBreak, WithTheCheckOnEndsTheProgramAtTheNextKeyRead) {
    headless::Machine machine;
    machine.Typeahead({CharKey('x')});
    machine.Break();
    machine.Text("y");
    KeyWord first = 0;
    const Outcome outcome = platform::Run([&] {
        Write("A>");
        first = ReadKeyWord();
        // The queue is empty now, so this read idles, meets the break and does not return. The "y"
        // behind it stays in the script, which is the one step counted below.
        ReadKeyWord();
        Write("not reached");
    });
    EXPECT_EQ(first, CharKey('x'));
    EXPECT_EQ(outcome.exit_code, 255);
    EXPECT_EQ(machine.Chars(1, 1, 5), "A>^C ");
    EXPECT_EQ(WhereXAbs(), 1);
    EXPECT_EQ(WhereYAbs(), 2);
    EXPECT_EQ(machine.ScriptLeft(), 1u);
    EXPECT_FALSE(KeyPressed());  // the break emptied the queue
}

TEST(CtrlBreak, WithTheCheckOnEndsTheProgramAtTheNextTextOutput) {
    headless::Machine machine;
    machine.Typeahead({CharKey('x')});
    const Outcome outcome = platform::Run([] {
        // Raised directly, the break is pending before the next statement. Write checks for it
        // before showing any of its text, so "^C" stands in column 1.
        CtrlBreak();
        Write("not shown");
    });
    EXPECT_EQ(outcome.exit_code, 255);
    EXPECT_EQ(machine.Chars(1, 1, 4), "^C  ");
    EXPECT_FALSE(KeyPressed());
}

TEST(CtrlBreak, WithTheCheckOffArrivesAsKeyZero) {
    headless::Machine machine;
    machine.Break();
    machine.Text("q");
    // Run keeps this setting on entry: the first read inside still has the check off and returns
    // the break as a key.
    SetBreakCheck(false);
    std::vector<KeyWord> keys;
    const Outcome outcome = platform::Run([&] {
        keys.push_back(ReadKeyWord());
        SetBreakCheck(true);  // a break seen while the check was off stays a plain key
        Write("ok");
        keys.push_back(ReadKeyWord());
    });
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(keys, (std::vector<KeyWord>{kCtrlBreak, CharKey('q')}));
    EXPECT_EQ(machine.Chars(1, 1, 2), "ok");
}

TEST(CtrlBreak, EmptiesTheTypeAheadAsTheBiosDoes) {
    headless::Machine machine;
    SetBreakCheck(false);
    machine.Typeahead({CharKey('a'), CharKey('b')});
    CtrlBreak();
    // Pushed after the break, this key survives; 'a' and 'b' were queued before it and are gone.
    // The break itself takes the first place in the emptied queue.
    PushKey(CharKey('c'));
    EXPECT_EQ(ReadKeyWord(), kCtrlBreak);
    EXPECT_EQ(ReadKeyWord(), CharKey('c'));
    EXPECT_FALSE(KeyPressed());
}

// Ctrl-Break pressed while the program works, not waiting for input: the machine learns of it the
// n-th time it asks the backend for input that has arrived.
class BreakWhileWorking : public headless::Machine {
  public:
    explicit BreakWhileWorking(int at_poll) : polls_left_(at_poll) {}
    void Poll() override {
        // Fires once: with at_poll 3 the counter goes 2, 1, 0 and breaks at the third poll, then
        // runs on below zero. The value passed in must be at least 1.
        if (--polls_left_ == 0) CtrlBreak();
    }

  private:
    int polls_left_;
};

constexpr std::uint32_t kBlock = 512, kBlocks = 64;

// Copies SOURCE.BAT to \AUTOEXEC.BAT block by block, as the installer does; counts the blocks.
void Copy(std::uint32_t& blocks) {
    DosFile source, copy;
    IOCheck(source.Open("SOURCE.BAT", Access::ReadOnly));
    IOCheck(copy.CreateThroughTemp("\\AUTOEXEC.BAT"));
    char block[kBlock];
    // The count goes up in the loop step, after the write has succeeded, so a block whose write is
    // cut short is not counted.
    for (std::uint32_t done = 0;; ++blocks) {
        IOCheck(source.Read(block, kBlock, done));
        // A successful read of zero bytes marks the end of the source.
        if (done == 0) break;
        IOCheck(copy.Write(block, done, done));
    }
    IOCheck(copy.Close());
}

// The break is seen at the start of the DOS call that learnt of it: the tenth, the fourth write.
TEST(CtrlBreak, DuringACopyEndsTheProgramAtTheNextDosCallWithoutText) {
    vellmora::testing::TempDrive drive;
    drive.Write("SOURCE.BAT", std::string(kBlock * kBlocks, 'x'));
    drive.Write("AUTOEXEC.BAT", "old");
    // Open and create are calls 1 and 2, then each block takes a read and a write. Call 10 is
    // therefore the write of block 4, with three blocks finished.
    BreakWhileWorking machine(10);
    std::uint32_t blocks = 0;
    const Outcome outcome = platform::Run([&] { Copy(blocks); });
    EXPECT_EQ(outcome.exit_code, 255);
    EXPECT_EQ(blocks, 3u);
    EXPECT_EQ(machine.Row(1), std::string(80, ' '));
    EXPECT_EQ(drive.Read("AUTOEXEC.BAT"), "old");
    // The listing also shows that the unfinished temporary file was removed.
    EXPECT_EQ(drive.Listing(), "AUTOEXEC.BAT SOURCE.BAT");
}

TEST(CtrlBreak, DuringATextReadEndsTheProgramAtTheNextDosCall) {
    vellmora::testing::TempDrive drive;
    drive.Write("VELLMORA.CFG", "GAMES\r\nGames\r\nFor playing\r\nWORK\r\nWork\r\n\r\n");
    BreakWhileWorking machine(3);  // the open, the first buffer, then the break
    std::vector<std::string> lines;
    const Outcome outcome = platform::Run([&] {
        // Sixteen bytes hold "GAMES" and "Games" with their line ends, 14 bytes, plus the "Fo" of
        // the third line. Completing that line needs a second fill, which is the third poll.
        std::uint8_t buffer[16];
        TextFile catalog;
        catalog.SetBuffer(buffer, sizeof buffer);
        IOCheck(catalog.Reset("VELLMORA.CFG"));
        while (!catalog.Eof()) {
            char line[80];
            lines.emplace_back(line, catalog.ReadLine(line, sizeof line));
        }
        IOCheck(catalog.Close());
    });
    EXPECT_EQ(outcome.exit_code, 255);
    EXPECT_EQ(lines, (std::vector<std::string>{"GAMES", "Games"}));  // the first buffer's lines
    EXPECT_EQ(machine.Row(1), std::string(80, ' '));
}

TEST(CtrlBreak, WithTheCheckOffACopyGoesOnAndTheBreakWaitsAsAKey) {
    vellmora::testing::TempDrive drive;
    drive.Write("SOURCE.BAT", std::string(kBlock * kBlocks, 'x'));
    BreakWhileWorking machine(10);
    std::uint32_t blocks = 0;
    // A start value other than kCtrlBreak, so the check at the end can pass only if the read
    // stored the key.
    KeyWord key = 0xFFFF;
    const Outcome outcome = platform::Run([&] {
        SetBreakCheck(false);
        Copy(blocks);
        key = ReadKeyWord();
    });
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(blocks, kBlocks);
    EXPECT_EQ(drive.Read("AUTOEXEC.BAT"), std::string(kBlock * kBlocks, 'x'));
    EXPECT_EQ(key, kCtrlBreak);
}

TEST(Keyboard, StatusByteStartsClearedAndKeepsWhatIsSet) {
    headless::Machine machine;
    EXPECT_EQ(KeyboardFlags(), 0);
    KeyboardFlags() ^= kInsertState;
    EXPECT_EQ(KeyboardFlags(), kInsertState);
    // Creating a second machine clears the status byte, although the first one still exists.
    headless::Machine again;
    EXPECT_EQ(KeyboardFlags(), 0);
}

}  // namespace
}  // namespace vellmora::platform
