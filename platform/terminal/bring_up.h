#pragma once

// The machine on a real terminal, as the program and the end-to-end tests' key display bring it
// up: one decision of what the terminal makes of the machine, for both.

#include "platform/machine.h"
#include "platform/terminal/terminal.h"

namespace vellmora::platform::terminal {

// The terminal's size (at most 255 a side); video mode 3, or 7 when the terminal's profile has no
// colours (NO_COLOR set, or TERM names a terminal without them); the mouse driver where the
// terminal reports the mouse.
MachineConfig ConfigFor(const Terminal& terminal);

// Powers the machine on as config says, installs the terminal as its backend and takes the
// terminal over.
void BringUp(Terminal& terminal, const MachineConfig& config);

}  // namespace vellmora::platform::terminal
