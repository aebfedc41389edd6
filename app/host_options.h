#pragma once

// The program's own options on the host: --help, --version and --restore [FOLDER]. No DOS base
// name starts with two dashes, so every other command line keeps the meaning DOS gives it.

#include <optional>
#include <span>

namespace vellmora::app {

// When the first argument (after the program's name) starts with "--": carries the option out,
// writing to standard output and standard error only, and gives the exit code. Otherwise nothing:
// the run goes on as DOS would start it.
std::optional<int> RunHostOption(std::span<char* const> arguments);

}  // namespace vellmora::app
