#pragma once

// What a run did to the drive's start-up files, told on standard error once the terminal is back,
// beside the screen's own texts: the files looked for and where, when none was found; what was
// installed from where and the restart asked for, with the next step when no restart command takes
// it; and after Ctrl-Break or the run-time error exit, which start-up files were replaced (as a
// rule none).

#include <string>

#include "platform/runtime.h"

namespace vellmora::app {

// The lines, each "vellmora: ..." and a line end; empty when the run touched no configuration.
// restart_command is VELLMORA_RESTART's value, empty without it.
std::string InstallReport(const platform::Outcome& outcome, const std::string& restart_command);

}  // namespace vellmora::app
