#include "platform/terminal/bring_up.h"

#include <algorithm>
#include <cstdlib>

#include "platform/backend.h"

namespace vellmora::platform::terminal {
namespace {

constexpr std::uint16_t kMaxSide = 255;

bool NoColorAsked() {
    const char* value = std::getenv("NO_COLOR");
    return value != nullptr && *value != '\0';
}

}  // namespace

MachineConfig ConfigFor(const Terminal& terminal) {
    const TerminalSize size = terminal.Size();
    MachineConfig config;
    config.cols = std::min(size.cols, kMaxSide);
    config.rows = std::min(size.rows, kMaxSide);
    config.video_mode = !NoColorAsked() && Terminal::HasColours() ? 3 : 7;
    config.mouse_present = Terminal::TakesSgrMouse();
    return config;
}

void StartMachineOn(Terminal& terminal, const MachineConfig& config) {
    StartMachine(config);
    SetBackend(&terminal);
    terminal.Start(config.video_mode == 7 ? Palette::Mono : Palette::Colour);
}

}  // namespace vellmora::platform::terminal
