#pragma once

// VELLMORA_RESTART on this host: a shell command line that takes the program's place after an
// installation, checked at the start so that a restart that cannot run never follows a drive
// already changed.

#include <string>
#include <string_view>
#include <vector>

#include "platform/dosfile.h"

namespace vellmora::platform {

struct RestartCheck {
    std::string problem;                // why the value cannot serve; empty when it can
    std::vector<std::string> warnings;  // what could not be checked, for standard error
};

// Checks what will run. The value is read as the shell reads it (platform/shell_line.h): it must
// be complete and readable, and end so that "warm" or "cold" added behind it is its last
// command's argument, or in a compound command, which takes none. Every simple command must name
// something that can run: an executable file, a command on the PATH it runs with, a shell builtin
// or a function of the value; behind a wrapper (env, nohup, command, exec, nice, timeout, sudo)
// the command it starts, sudo's on its own secure path. The platform decides all that itself,
// with no shell started, but for vellmora-dosbox: when the value names it, the whole value runs
// once with "--check" as its argument and the drive's variables set, and must end with status 0,
// what it says passing through to standard error.
RestartCheck CheckRestartCommand(std::string_view command,
                                 const std::vector<EnvironmentSetting>& drive);

// Runs command through the shell in the program's place, with kind ("warm" or "cold") as "$1",
// added behind it when it ends in a simple command, never read by the shell as code, and as
// VELLMORA_RESTART_KIND. Only the drive's variables of the restart's are set (also when the
// program found the drive itself, so that a restart that starts an emulator on it never has to
// guess). Returns only when the shell cannot be started: 127.
int RunRestartCommand(std::string_view command, std::string_view kind,
                      std::vector<EnvironmentSetting> drive);

}  // namespace vellmora::platform
