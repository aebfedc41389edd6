#pragma once

// Runs the whole program in-process on the headless machine, with a command tail, as a fresh
// process would start it: the program's state, the pick list's and the memo's settings and the
// key tables at their initial values.

#include <optional>
#include <string_view>

#include "app/program.h"
#include "platform/headless/headless.h"
#include "platform/runtime.h"
#include "tests/support/program_state.h"

namespace vellmora::testing {

inline platform::Outcome RunProgram(std::string_view command_tail) {
    ResetProgramState();
    platform::SetCommandLine(command_tail);
    return platform::Run(app::ProgramEntry);
}

// Empty when the scripted input ran out while the program waited: the screen then stands as it
// was at that wait, for the test to look at.
inline std::optional<platform::Outcome> RunProgramWhileInputLasts(std::string_view command_tail) {
    try {
        return RunProgram(command_tail);
    } catch (const platform::headless::InputExhausted&) {
        return std::nullopt;
    }
}

}  // namespace vellmora::testing
