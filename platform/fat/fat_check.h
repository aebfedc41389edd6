#pragma once

// Private to the DOS file layer: whether a FAT volume may be written where a run will touch it.
// Only the root folder and the catalogue's folder are looked at (their entries' chains and their
// own), so that the cost follows the run rather than the size of the volume.

#include <cstdint>
#include <string>

#include "platform/fat/fat_volume.h"

namespace vellmora::platform::fat {

// Why the volume must not be written (a dirty flag, FAT32 mirroring off, a damaged chain, FAT
// copies that differ where the run may write), as one line ending in the way out, fsck.fat; or
// empty. folder is the catalogue's folder (0, the root, too), path its DOS name ("\\GAMES").
std::string CheckBeforeWriting(Volume& volume, std::uint32_t folder, const std::string& path);

}  // namespace vellmora::platform::fat
