#pragma once

// Powering the emulated machine on: every service back to its start-up state.

#include <cstdint>

#include "platform/runtime.h"

namespace vellmora::platform {

struct MachineConfig {
    std::uint16_t cols = 80;  // at most 255
    std::uint16_t rows = 25;  // at most 255
    std::uint8_t video_mode = 3;
    bool mouse_present = false;
    std::uint32_t heap_limit = kDefaultHeapLimit;
};

// Resets the screen (blank cells in 07h, whole-screen window, cursor at 1,1, normal shape,
// TextAttr 07h, break check on), the keyboard queue and status byte, the mouse (hidden pointer,
// whole-screen confinement, no handler), the heap, the command line and the reset flag.
void PowerOn(const MachineConfig& config);

}  // namespace vellmora::platform
