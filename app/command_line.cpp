#include "app/command_line.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/runtime.h"

namespace vellmora::app {
namespace {

bool IsColdSwitch(std::string_view argument) {
    return argument == "/C" || argument == "/c";
}

}  // namespace

bool ColdRestartRequested() {
    return IsColdSwitch(platform::ParamStr(2)) || IsColdSwitch(platform::ParamStr(1));
}

bool DirectModeRequested() {
    const platform::String first = platform::ParamStr(1);
    return !first.empty() && !IsColdSwitch(first);
}

std::string UnknownSwitchWarnings() {
    std::string warnings;
    for (std::uint16_t n = 1; n <= platform::ParamCount(); ++n) {
        const std::string word(platform::ParamStr(n));
        // The first word is a base name unless it looks like a switch; every later one but /C
        // is ignored, a mistyped /C ("C", "-c") and an option put after the name alike.
        if (IsColdSwitch(word) || (n == 1 && !word.starts_with('/'))) continue;
        warnings += "vellmora: warning: " + word + " is no switch of vellmora's (only /C is, for " +
                    "a cold restart): " +
                    (n == 1                   ? "it was taken as a base name\n"
                     : word.starts_with("--") ? "it was ignored (options go before the base name)\n"
                                              : "it was ignored\n");
    }
    return warnings;
}

}  // namespace vellmora::app
