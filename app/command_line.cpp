#include "app/command_line.h"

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

}  // namespace vellmora::app
