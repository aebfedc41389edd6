// The key script: each line form gives the BIOS words a PC keyboard gives, and reaches the program.

#include "tests/support/key_script.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/mouse.h"

namespace vellmora::testing {
namespace {

using platform::CharKey;
using Events = std::vector<InputEvent>;
using platform::KeyWord;

// Compares the whole event list of each line, so a missing, extra or misplaced event fails as
// well. Pairs of cases mark where case counts: x and X differ, while Ctrl-K and ctrl-k give the
// same word. The quoted cases pin down that text runs to the last quote and that a # inside it is
// typed.
TEST(KeyScript, LinesGiveTheirEvents) {
    const struct {
        const char* line;
        Events events;
    } cases[] = {
        {"Down", {platform::kDown}},
        {"pgdn", {platform::kPgDn}},
        {"Enter", {platform::kEnter}},
        {"Esc", {platform::kEsc}},
        {"F1", {platform::kF1}},
        {"F12", {platform::kF12}},
        {"Ctrl-F2", {platform::kCtrlF2}},
        {"Alt-F2", {platform::kAltF2}},
        {"Shift-F1", {platform::kShiftF1}},
        {"Ctrl-Shift-F1", {platform::kCtrlF1}},
        {"Shift-Tab", {platform::kShiftTab}},
        {"Ctrl-Right", {platform::kCtrlRight}},
        {"Ctrl-K", {KeyWord{0x250B}}},
        {"ctrl-k", {KeyWord{0x250B}}},
        {"Alt-R", {KeyWord{0x1300}}},
        {"Ctrl-Backspace", {platform::kCtrlBackspace}},
        {"Space", {KeyWord{0x3920}}},
        {"x", {CharKey('x')}},
        {"X", {CharKey('X')}},
        {"1C0Dh", {KeyWord{0x1C0D}}},
        {"\"hi\"", {CharKey('h'), CharKey('i')}},
        {"\"a \"b\"\"", {CharKey('a'), CharKey(' '), CharKey('"'), CharKey('b'), CharKey('"')}},
        {"\"\xC3\xA9\"", {CharKey(0x82)}},  // é is 82h in code page 437
        {"\"#1\"  # a comment", {CharKey('#'), CharKey('1')}},
        {"Down * 3", {platform::kDown, platform::kDown, platform::kDown}},
        {"\"ab\"*2", {CharKey('a'), CharKey('b'), CharKey('a'), CharKey('b')}},
        {"Up  # up one", {platform::kUp}},
        {"# only a comment", {}},
        {"mouse left 35 10", {MouseEvent{platform::kLeftButton, 35, 10}}},
        {"mouse left+right 1 2",
         {MouseEvent{platform::kLeftButton | platform::kRightButton, 1, 2}}},
        {"mouse release 35 10", {MouseEvent{0, 35, 10}}},
        {"click middle 5 6", {MouseEvent{platform::kMiddleButton, 5, 6}, MouseEvent{0, 5, 6}}},
        {"break", {BreakEvent{}}},
    };
    // The line is streamed into the message because all cases share this one check.
    for (const auto& c : cases)
        EXPECT_EQ(ParseKeyScript(c.line), c.events) << c.line;
}

// Searches for each expected text inside what(), so a case can give just the part it is about. The
// first case puts its mistake on the second line, which shows that the number follows the line.
TEST(KeyScript, MalformedLinesNameTheLine) {
    const struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"Down\nDwn", "keys, line 2: no key is called \"Dwn\""},
        {"Shift-a", "line 1: Shift with a character"},
        {"Down Up", "line 1: one key a line"},
        {"\"open", "line 1: text runs from a quote"},
        {"\"a\" b", "line 1: text runs from a quote"},
        {"mouse up 1 1", "line 1: expected left, right, middle (joined by +) or release"},
        {"click release 1 1", "line 1: expected left, right, middle (joined by +), not"},
        {"mouse left 0 10", "line 1: expected a column and a row from 1 to 255"},
        {"mouse left 1", "line 1: expected a column and a row"},
        {"mouse left 1 2 3", "line 1: \"3\" after the row"},
    };
    for (const auto& c : cases) {
        try {
            ParseKeyScript(c.script);
            // Reached only when the parser accepts the line. The failure is recorded without
            // leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.script;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.script << "\n -> " << e.what();
        }
    }
}

// Runs a script through the platform calls that a program uses, where the tests above look at the
// parser alone.
TEST(KeyScript, ReachesTheProgramInOrder) {
    platform::headless::Machine machine({.mouse_present = true});
    ScriptInput(machine, R"(
        Down
        "a"
        mouse right 7 3
    )");
    EXPECT_EQ(platform::ReadKeyWord(), platform::kDown);
    EXPECT_EQ(platform::ReadKeyWord(), CharKey('a'));
    // The mouse event has no key word to read, so Idle is called before the buttons and the
    // pointer are looked at.
    platform::Idle();
    EXPECT_EQ(platform::MouseButtons(), platform::kRightButton);
    EXPECT_EQ(platform::MouseX(), 7);
    EXPECT_EQ(platform::MouseY(), 3);
    // Nothing may remain, so an event queued twice would show up here.
    EXPECT_EQ(machine.ScriptLeft(), 0u);
}

}  // namespace
}  // namespace vellmora::testing
