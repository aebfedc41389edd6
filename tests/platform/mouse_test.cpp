/*
 * Drives the mouse layer with scripted events and checks the key words, positions and visibility
 * that come out. Buttons pressed together form a chord, which ReadKeyOrButton delivers as a single
 * key word, in order with typed keys. Script feeds the steps to a headless machine and ReadAll
 * collects the results until nothing is left. The order of setup matters: first the machine, then
 * the handler, then any confinement. Later tests cover the pointer itself: its start position,
 * show count, display masks and limits.
 */
#include "platform/mouse.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "platform/keys.h"

namespace vellmora::platform {
namespace {

constexpr std::uint8_t L = kLeftButton, R = kRightButton, M = kMiddleButton;

// A scripted step: a mouse event (buttons at a cell), a typed key, or a quiet time.
struct Step {
    // The defaults let a table write {L} for a press at cell 1,1 and {0} for the release there.
    std::uint8_t buttons = 0, col = 1, row = 1;
    KeyWord key = 0;
    bool quiet = false;
};
Step Key(KeyWord key) {
    // The mouse fields are ignored for a typed key, as Script looks at the key first. A key word
    // of 0 cannot be scripted this way, since it would be taken for a mouse event.
    return Step{0, 0, 0, key};
}
constexpr Step kQuiet{.quiet = true};

void Script(headless::Machine& machine, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        if (s.quiet) {
            machine.Quiet();
        } else if (s.key != 0) {
            machine.Keys({s.key});
        } else {
            machine.Mouse(s.buttons, s.col, s.row);
        }
    }
}

// Reads through the key-or-button reader until the script is used up.
std::vector<KeyWord> ReadAll(const headless::Machine& machine) {
    std::vector<KeyWord> keys;
    // ReadKeyOrButton waits until it has a key, so a script whose last steps yield none would run
    // dry inside it. That is why the tables end such scripts with a typed key like kTab.
    while (machine.ScriptLeft() > 0 || KeyPressed())
        keys.push_back(ReadKeyOrButton());
    return keys;
}

class KeyOrButton : public ::testing::Test {
  protected:
    // The initialiser list creates the machine before the body installs the handler, which needs a
    // backend with a mouse.
    KeyOrButton() : machine({.mouse_present = true}) { InstallMouseHandler(); }
    headless::Machine machine;
};

// A chord collects every button seen while it lasts: {L}, {L | R}, {R}, {0} gives the one word
// ED00h. In {L}, {R}, {0} the second event shares no button with the first, so two words come out.
TEST(KeyOrButtonChords, ButtonsBecomeOneKeyPerChordAtRelease) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<KeyWord> keys;
    } cases[] = {
        {"left alone", {{L}, {0}}, {0xEF00}},
        {"right alone", {{R}, {0}}, {0xEE00}},
        {"middle alone", {{M}, {0}}, {0xEC00}},
        {"left and right together", {{L | R}, {0}}, {0xED00}},
        {"left, right joins, left released first", {{L}, {L | R}, {R}, {0}}, {0xED00}},
        {"left, right joins, right released first", {{L}, {L | R}, {L}, {0}}, {0xED00}},
        {"left and middle", {{M}, {L | M}, {0}}, {0xEB00}},
        {"right and middle", {{R}, {R | M}, {M}, {0}}, {0xEA00}},
        {"all three", {{L}, {L | R}, {L | R | M}, {R}, {0}}, {0xE900}},
        {"left held while moving", {{L, 5, 5}, {L, 6, 5}, {L, 7, 5}, {0, 7, 5}}, {0xEF00}},
        {"left released as right is pressed", {{L}, {R}, {0}}, {0xEF00, 0xEE00}},
        {"two clicks", {{L}, {0}, {R}, {0}}, {0xEF00, 0xEE00}},
        {"a key typed while a button is held ends the chord; the release gives nothing",
         {{L}, Key(kEnter), {0}, Key(kTab)},
         {0xEF00, kEnter, kTab}},
        {"a press whose release was lost holds no key back",
         {{L, 10, 5}, Key(kF10)},
         {0xEF00, kF10}},
        {"a quiet mouse ends the chord", {{L | R}, kQuiet, Key(kEsc)}, {0xED00, kEsc}},
        {"a button still held after its chord ended starts none; a new press does",
         {{L}, kQuiet, {L, 4, 4}, {L | R, 4, 4}, {L, 4, 4}, {0, 4, 4}, Key(kEsc)},
         {0xEF00, 0xEE00, kEsc}},
    };
    // In the last case the quiet time delivers EF00h with the left button still down. When the
    // right one joins, the new chord holds the right button alone and gives EE00h, not ED00h.
    for (const Case& c : cases) {
        headless::Machine machine({.mouse_present = true});
        InstallMouseHandler();
        Script(machine, c.steps);
        EXPECT_EQ(ReadAll(machine), c.keys) << c.name;
    }
}

// A terminal reports clicks anywhere; a PC's pointer never leaves its confinement. A left click
// outside it would land on the edge, on an item nobody pointed at, so it is dropped; the right
// button and both buttons together act wherever they are used.
TEST(KeyOrButtonConfined, ALeftClickOutsideTheConfinementIsDropped) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<KeyWord> keys;
        std::uint8_t x, y;  // where the last button key was used
    } cases[] = {
        {"left inside", {{L, 12, 6}, {0, 12, 6}}, {0xEF00}, 12, 6},
        {"left below", {{L, 12, 9}, {0, 12, 9}, Key(kTab)}, {kTab}, 41, 13},
        {"left to the right", {{L, 21, 6}, {0, 21, 6}, Key(kTab)}, {kTab}, 41, 13},
        {"left pressed inside, let go outside",
         {{L, 12, 6}, {L, 12, 10}, {0, 12, 10}, Key(kTab)},
         {kTab},
         41,
         13},
        {"left pressed outside, let go inside",
         {{L, 1, 1}, {L, 11, 7}, {0, 11, 7}},
         {0xEF00},
         11,
         7},
        {"right outside", {{R, 30, 20}, {0, 30, 20}}, {0xEE00}, 20, 8},
        {"both outside", {{L, 3, 2}, {L | R, 3, 2}, {0, 3, 2}}, {0xED00}, 10, 5},
        {"left outside, a key before the release",
         {{L, 1, 1}, Key(kEsc), {0, 1, 1}, Key(kTab)},
         {kEsc, kTab},
         41,
         13},
    };
    for (const Case& c : cases) {
        // A new machine per case also resets the recorded button position to 41,13, the middle of
        // an 80 by 25 screen. Cases that expect those values show that a dropped click records
        // nothing.
        headless::Machine machine({.mouse_present = true});
        InstallMouseHandler();
        // Columns 10 to 20 and rows 5 to 8 are allowed. The last position before the chord ends
        // decides, so a left press at 1,1 let go at 11,7 counts. A right click at 30,20 is
        // delivered with its position pulled to the corner 20,8.
        ConfineMouse({10, 5, 20, 8});
        Script(machine, c.steps);
        EXPECT_EQ(ReadAll(machine), c.keys) << c.name;
        EXPECT_EQ(ButtonKeyX(), c.x) << c.name;
        EXPECT_EQ(ButtonKeyY(), c.y) << c.name;
    }
}

TEST_F(KeyOrButton, RecordsThePositionOfTheLatestEventBeforeDelivery) {
    // The chord starts at 10,4 but the release comes at 13,7, and the release position is the one
    // recorded.
    Script(machine, {{L, 10, 4}, {L | R, 11, 5}, {R, 12, 6}, {0, 13, 7}, Key(kEnter)});
    EXPECT_EQ(ReadKeyOrButton(), 0xED00);
    EXPECT_EQ(ButtonKeyX(), 13);
    EXPECT_EQ(ButtonKeyY(), 7);
    EXPECT_EQ(ReadKeyOrButton(), kEnter);
    EXPECT_EQ(ButtonKeyX(), 13);  // a key leaves the button key's position alone
}

TEST_F(KeyOrButton, AWaitingKeyGoesBeforeAHeldButton) {
    machine.Mouse(L, 1, 1);
    machine.Mouse(0, 1, 1);
    Idle();  // the left button is now held
    // This key is in the queue before the reader starts, so it comes out ahead of the chord. In
    // the chord table a key arriving while the reader waits comes out after the button's word.
    PushKey(kEsc);
    EXPECT_EQ(ReadKeyOrButton(), kEsc);
    EXPECT_EQ(ReadKeyOrButton(), 0xEF00);
}

TEST_F(KeyOrButton, ButtonsCountOnlyWithTheHandlerInstalled) {
    RemoveMouseHandler();
    Script(machine, {{L}, {0}, Key(kEsc)});
    EXPECT_EQ(ReadKeyOrButton(), kEsc);
    // One idle call per scripted step: the press and the release pass without a result, and the
    // third brings the key.
    EXPECT_EQ(machine.IdleCalls(), 3u);
}

TEST(Mouse, WithoutADriverOnlyKeysArrive) {
    headless::Machine machine;
    InstallMouseHandler();
    machine.Mouse(L, 3, 3);
    machine.Mouse(0, 3, 3);
    machine.Keys({kTab});
    EXPECT_EQ(ReadKeyOrButton(), kTab);
    EXPECT_FALSE(MousePresent());
    // Without a driver this has no effect, so the pointer stays hidden.
    ShowMouse();
    EXPECT_FALSE(MouseVisible());
}

// Where a driver's reset puts the pointer.
TEST(Mouse, PointerStartsInTheMiddleOfTheScreen) {
    struct Case {
        std::uint16_t cols, rows;
        std::uint8_t x, y;
    } cases[] = {{80, 25, 41, 13}, {80, 24, 41, 13}, {132, 43, 67, 22}, {255, 255, 128, 128}};
    // The position is half the size, rounded down, plus 1: 80 / 2 + 1 = 41 and 25 / 2 + 1 = 13.
    // With 24 rows the result is 13 as well.
    for (const Case& c : cases) {
        headless::Machine machine({.cols = c.cols, .rows = c.rows, .mouse_present = true});
        EXPECT_EQ(MouseX(), c.x) << c.cols << "x" << c.rows;
        EXPECT_EQ(MouseY(), c.y) << c.cols << "x" << c.rows;
    }
}

TEST(Mouse, VisibilityCountStartsHiddenAndNeverPassesZero) {
    headless::Machine machine({.mouse_present = true});
    EXPECT_FALSE(MouseVisible());
    ShowMouse();
    EXPECT_TRUE(MouseVisible());
    // Showing a visible pointer adds nothing to the count, so the single HideMouse that follows is
    // enough to hide it.
    ShowMouse();
    HideMouse();
    EXPECT_FALSE(MouseVisible());
    // Hiding does add up: after this second hide, one ShowMouse is not enough and it takes two.
    HideMouse();
    ShowMouse();
    EXPECT_FALSE(MouseVisible());
    ShowMouse();
    EXPECT_TRUE(MouseVisible());
}

// A guard gives the pointer back as it found it; an exit unwinding through it leaves it hidden.
TEST(Mouse, PointerHiddenShowsThePointerAgainExceptOnTheWayOut) {
    headless::Machine machine({.mouse_present = true});
    ShowMouse();
    {
        const PointerHidden outer;
        EXPECT_FALSE(MouseVisible());
        { const PointerHidden inner; }
        EXPECT_FALSE(MouseVisible());
    }
    EXPECT_TRUE(MouseVisible());
    // The guard is destroyed while the exception unwinds and must not show the pointer then, or it
    // would reappear during an exit.
    try {
        const PointerHidden hidden;
        throw std::runtime_error("an exit on its way to the end of the run");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(MouseVisible());
}

TEST(Mouse, DisplayedCellAppliesThePointerMasksWhereThePointerIs) {
    headless::Machine machine({.mouse_present = true});
    WriteCell(3, 2, Cell{'A', 0x1F});
    WriteCell(4, 2, Cell{'B', 0x1F});
    // The cell is handled as one word, attribute above character: (1F41h AND 00FFh) XOR 4F00h =
    // 4F41h. The character stays and the attribute is replaced.
    SetTextPointer(0x00FF, 0x4F00);
    MoveMouse(3, 2);
    EXPECT_EQ(DisplayedCell(3, 2), (Cell{'A', 0x1F})) << "hidden pointer";
    ShowMouse();
    EXPECT_EQ(DisplayedCell(3, 2), (Cell{'A', 0x4F}));
    EXPECT_EQ(DisplayedCell(4, 2), (Cell{'B', 0x1F}));
    EXPECT_EQ(ReadCell(3, 2), (Cell{'A', 0x1F})) << "the video buffer is not changed";
    // Here part of the old attribute survives the AND: 1F41h becomes 1741h, and the XOR turns that
    // into 6041h.
    SetTextPointer(0x77FF, 0x7700);
    EXPECT_EQ(DisplayedCell(3, 2), (Cell{'A', 0x60}));  // (1F41h AND 77FFh) XOR 7700h
}

TEST(Mouse, PointerStaysInsideTheConfinement) {
    headless::Machine machine({.mouse_present = true});
    EXPECT_EQ(MouseConfinement(), (Rect{1, 1, 80, 25}));
    MouseInput(0, 200, 200);
    EXPECT_EQ(MouseX(), 80);
    EXPECT_EQ(MouseY(), 25);
    // Setting the confinement moves the pointer at once, from 80,25 to the nearest allowed cell.
    ConfineMouse({10, 5, 20, 8});
    EXPECT_EQ(MouseConfinement(), (Rect{10, 5, 20, 8}));
    EXPECT_EQ(MouseX(), 20);
    EXPECT_EQ(MouseY(), 8);
    MoveMouse(1, 1);
    EXPECT_EQ(MouseX(), 10);
    EXPECT_EQ(MouseY(), 5);
    // Each axis is limited separately: column 15 is kept and row 30 becomes 8. The button state is
    // taken over although the position was changed.
    MouseInput(kRightButton, 15, 30);
    EXPECT_EQ(MouseX(), 15);
    EXPECT_EQ(MouseY(), 8);
    EXPECT_EQ(MouseButtons(), kRightButton);
}

}  // namespace
}  // namespace vellmora::platform
