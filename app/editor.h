#pragma once

// The configuration file editor, opened from the menu with the pick list's help command on the
// highlighted entry: its .BAT file in the upper half of the screen and its .SYS file in the lower
// half, each in a memo window, with the status line of the one being edited on row 1.

#include <cstdint>

#include "pick/settings.h"

namespace vellmora::app {

// The menu's help hook; uses only entry. Loads both files afresh, edits them until the user
// leaves (saving or not), then puts the screen back as it found it and frees what it took. A save
// that fails says so on row 1 and editing goes on. Ends the program when a file cannot be loaded
// (exit code 1), or when the heap cannot hold the screen copy and the two buffers (run-time error
// 203, before anything is drawn).
void EditConfiguration(std::uint8_t caller, pick::PickItemTextHook source, std::uint16_t entry);

// Adds the editor's exit commands (F2, Ctrl-F2, Alt-F2, F6 and their Ctrl-K sequences) to the
// memo's key table, as every opening does; a binding that is there already leaves the table as it
// is. The manual page lists the editor's keys from the table as this leaves it.
void AddExitCommands();

}  // namespace vellmora::app
