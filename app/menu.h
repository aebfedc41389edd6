#pragma once

// The configuration menu: the catalogue's titles in a framed pick list under the banner, the
// highlighted entry's description on the bottom row, the editor on F1, and at the end either the
// chosen entry installed or the program ended.

#include <cstdint>

#include "platform/bounded_string.h"

namespace vellmora::app {

// Runs the menu on the loaded catalogue. Returns after the farewell, once InstallConfiguration
// has run for the chosen entry; ends the program with exit code 1 when the user leaves, and also
// when there is no list to show (no entries, or no room for its window).
void RunConfigurationMenu();

// The pick list's item text: the entry's title with a blank on each side.
platform::String ItemTitle(std::uint16_t entry);

// The pick list's move hook: the entry's description on the bottom screen row, in 1Bh on a row
// of blanks in 1Fh, straight into video memory.
void ShowDescription(std::uint16_t entry);

}  // namespace vellmora::app
