#pragma once

// How the configuration file editor ends the program when a file cannot be loaded.

#include <string_view>

namespace vellmora::app {

// Hides the mouse pointer, clears the current text window (the menu's list area, inside which the
// editor runs) in the current TextAttr, writes message there from its top-left corner, wrapping at
// its right edge, and ends the program with exit code 1. Whatever else stands on the screen stays.
// The message goes to standard error too once the terminal is back, for the menu's window can be
// too small to show it (one row, with a one-entry catalogue).
[[noreturn]] void FatalError(std::string_view message);

}  // namespace vellmora::app
