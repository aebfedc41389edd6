#pragma once

// The program's own options on the host: --help (also DOS's "/?"), --version, --check [NAME],
// --list, --restore [FOLDER] and --restore --list. No DOS base name starts with two dashes or holds
// a "?", so every other command line keeps the meaning DOS gives it ("-h" is a base name).

#include <functional>
#include <optional>
#include <span>
#include <string>

namespace vellmora::app {

// When the first argument (after the program's name) starts with "--" or is "/?": carries the
// option out, writing to standard output and standard error only, and gives the exit code.
// Otherwise nothing: the run goes on as DOS would start it. start_problem gives the start's own
// checks (the settings, the drive, the restart), which --check reports.
std::optional<int> RunHostOption(std::span<char* const> arguments,
                                 const std::function<std::string()>& start_problem);

// Whether a command line asks for an option that leaves the drive alone (--help, /?, --version,
// --restore --list, --dosbox-mount), which then answers even where the drive cannot be opened.
bool LeavesDriveAlone(std::span<char* const> arguments);

}  // namespace vellmora::app
