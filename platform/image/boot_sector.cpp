// The boot sector's rules: the fields a FAT volume's layout is read from, and what DOS and the
// other readers of the volume would refuse or read otherwise.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/image/bytes.h"
#include "platform/image/sector.h"
#include "platform/image/volume.h"

namespace vellmora::platform::image {
namespace {

// The steps of reading a boot sector, each on the layout as the ones before left it.

std::string CheckFrame(std::span<const std::uint8_t> sector) {
    if (sector.size() < kSector) return "no FAT file system: its boot sector is cut short";
    if (!HasSignature(sector))
        return "no FAT file system: its boot sector has no 55h AAh signature";
    if (sector[0] != 0xEB && sector[0] != 0xE9)
        return "no FAT file system: its boot sector does not begin with a jump";
    return {};
}

// The BPB's fields as the boot sector stores them, before anything is derived from them.
struct StoredBpb {
    FatLayout layout;
    std::uint8_t media;
    bool fat32_layout;
};

StoredBpb ReadStoredBpb(std::span<const std::uint8_t> sector) {
    StoredBpb bpb{};
    FatLayout& l = bpb.layout;
    l.bytes_per_sector = Le16(sector, 11);
    l.sectors_per_cluster = sector[13];
    l.reserved_sectors = Le16(sector, 14);
    l.fat_count = sector[16];
    l.root_entries = Le16(sector, 17);
    const std::uint16_t total16 = Le16(sector, 19);
    bpb.media = sector[21];
    const std::uint16_t fat_sectors16 = Le16(sector, 22);
    l.total_sectors = total16 != 0 ? total16 : Le32(sector, 32);
    // The readers of the kernel and fsck.fat take the layout as FAT32's when this field is 0.
    bpb.fat32_layout = fat_sectors16 == 0;
    l.sectors_per_fat = bpb.fat32_layout ? Le32(sector, 36) : fat_sectors16;
    return bpb;
}

std::string CheckStoredBpb(const StoredBpb& bpb) {
    const FatLayout& l = bpb.layout;
    const unsigned bps = l.bytes_per_sector;
    const unsigned spc = l.sectors_per_cluster;
    if (bps < 512 || bps > 4096 || (bps & (bps - 1)) != 0)
        return Format(
            "no FAT file system: %u bytes per sector (512, 1024, 2048 or 4096 are "
            "possible)",
            bps);
    if (spc == 0 || (spc & (spc - 1)) != 0)
        return Format("no FAT file system: %u sectors per cluster (a power of two up to 128)", spc);
    if (l.ClusterBytes() > 32768)
        return Format("clusters of %u KiB, which DOS cannot use (32 KiB at most)",
                      l.ClusterBytes() / 1024);
    if (l.reserved_sectors == 0) return "no FAT file system: no reserved sectors";
    if (l.fat_count == 0) return "no FAT file system: no FAT";
    if (bpb.media != 0xF0 && bpb.media < 0xF8)
        return Format("no FAT file system: the media byte %02Xh (F0h or F8h to FFh)", bpb.media);
    if (l.total_sectors == 0) return "no FAT file system: a size of 0 sectors";
    if (l.sectors_per_fat == 0) return "no FAT file system: FATs of 0 sectors";
    if (bpb.fat32_layout && l.root_entries != 0)
        return Format("laid out as FAT32, yet with a fixed root folder of %u entries",
                      unsigned{l.root_entries});
    if (!bpb.fat32_layout && l.root_entries == 0)
        return "laid out as FAT12 or FAT16 without a root folder";
    return {};
}

// Where the data area starts and how many clusters it holds.
std::string PlaceData(FatLayout& l) {
    const unsigned bps = l.bytes_per_sector;
    l.root_dir_sectors = (std::uint32_t{l.root_entries} * 32 + bps - 1) / bps;
    const std::uint64_t first_data = std::uint64_t{l.reserved_sectors} +
                                     std::uint64_t{l.fat_count} * l.sectors_per_fat +
                                     l.root_dir_sectors;
    if (first_data >= l.total_sectors)
        return Format(
            "its FATs and root folder (%llu sectors) leave no room for data in its %u "
            "sectors",
            static_cast<unsigned long long>(first_data), unsigned{l.total_sectors});
    l.first_data_sector = static_cast<std::uint32_t>(first_data);
    l.cluster_count = (l.total_sectors - l.first_data_sector) / l.sectors_per_cluster;
    if (l.cluster_count == 0) return "no room for a single cluster";
    return {};
}

// The cluster count alone decides the kind; a layout of the other kind would be read as
// different file systems by different readers.
std::string DecideKind(FatLayout& l, bool fat32_layout) {
    l.kind = l.cluster_count < 4085    ? FatKind::Fat12
             : l.cluster_count < 65525 ? FatKind::Fat16
                                       : FatKind::Fat32;
    static constexpr const char* kNames[] = {"FAT12", "FAT16", "FAT32"};
    const char* kind_name = kNames[static_cast<int>(l.kind)];
    if ((l.kind == FatKind::Fat32) != fat32_layout)
        return Format(
            "%u clusters make it %s, but its boot sector is laid out as %s; readers "
            "would disagree on it",
            unsigned{l.cluster_count}, kind_name, fat32_layout ? "FAT32's" : "FAT16's");

    const std::uint64_t entries = std::uint64_t{l.cluster_count} + 2;
    const std::uint64_t fat_bytes = l.kind == FatKind::Fat12   ? (entries * 3 + 1) / 2
                                    : l.kind == FatKind::Fat16 ? entries * 2
                                                               : entries * 4;
    if (std::uint64_t{l.sectors_per_fat} * l.bytes_per_sector < fat_bytes)
        return Format("its FATs of %u sectors cannot hold the %s entries of its %u clusters",
                      unsigned{l.sectors_per_fat}, kind_name, unsigned{l.cluster_count});
    return {};
}

std::string ReadFat32Fields(std::span<const std::uint8_t> sector, FatLayout& l) {
    l.fat32_flags = Le16(sector, 40);
    const std::uint16_t version = Le16(sector, 42);
    if (version != 0)
        return Format("FAT32 version %u.%u, which DOS cannot read (only 0.0)",
                      unsigned{version} >> 8, unsigned{version} & 0xFF);
    l.root_cluster = Le32(sector, 44);
    if (l.root_cluster < 2 || l.root_cluster > l.cluster_count + 1)
        return Format("its root folder starts at cluster %u, outside its clusters 2 to %u",
                      unsigned{l.root_cluster}, unsigned{l.cluster_count + 1});
    // An FSInfo sector outside the reserved ones would lie on a FAT: there is none then.
    const std::uint16_t fsinfo = Le16(sector, 48);
    l.fsinfo_sector = fsinfo < l.reserved_sectors ? fsinfo : 0;
    return {};
}

// Older boot sectors keep boot code where the extended BPB would be: the dirty flag is there
// only with the extended boot signature.
bool IsMarkedDirty(std::span<const std::uint8_t> sector, FatKind kind) {
    const std::size_t dirty_at = kind == FatKind::Fat32 ? 65 : 37;
    const std::size_t signature_at = dirty_at + 1;
    return (sector[signature_at] == 0x29 || sector[signature_at] == 0x28) &&
           (sector[dirty_at] & 0x01) != 0;
}

}  // namespace

std::string ReadBootSector(std::span<const std::uint8_t> sector, std::uint64_t volume_size,
                           FatLayout& layout) {
    if (std::string fault = CheckFrame(sector); !fault.empty()) return fault;
    StoredBpb bpb = ReadStoredBpb(sector);
    FatLayout& l = bpb.layout;
    if (std::string fault = CheckStoredBpb(bpb); !fault.empty()) return fault;
    if (std::string fault = PlaceData(l); !fault.empty()) return fault;
    if (std::string fault = DecideKind(l, bpb.fat32_layout); !fault.empty()) return fault;
    if (l.kind == FatKind::Fat32)
        if (std::string fault = ReadFat32Fields(sector, l); !fault.empty()) return fault;
    l.dirty = IsMarkedDirty(sector, l.kind);

    const std::uint64_t bytes = std::uint64_t{l.total_sectors} * l.bytes_per_sector;
    if (bytes > volume_size)
        return Format(
            "%llu bytes long by its boot sector, but only %llu of them lie in the image "
            "(is the image cut short?)",
            static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(volume_size));
    layout = l;
    return {};
}

}  // namespace vellmora::platform::image
