#pragma once

// Runs the whole program in-process on the headless machine, with a command tail.

#include <string_view>

#include "app/program.h"
#include "platform/runtime.h"

namespace vellmora::testing {

inline platform::Outcome RunProgram(std::string_view command_tail) {
    platform::SetCommandLine(command_tail);
    return platform::Run(app::RunVellmora);
}

}  // namespace vellmora::testing
