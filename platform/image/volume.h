#pragma once

// Private to the DOS file layer: where a FAT volume lies inside a disk image and how its boot
// sector lays it out. Pure functions over bytes: they read nothing themselves, so that every rule
// is a table test on literal sectors and a fuzz target can feed them anything.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/image_drive.h"

namespace vellmora::platform::image {

// Reads dest.size() bytes of the disk at a byte offset; the reason it could not, or empty.
using ReadDisk = std::function<std::string(std::uint64_t offset, std::span<std::uint8_t> dest)>;

// Which volume of the disk the user asked for: the public type, as the program's front gives it.
using platform::VolumeChoice;

// The volume found: its bytes within the disk, and how the restart names it again.
struct VolumePlace {
    std::uint64_t offset = 0;  // of its boot sector, in bytes
    std::uint64_t size =
        0;              // in bytes, as the partition entry gives it (the disk's rest without one)
    int partition = 0;  // as fdisk numbers it; 0 for an unpartitioned disk or an @@OFFSET
};

// The volume a choice names, or why there is none (a line for the user, naming the image's
// format where it is not a raw disk: qcow2, VMDK, VDI, VHDX, GPT, with the way out).
std::string FindVolume(const ReadDisk& read, std::uint64_t disk_size, const VolumeChoice& choice,
                       VolumePlace& place);

// The numbers of the FAT partitions of a partitioned disk, as fdisk numbers them and in its
// order (the logical ones as far as their chain holds); none for any other disk.
std::vector<int> FatPartitions(const ReadDisk& read, std::uint64_t disk_size);

// The volume as the restart is told it (VELLMORA_IMAGE_VOLUME): its partition's number as fdisk
// numbers it, or @@BYTES, its offset (@@0 for an unpartitioned disk).
std::string VolumeName(const VolumePlace& place);

enum class FatKind : std::uint8_t { Fat12, Fat16, Fat32 };

// A FAT volume's layout, as its BPB gives it and the sizes derived from it. Sector numbers are
// counted from the volume's boot sector.
struct FatLayout {
    FatKind kind = FatKind::Fat12;
    std::uint16_t bytes_per_sector = 0;
    std::uint8_t sectors_per_cluster = 0;
    std::uint16_t reserved_sectors = 0;
    std::uint8_t fat_count = 0;
    std::uint32_t sectors_per_fat = 0;
    std::uint16_t root_entries = 0;  // the fixed root folder of FAT12/16; 0 on FAT32
    std::uint32_t total_sectors = 0;
    std::uint32_t root_dir_sectors = 0;   // the fixed root folder's sectors; 0 on FAT32
    std::uint32_t first_data_sector = 0;  // cluster 2's first sector
    std::uint32_t cluster_count = 0;      // valid clusters are 2 ... cluster_count + 1
    std::uint32_t root_cluster = 0;       // FAT32's root folder chain; 0 on FAT12/16
    std::uint16_t fsinfo_sector = 0;      // FAT32; 0 when there is none
    std::uint16_t fat32_flags = 0;        // FAT32 flags word (bit 7: no mirroring)
    bool dirty = false;                   // the boot sector's own dirty flag

    std::uint32_t ClusterBytes() const {
        return std::uint32_t{bytes_per_sector} * sectors_per_cluster;
    }
    std::uint32_t FatSector(int copy) const {
        return reserved_sectors + static_cast<std::uint32_t>(copy) * sectors_per_fat;
    }
    std::uint32_t RootSector() const { return FatSector(fat_count); }  // FAT12/16
    std::uint32_t ClusterSector(std::uint32_t cluster) const {
        return first_data_sector + (cluster - 2) * sectors_per_cluster;
    }
};

// The boot sector checked by the rules of the FAT layout (sizes, cluster range, the count agreeing
// with the layout, clusters of at most 32 KiB, FAT32 version 0, a volume that fits in
// volume_size); the reason it is no volume DOS can use, or empty with layout filled.
std::string ReadBootSector(std::span<const std::uint8_t> sector, std::uint64_t volume_size,
                           FatLayout& layout);

}  // namespace vellmora::platform::image
