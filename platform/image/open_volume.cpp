/*
 * Opens a disk image, finds the chosen volume and reads its boot sector into a layout, each step
 * needing the one before it.
 */
#include "platform/image/open_volume.h"

#include <array>

namespace vellmora::platform::image {

// The partition number decides before the offset does. A partition at byte 1048576 is given as
// sector 1048576 / 512 = 2048.
std::string Where(const VolumePlace& place) {
    if (place.partition != 0)
        return "partition " + std::to_string(place.partition) + " (at sector " +
               std::to_string(place.offset / 512) + ")";
    if (place.offset != 0) return "the volume at byte " + std::to_string(place.offset);
    return "the unpartitioned volume";
}

std::string OpenVolume(const std::string& path, const VolumeChoice& choice, OpenedVolume& opened,
                       LeftJournal left) {
    std::unique_ptr<DiskImage> disk;
    if (std::string failure = DiskImage::Open(path, disk, left); !failure.empty()) return failure;
    const ReadDisk read = [&disk](std::uint64_t offset, std::span<std::uint8_t> dest) {
        return disk->Read(offset, dest);
    };
    VolumePlace place;
    if (std::string failure = FindVolume(read, disk->DiskSize(), choice, place); !failure.empty())
        return path + ": " + failure;
    std::array<std::uint8_t, 512> boot;
    if (std::string failure = read(place.offset, boot); !failure.empty())
        return path + ": " + failure;
    FatLayout layout;
    if (std::string failure = ReadBootSector(boot, place.size, layout); !failure.empty())
        return path + ": " + Where(place) + ": " + failure;
    // Filled in at the end, so a failure leaves opened untouched and closes the disk with its
    // pointer. The read function refers to the local disk, so it must not be called after this
    // move.
    opened = {.disk = std::move(disk), .place = place, .layout = layout};
    return {};
}

}  // namespace vellmora::platform::image
