#include "platform/image/dosbox_mount.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/image/bytes.h"

namespace vellmora::platform::image {
namespace {

constexpr std::uint64_t kKiB = 1024;
// Below this, IMGMOUNT -t hdd reads no partition table; above it, it needs one.
constexpr std::uint64_t kLargestFloppy = 2880 * kKiB;
// The floppy images IMGMOUNT -t floppy knows by their size.
constexpr std::uint64_t kFloppySizes[] = {160 * kKiB, 180 * kKiB,  320 * kKiB,  360 * kKiB,
                                          720 * kKiB, 1200 * kKiB, 1440 * kKiB, 2880 * kKiB};
// The geometry IMGMOUNT is given when the volume's boot sector names none.
constexpr std::uint16_t kSectorsPerTrack = 63;
constexpr std::uint16_t kHeads = 16;

std::string Kib(std::uint64_t bytes) {
    return std::to_string(bytes / kKiB) + " KiB";
}

// DOSBox takes an image without a partition table as a floppy, and only at a floppy's size.
std::string FloppyMount(std::uint64_t disk_size, DosboxMount& mount) {
    if (disk_size > kLargestFloppy)
        return "DOSBox cannot mount a volume without a partition table larger than a floppy "
               "(" +
               Kib(kLargestFloppy) + ")";
    if (std::find(std::begin(kFloppySizes), std::end(kFloppySizes), disk_size) ==
        std::end(kFloppySizes))
        return "DOSBox cannot mount a volume without a partition table of " +
               std::to_string(disk_size) + " bytes, which is no floppy's size";
    mount = {.drive = 'A', .options = "-t floppy"};
    return {};
}

// DOSBox mounts the first entry of the table with a size, whatever its type: the volume must be
// that one.
std::string CheckFirstPartition(const ReadDisk& read, const VolumePlace& place) {
    std::array<std::uint8_t, 512> table;
    if (std::string fault = read(0, table); !fault.empty()) return fault;
    int first = 0;  // as fdisk numbers it
    std::uint64_t first_offset = 0;
    for (int entry = 0; entry < 4 && first == 0; ++entry) {
        const std::size_t at = 0x1BE + 16 * static_cast<std::size_t>(entry);
        if (Le32(table, at + 12) != 0) {
            first = entry + 1;
            first_offset = std::uint64_t{Le32(table, at + 8)} * 512;
        }
    }
    if (first == 0) return "DOSBox finds no partition in the image's table";
    if (place.partition != 0 && place.partition != first)
        return "DOSBox mounts partition " + std::to_string(first) + ", the table's first, not " +
               "partition " + std::to_string(place.partition);
    if (place.partition == 0 && place.offset != first_offset)
        return "DOSBox mounts partition " + std::to_string(first) + " at byte " +
               std::to_string(first_offset) + ", not the volume at byte " +
               std::to_string(place.offset);
    return {};
}

// The hard disk's geometry as the volume's boot sector gives it.
std::string HardDiskMount(const ReadDisk& read, std::uint64_t disk_size, const VolumePlace& place,
                          DosboxMount& mount) {
    std::array<std::uint8_t, 4> geometry;
    if (std::string fault = read(place.offset + 24, geometry); !fault.empty()) return fault;
    std::uint16_t sectors = Le16(geometry, 0);
    std::uint16_t heads = Le16(geometry, 2);
    if (sectors == 0 || heads == 0) {
        sectors = kSectorsPerTrack;
        heads = kHeads;
    }
    const std::uint64_t cylinders = disk_size / (512 * std::uint64_t{sectors} * heads);
    mount = {.drive = 'C',
             .options = "-t hdd -fs fat -size 512," + std::to_string(sectors) + "," +
                        std::to_string(heads) + "," + std::to_string(cylinders)};
    return {};
}

}  // namespace

std::string MountForDosbox(const ReadDisk& read, std::uint64_t disk_size, DiskFormat format,
                           const VolumePlace& place, const FatLayout& layout, DosboxMount& mount) {
    if (format != DiskFormat::Raw) return "DOSBox mounts raw images only, not a VHD";
    if (layout.kind == FatKind::Fat32) return "DOSBox cannot mount a FAT32 volume";
    if (place.partition == 0 && place.offset == 0) return FloppyMount(disk_size, mount);
    if (disk_size <= kLargestFloppy)
        return "DOSBox reads no partition table from an image of at most " + Kib(kLargestFloppy);
    if (std::string fault = CheckFirstPartition(read, place); !fault.empty()) return fault;
    return HardDiskMount(read, disk_size, place, mount);
}

}  // namespace vellmora::platform::image
