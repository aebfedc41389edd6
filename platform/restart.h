#pragma once

// The machine's restart as the BIOS makes it: the reset flag (0040:0072) that tells a warm one from
// a cold one, and the jump to the processor's reset entry (FFFF:0000). (What runs in the machine's
// place on this host is platform/restart_command.h.)

#include <cstdint>

namespace vellmora::platform {

inline constexpr std::uint16_t kWarmBootFlag = 0x1234;

std::uint16_t& ResetFlag();

// Restarts the machine: warm when the reset flag is 1234h, cold otherwise. On this host the run
// ends (Outcome::Kind::Restart) and main runs VELLMORA_RESTART or names the restart on stderr.
[[noreturn]] void JumpToResetVector();

}  // namespace vellmora::platform
