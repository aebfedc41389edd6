#pragma once

// What a terminal smaller than the machine's screen shows in its place: the screen cut to fit
// would look like the program's and answer keys wrongly, so the terminal says what it lacks and
// the machine waits until it fits again.

#include <cstdint>

#include "platform/terminal/renderer.h"

namespace vellmora::platform::terminal {

// A frame of term_cols x term_rows cells holding, centred, "The terminal is 60x20; Vellmora needs
// 80x25." (on two lines where one is too narrow, cut where even those are), and no cursor.
Frame TooSmallFrame(std::uint16_t term_cols, std::uint16_t term_rows, std::uint16_t screen_cols,
                    std::uint16_t screen_rows);

}  // namespace vellmora::platform::terminal
