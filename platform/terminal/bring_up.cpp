/*
 * Derives the machine's configuration from a terminal's size and abilities, and starts the machine
 * on that terminal.
 */
#include "platform/terminal/bring_up.h"

#include <algorithm>

#include "platform/backend.h"

namespace vellmora::platform::terminal {
namespace {

// Mouse events carry 1-based cells in eight bits, so a column or row past 255 could not be
// reported.
constexpr std::uint16_t kMaxSide = 255;

}  // namespace

MachineConfig ConfigFor(const Terminal& terminal) {
    const TerminalSize size = terminal.Size();
    MachineConfig config;
    config.cols = std::min(size.cols, kMaxSide);
    config.rows = std::min(size.rows, kMaxSide);
    config.video_mode = terminal.Abilities().colours ? 3 : 7;
    config.mouse_present = terminal.Abilities().sgr_mouse;
    return config;
}

void BringUp(Terminal& terminal, const MachineConfig& config) {
    PowerOn(config);
    SetBackend(&terminal);
    terminal.TakeOver();
}

}  // namespace vellmora::platform::terminal
