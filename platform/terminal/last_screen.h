#pragma once

// What stays on the terminal after the run, as the last screen stays on DOS when a program ends.

#include <string>

namespace vellmora::platform::terminal {

// The video buffer's rows down to the cursor's, as UTF-8 text without colours and trailing blanks,
// each row ending in a line end. A blank row of the cursor adds nothing, so that whatever the
// shell writes next stands on it, where DOS would have written it.
std::string LastScreenText();

// Writes LastScreenText to standard output.
void PrintLastScreen();

}  // namespace vellmora::platform::terminal
