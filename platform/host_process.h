#pragma once

// Private to the platform: the host's programs, run beside this one or in its place, and what the
// run of one needs to know of the host (the files that can run, the home folders).

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dosfile.h"

namespace vellmora::platform::host {

// This process's environment without the names in cleared, with settings added.
std::vector<std::string> EnvironmentWith(const std::vector<EnvironmentSetting>& settings,
                                         std::span<const std::string_view> cleared);

// Runs the program at path with arguments (its own name first) in environment and waits for its
// end; its exit status, 128 + n after signal n, or -1 when it could not start. Its standard
// error is captured into errors when that is given, else it goes where this program's goes.
// The program gets the signals as this one found them (this one ignores SIGXFSZ).
int RunProgram(const std::string& path, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment, std::string* errors);

// Puts the program at path in this one's place, as RunProgram would run it. Returns only when
// it cannot start, with the host's reason.
std::string ReplaceProgram(const std::string& path, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment);

// Why the file at path cannot be run as a program ("No such file or directory", "is no file that
// can be run"); empty when it is a regular file that may be executed.
std::string ProgramFileProblem(const std::string& path);

// The home folder of user, or of this process's user when user is empty (HOME, as the shell
// takes it); nothing when there is no such user.
std::optional<std::string> HomeFolder(const std::string& user);

}  // namespace vellmora::platform::host
