// Arbitrary disks given to the volume reader: whatever it finds lies inside the disk, every layout
// it accepts keeps the rules a FAT engine relies on before it reads a sector, and DOSBox is given
// only what it can mount.
//
// The input: a choice byte (bits 0-2 the partition, bit 3 an offset), the disk's size in sectors
// (4 bytes), the offset (4 bytes), then the disk's sectors, repeated to fill the size, so that a
// partition table's entries and an EBR chain reach sectors that hold the input's bytes.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "platform/image/bytes.h"
#include "platform/image/dosbox_mount.h"
#include "platform/image/volume.h"

namespace {

using namespace vellmora::platform::image;

void Require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "volume: %s\n", what);
    std::abort();
}

void CheckLayout(const FatLayout& l, std::uint64_t volume_size) {
    const std::uint32_t bps = l.bytes_per_sector;
    Require(bps == 512 || bps == 1024 || bps == 2048 || bps == 4096, "a sector size DOS knows");
    Require(
        l.sectors_per_cluster != 0 && (l.sectors_per_cluster & (l.sectors_per_cluster - 1)) == 0,
        "a power of two sectors per cluster");
    Require(l.ClusterBytes() <= 32768, "clusters of at most 32 KiB");
    Require(l.reserved_sectors >= 1 && l.fat_count >= 1, "a boot sector and a FAT");
    Require(std::uint64_t{l.total_sectors} * bps <= volume_size, "the volume inside its place");
    Require(std::uint64_t{l.reserved_sectors} + std::uint64_t{l.fat_count} * l.sectors_per_fat +
                    l.root_dir_sectors ==
                l.first_data_sector,
            "the data after the FATs and the root");
    Require(l.first_data_sector < l.total_sectors, "room for data");
    Require(l.cluster_count >= 1 && std::uint64_t{l.cluster_count} * l.sectors_per_cluster <=
                                        l.total_sectors - l.first_data_sector,
            "the clusters inside the volume");
    const FatKind kind = l.cluster_count < 4085    ? FatKind::Fat12
                         : l.cluster_count < 65525 ? FatKind::Fat16
                                                   : FatKind::Fat32;
    Require(l.kind == kind, "the kind by the cluster count");
    const std::uint64_t entries = std::uint64_t{l.cluster_count} + 2;
    const std::uint64_t entry_bits = kind == FatKind::Fat12 ? 12 : kind == FatKind::Fat16 ? 16 : 32;
    Require(std::uint64_t{l.sectors_per_fat} * bps * 8 >= entries * entry_bits,
            "every cluster's entry inside each FAT");
    if (kind == FatKind::Fat32) {
        Require(l.root_entries == 0 && l.root_dir_sectors == 0, "no fixed root on FAT32");
        Require(l.root_cluster >= 2 && l.root_cluster <= l.cluster_count + 1,
                "the root's cluster a valid one");
        Require(l.fsinfo_sector < l.reserved_sectors, "FSInfo among the reserved sectors");
    } else {
        Require(l.root_entries != 0 && l.root_cluster == 0, "a fixed root on FAT12/16");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kHeader = 9;
    if (size < kHeader) return 0;
    const std::span<const std::uint8_t> input(data, size);
    VolumeChoice choice{.partition = input[0] & 0x07,
                        .offset = Le32(input, 5),
                        .has_offset = (input[0] & 0x08) != 0};
    const std::uint64_t disk_size = std::uint64_t{Le32(input, 1)} * 512;
    const std::span<const std::uint8_t> sectors = input.subspan(kHeader);

    const ReadDisk read = [&](std::uint64_t offset, std::span<std::uint8_t> dest) -> std::string {
        if (offset > disk_size || dest.size() > disk_size - offset) return "past the disk's end";
        for (std::size_t i = 0; i < dest.size(); ++i)
            dest[i] = sectors.empty() ? 0 : sectors[(offset + i) % sectors.size()];
        return {};
    };

    // What completion offers after --partition is what a run then takes.
    for (const int number : FatPartitions(read, disk_size)) {
        VolumePlace listed;
        Require(FindVolume(read, disk_size, {.partition = number}, listed).empty() &&
                    listed.partition == number,
                "a FAT partition listed that a run cannot take");
    }

    VolumePlace place;
    if (!FindVolume(read, disk_size, choice, place).empty()) return 0;
    Require(place.offset <= disk_size && place.size <= disk_size - place.offset,
            "the volume inside the disk");
    Require(place.size >= 512, "room for a boot sector");
    if (choice.partition != 0 && !choice.has_offset)
        Require(place.partition == choice.partition, "the partition asked for");

    std::array<std::uint8_t, 512> boot{};
    Require(read(place.offset, boot).empty(), "the boot sector readable");
    FatLayout layout;
    if (!ReadBootSector(boot, place.size, layout).empty()) return 0;
    CheckLayout(layout, place.size);
    DosboxMount mount;
    if (MountForDosbox(read, disk_size, DiskFormat::Raw, place, layout, mount).empty()) {
        Require(layout.kind != FatKind::Fat32, "DOSBox given a FAT32 volume");
        Require(mount.drive == 'A' ? place.offset == 0 : place.offset != 0,
                "a floppy unpartitioned, a hard disk's volume in a partition");
    }
    return 0;
}
