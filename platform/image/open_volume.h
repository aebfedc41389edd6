#pragma once

// Private to the platform: the FAT volume of a disk image opened, as a run on it and the restart's
// question about it (how DOSBox mounts it) both need it: the image, where the volume lies in it,
// and how its boot sector lays it out.

#include <memory>
#include <string>

#include "platform/image/disk_image.h"
#include "platform/image/volume.h"

namespace vellmora::platform::image {

struct OpenedVolume {
    std::unique_ptr<DiskImage> disk;
    VolumePlace place;
    FatLayout layout;
};

// The volume of the image at path that choice names; or why there is none, as a line for the user
// that names the image (and, for a volume found that is no FAT volume DOS can use, that volume).
// A journal left beside the image is dealt with as left says.
std::string OpenVolume(const std::string& path, const VolumeChoice& choice, OpenedVolume& opened,
                       LeftJournal left = LeftJournal::RollBack);

// The volume for the user: "partition 2 (at sector 2048)", "the volume at byte 32256", "the
// unpartitioned volume".
std::string Where(const VolumePlace& place);

}  // namespace vellmora::platform::image
