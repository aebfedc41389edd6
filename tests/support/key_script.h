#pragma once

// Scripted input as text, one event a line, for the headless machine:
//
//     ScriptInput(machine, R"(
//         Down * 3        # three times
//         "hello"         # types h e l l o
//         Ctrl-K
//         Enter
//     )");
//
// A line is one of:
//   Down, F1, Esc ...     a key by name: Up Down Left Right Home End PgUp PgDn Ins Del F1-F12 Tab
//                         Backspace Enter Esc Space; names in any case
//   x                     a single character typed (case counts)
//   Ctrl-K, Alt-R, Shift-Tab, Ctrl-F2, Alt-F10, Ctrl-Shift-F1 ...
//                         modifiers before a name or a character, giving the BIOS word that the
//                         PC keyboard gives (a combination the PC has no word for drops the
//                         weakest modifiers, as the terminal does)
//   1C0Dh                 a BIOS key word in hex
//   "text"                each character typed; the text runs to the line's last quote, in CP437
//                         glyphs (tests/support/glyphs.h)
//   mouse left 35 10      the buttons held from now on (left, right, middle, joined by +, e.g.
//                         left+right) and the pointer's column and row
//   mouse release 35 10   every button up, the pointer at column 35, row 10
//   click left 35 10      mouse left, then mouse release, at the same cell
//   break                 Ctrl-Break
// Any line may end in "* N" for N times. "#" at the start of a line, or after a blank and past the
// last quote, begins a comment; blank lines are skipped. A malformed line throws
// std::invalid_argument naming it.

#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/keyboard.h"

namespace vellmora::testing {

struct MouseEvent {
    std::uint8_t buttons, col, row;
    friend bool operator==(const MouseEvent&, const MouseEvent&) = default;
};
struct BreakEvent {
    friend bool operator==(const BreakEvent&, const BreakEvent&) = default;
};
using InputEvent = std::variant<platform::KeyWord, MouseEvent, BreakEvent>;

std::vector<InputEvent> ParseKeyScript(std::string_view script);

// Parses script and appends its events to the machine's scripted input.
void ScriptInput(platform::headless::Machine& machine, std::string_view script);

}  // namespace vellmora::testing
