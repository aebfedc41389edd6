#pragma once

// Private to the platform: how the restart's emulator, DOSBox 0.74, mounts the volume of a disk
// image, or why it cannot. It mounts raw images only, FAT12 and FAT16, and of a partition table
// only the first entry with a nonzero sector count, whatever its type; it reads no table from an
// image of at most 2,880 KiB and takes no larger one without a table. A pure function over bytes,
// as the volume reader is.

#include <string>

#include "platform/image/disk_image.h"
#include "platform/image/volume.h"

namespace vellmora::platform::image {

// IMGMOUNT's drive letter and the options that follow the image's name.
struct DosboxMount {
    char drive = 'C';
    std::string options;  // "-t hdd -fs fat -size 512,63,16,40" or "-t floppy"
};

// The mount of the volume at place, whose boot sector gave layout; or why DOSBox would mount
// another volume or none (a line for the user).
std::string MountForDosbox(const ReadDisk& read, std::uint64_t disk_size, DiskFormat format,
                           const VolumePlace& place, const FatLayout& layout, DosboxMount& mount);

}  // namespace vellmora::platform::image
