#pragma once

// The BIOS reset flag (0040:0072) and the jump to the processor's reset entry (FFFF:0000).

#include <cstdint>
#include <string>
#include <string_view>

namespace vellmora::platform {

inline constexpr std::uint16_t kWarmBootFlag = 0x1234;

std::uint16_t& ResetFlag();

// Restarts the machine: warm when the reset flag is 1234h, cold otherwise. On this host the run
// ends (Outcome::Kind::Restart) and main runs VELLMORA_RESTART or names the restart on stderr.
[[noreturn]] void JumpToResetVector();

// Why a VELLMORA_RESTART value cannot serve, or empty when it can. The value is a shell command
// line that receives one argument, "warm" or "cold", added behind it: so it must not end its
// command before the argument (a last ";", "&" or "|", a line end), hide the argument in a comment
// ("#"), join it to its own last word (a last "\"), take it for a file name (a last redirection:
// ">", "<", "2>", ">&"), leave a quote open, or be blank.
std::string RestartCommandProblem(std::string_view command);

}  // namespace vellmora::platform
