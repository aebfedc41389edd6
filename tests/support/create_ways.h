#pragma once

// The two ways a DosFile creates a file, for the tests of what holds for both.

#include <string_view>

#include "platform/dosfile.h"

namespace vellmora::testing {

using CreateWay = platform::DosError (platform::DosFile::*)(std::string_view);
inline constexpr CreateWay kCreateWays[] = {&platform::DosFile::Create,
                                            &platform::DosFile::CreateThroughTemp};

}  // namespace vellmora::testing
