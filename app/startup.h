#pragma once

// The command line's choices and the program's final step.

namespace vellmora::app {

// Argument 2, then argument 1, is "/C" or "/c".
bool ColdRestartRequested();

// Direct mode: argument 1 is a base name (not empty, and neither "/C" nor "/c").
bool DirectModeRequested();

// Restarts the machine when the installation found something, otherwise writes "Configuration
// files not found." at the cursor and ends with exit code 1.
[[noreturn]] void CompleteInstallation();

}  // namespace vellmora::app
