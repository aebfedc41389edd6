#pragma once

// What the command line asks for: the mode, and the kind of restart.

#include <string>

namespace vellmora::app {

// Argument 2, then argument 1, is "/C" or "/c".
bool ColdRestartRequested();

// Direct mode: argument 1 is a base name (not empty, and neither "/C" nor "/c").
bool DirectModeRequested();

// A line for standard error for each word that looks like a switch but is none ("/X" for a
// mistyped "/C"), which DOS's rules take as a base name when it comes first and otherwise ignore,
// so that such a run does not restart warm without a word. Empty when there is none.
std::string UnknownSwitchWarnings();

}  // namespace vellmora::app
