#pragma once

// What the command line asks for: the mode, and the kind of restart.

namespace vellmora::app {

// Argument 2, then argument 1, is "/C" or "/c".
bool ColdRestartRequested();

// Direct mode: argument 1 is a base name (not empty, and neither "/C" nor "/c").
bool DirectModeRequested();

}  // namespace vellmora::app
