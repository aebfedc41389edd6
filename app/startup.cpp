/*
 * Reads the run's mode and kind of restart from the first two command-line parameters, and ends
 * the run by a restart or with exit code 1.
 */
#include "app/startup.h"

#include <string_view>

#include "app/install.h"
#include "app/state.h"
#include "platform/runtime.h"
#include "platform/screen.h"

namespace vellmora::app {
namespace {

bool IsColdSwitch(std::string_view argument) {
    return argument == "/C" || argument == "/c";
}

}  // namespace

bool ColdRestartRequested() {
    // In direct mode parameter 1 names the configuration, so the switch comes second.
    return IsColdSwitch(platform::ParamStr(2)) || IsColdSwitch(platform::ParamStr(1));
}

bool DirectModeRequested() {
    const platform::String first = platform::ParamStr(1);
    return !first.empty() && !IsColdSwitch(first);
}

void CompleteInstallation() {
    if (State.ConfigFilesFound) {
        if (ColdRestartRequested()) ColdRestart();
        WarmRestart();
    }
    platform::WriteLn("Configuration files not found.");
    platform::Halt(1);
}

}  // namespace vellmora::app
