#pragma once

// Private to the DOS file layer: a DOS name looked up on a FAT volume as DOS looks it up.

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/fat/fat_folder.h"

namespace vellmora::platform::fat {

struct FatName {
    // 0 when it exists; kFileNotFound when its folder exists and it does not; kPathNotFound when
    // a folder on the way is missing or is a file, a component is no valid name, or ".." leaves
    // the root; a read error as it came.
    DosError missing = 0;
    bool root = false;         // the name is the root folder itself
    std::uint32_t folder = 0;  // the folder that holds (or would hold) it
    ShortName name{};          // its entry's name
    std::optional<FoundEntry> found;
};

// The first 79 characters up to a NUL, a drive letter and colon in front skipped, "\" and "/"
// between folders; a leading separator starts at the root, anything else at current.
FatName LookUpFat(Volume& volume, std::uint32_t current, std::string_view dos_name);

}  // namespace vellmora::platform::fat
