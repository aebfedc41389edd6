#pragma once

// VELLMORA_RESTART on this host: a shell command line that takes the program's place after an
// installation, with "warm" or "cold" added behind it as its one argument.

#include <string>
#include <string_view>
#include <vector>

#include "platform/dosfile.h"

namespace vellmora::app {

// Why command cannot serve as the restart, or empty when it can. Checked at the start, so that a
// restart that cannot run never follows a drive already changed: the value's own form
// (platform::RestartCommandProblem), the shell's reading of it (sh -n), and its first command
// word, which must name something that can run (an executable file, a name on PATH, or a shell
// builtin). When that word is vellmora-dosbox, the command line itself runs once with "--check"
// in place of the restart's argument and the drive's variables (platform::RestartDriveVariables)
// set, and must end with status 0; what it says reaches standard error as it is.
std::string RestartCommandProblem(std::string_view command,
                                  const std::vector<platform::EnvironmentSetting>& drive);

// Runs command through the shell in the program's place, with kind ("warm" or "cold") as its
// argument, handed over as "$1" and never read by the shell as code, and also as
// VELLMORA_RESTART_KIND. The drive's variables are set, also when the program found the drive
// itself, so that a restart that starts an emulator on it never has to guess. Returns only when
// the shell cannot be started: 127.
int RunRestartCommand(std::string_view command, std::string_view kind,
                      std::vector<platform::EnvironmentSetting> drive);

}  // namespace vellmora::app
