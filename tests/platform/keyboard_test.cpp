#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/keys.h"
#include "platform/runtime.h"
#include "platform/screen.h"

namespace vellmora::platform {
namespace {

TEST(Keyboard, QueueHoldsFifteenKeysAndDropsFurtherOnes) {
    headless::Machine machine;
    for (KeyWord key = 1; key <= 16; ++key)
        PushKey(key);
    std::vector<KeyWord> read;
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
    EXPECT_EQ(ReadKeyWord(), 0x1E61);
    EXPECT_EQ(machine.IdleCalls(), 1u);
}

TEST(Keyboard, IdleWithoutABackendNamesTheProblem) {
    { headless::Machine machine; }
    try {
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

TEST(Keyboard, StatusByteStartsClearedAndKeepsWhatIsSet) {
    headless::Machine machine;
    EXPECT_EQ(KeyboardFlags(), 0);
    KeyboardFlags() ^= kInsertState;
    EXPECT_EQ(KeyboardFlags(), kInsertState);
    headless::Machine again;
    EXPECT_EQ(KeyboardFlags(), 0);
}

}  // namespace
}  // namespace vellmora::platform
