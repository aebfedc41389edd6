#include "platform/mouse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/keys.h"

namespace vellmora::platform {
namespace {

constexpr std::uint8_t L = kLeftButton, R = kRightButton, M = kMiddleButton;

// A scripted step: a mouse event (buttons at a cell) or, with key set, a typed key.
struct Step {
    std::uint8_t buttons = 0, col = 1, row = 1;
    KeyWord key = 0;
};
Step Key(KeyWord key) {
    return Step{0, 0, 0, key};
}

void Script(headless::Machine& machine, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        if (s.key != 0) {
            machine.Keys({s.key});
        } else {
            machine.Mouse(s.buttons, s.col, s.row);
        }
    }
}

// Reads through the key-or-button reader until the script is used up.
std::vector<KeyWord> ReadAll(const headless::Machine& machine) {
    std::vector<KeyWord> keys;
    while (machine.ScriptLeft() > 0 || KeyPressed())
        keys.push_back(ReadKeyOrButton());
    return keys;
}

class KeyOrButton : public ::testing::Test {
  protected:
    KeyOrButton() : machine({.mouse_present = true}) { InstallMouseHandler(); }
    headless::Machine machine;
};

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
        {"a key typed while a button is held comes after it",
         {{L}, Key(kEnter), {0}},
         {0xEF00, kEnter}},
    };
    for (const Case& c : cases) {
        headless::Machine machine({.mouse_present = true});
        InstallMouseHandler();
        Script(machine, c.steps);
        EXPECT_EQ(ReadAll(machine), c.keys) << c.name;
    }
}

TEST_F(KeyOrButton, RecordsThePositionOfTheLatestEventBeforeDelivery) {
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
    PushKey(kEsc);
    EXPECT_EQ(ReadKeyOrButton(), kEsc);
    EXPECT_EQ(ReadKeyOrButton(), 0xEF00);
}

TEST_F(KeyOrButton, ButtonsCountOnlyWithTheHandlerInstalled) {
    RemoveMouseHandler();
    Script(machine, {{L}, {0}, Key(kEsc)});
    EXPECT_EQ(ReadKeyOrButton(), kEsc);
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
    ShowMouse();
    EXPECT_FALSE(MouseVisible());
}

TEST(Mouse, VisibilityCountStartsHiddenAndNeverPassesZero) {
    headless::Machine machine({.mouse_present = true});
    EXPECT_FALSE(MouseVisible());
    ShowMouse();
    EXPECT_TRUE(MouseVisible());
    ShowMouse();
    HideMouse();
    EXPECT_FALSE(MouseVisible());
    HideMouse();
    ShowMouse();
    EXPECT_FALSE(MouseVisible());
    ShowMouse();
    EXPECT_TRUE(MouseVisible());
}

TEST(Mouse, DisplayedCellAppliesThePointerMasksWhereThePointerIs) {
    headless::Machine machine({.mouse_present = true});
    WriteCell(3, 2, Cell{'A', 0x1F});
    WriteCell(4, 2, Cell{'B', 0x1F});
    SetTextPointer(0x00FF, 0x4F00);
    MoveMouse(3, 2);
    EXPECT_EQ(DisplayedCell(3, 2), (Cell{'A', 0x1F})) << "hidden pointer";
    ShowMouse();
    EXPECT_EQ(DisplayedCell(3, 2), (Cell{'A', 0x4F}));
    EXPECT_EQ(DisplayedCell(4, 2), (Cell{'B', 0x1F}));
    EXPECT_EQ(ReadCell(3, 2), (Cell{'A', 0x1F})) << "the video buffer is not changed";
    SetTextPointer(0x77FF, 0x7700);
    EXPECT_EQ(DisplayedCell(3, 2), (Cell{'A', 0x60}));  // (1F41h AND 77FFh) XOR 7700h
}

TEST(Mouse, PointerStaysInsideTheConfinement) {
    headless::Machine machine({.mouse_present = true});
    EXPECT_EQ(MouseConfinement(), (Rect{1, 1, 80, 25}));
    MouseInput(0, 200, 200);
    EXPECT_EQ(MouseX(), 80);
    EXPECT_EQ(MouseY(), 25);
    ConfineMouse({10, 5, 20, 8});
    EXPECT_EQ(MouseConfinement(), (Rect{10, 5, 20, 8}));
    EXPECT_EQ(MouseX(), 20);
    EXPECT_EQ(MouseY(), 8);
    MoveMouse(1, 1);
    EXPECT_EQ(MouseX(), 10);
    EXPECT_EQ(MouseY(), 5);
    MouseInput(kRightButton, 15, 30);
    EXPECT_EQ(MouseX(), 15);
    EXPECT_EQ(MouseY(), 8);
    EXPECT_EQ(MouseButtons(), kRightButton);
}

}  // namespace
}  // namespace vellmora::platform
