#pragma once

// The program's colours: one attribute for colour screens and one for monochrome screens per use.

#include <array>

#include "platform/screen.h"

namespace vellmora::app {

struct SchemeEntry {
    platform::TextAttr colour;
    platform::TextAttr mono;
};

struct ColorSchemeTable {
    std::array<SchemeEntry, 6> pick;  // window text, frame, header, highlight, two carried along
    SchemeEntry status;               // the editor's status line
    SchemeEntry message;              // the editor's messages and prompts on row 1
    SchemeEntry upper_text;           // ordinary text of the upper (.BAT) editor window
    SchemeEntry control;              // control characters in either editor window
};

inline constexpr ColorSchemeTable ColorScheme = {
    .pick = {{{0x3F, 0x07}, {0x31, 0x07}, {0x3E, 0x0F}, {0x1E, 0x70}, {0x3F, 0x0F}, {0x1E, 0x70}}},
    .status = {0x2F, 0x70},
    .message = {0x1F, 0x0F},
    .upper_text = {0x1B, 0x07},
    .control = {0x1C, 0x0F},
};

// Two different tests choose between the values: the pick list takes its monochrome set only on
// the monochrome adapter (mode 7); the editor also on the 80-column mode without colour (mode 2).
enum class SchemeTest { PickList, Editor };

platform::TextAttr SchemeAttr(SchemeEntry entry, SchemeTest test);

// Fills State.PickColors, the six attributes that the menu hands to the pick list.
void FillPickColors();

}  // namespace vellmora::app
