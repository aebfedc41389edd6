#pragma once

// The program's own options on the host: --help (also DOS's "/?"), --version and --restore
// [FOLDER]. No DOS base name starts with two dashes or holds a "?", so every other command line
// keeps the meaning DOS gives it ("-h" is a base name).

#include <optional>
#include <span>

namespace vellmora::app {

// When the first argument (after the program's name) starts with "--" or is "/?": carries the
// option out, writing to standard output and standard error only, and gives the exit code.
// Otherwise nothing: the run goes on as DOS would start it.
std::optional<int> RunHostOption(std::span<char* const> arguments);

}  // namespace vellmora::app
