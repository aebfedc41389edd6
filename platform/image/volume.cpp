#include "platform/image/volume.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/image/bytes.h"

namespace vellmora::platform::image {
namespace {

// Partition tables count in sectors of 512 bytes, whatever the volumes inside use.
constexpr std::uint64_t kSector = 512;
constexpr std::size_t kTableAt = 0x1BE;
constexpr std::size_t kEntrySize = 16;
constexpr int kPrimaryEntries = 4;
constexpr int kFirstLogical = 5;
// Far more logical drives than DOS has letters for: a longer chain is a damaged one.
constexpr std::size_t kMaxLogicals = 128;

using Sector = std::array<std::uint8_t, kSector>;

std::string Format(const char* format, auto... values) {
    char line[200];
    std::snprintf(line, sizeof line, format, values...);
    return line;
}

bool HasSignature(std::span<const std::uint8_t> sector) {
    return sector[510] == 0x55 && sector[511] == 0xAA;
}

bool StartsWith(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view text) {
    return std::equal(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char t, std::uint8_t b) { return static_cast<std::uint8_t>(t) == b; });
}

// Container formats a user may take for a disk image, by their magic numbers: none of them is a
// raw disk, and each converts to one.
struct ForeignFormat {
    const char* name;
    std::size_t at;
    std::string_view magic;
};
constexpr ForeignFormat kForeignFormats[] = {
    {.name = "qcow2", .at = 0, .magic = "QFI\xFB"},
    {.name = "VMDK", .at = 0, .magic = "KDMV"},
    {.name = "VMDK", .at = 0, .magic = "# Disk DescriptorFile"},
    {.name = "VDI", .at = 64, .magic = "\x7F\x10\xDA\xBE"},
    {.name = "VHDX", .at = 0, .magic = "vhdxfile"},
};

struct Entry {
    std::uint8_t boot_flag;
    std::uint8_t type;
    std::uint64_t start;  // in sectors, from whatever the table counts from
    std::uint64_t count;

    bool Used() const { return type != 0 && count != 0; }
    std::uint64_t End() const { return start + count; }
};

Entry EntryAt(std::span<const std::uint8_t> sector, int index) {
    const std::size_t at = kTableAt + static_cast<std::size_t>(index) * kEntrySize;
    return {.boot_flag = sector[at],
            .type = sector[at + 4],
            .start = Le32(sector, at + 8),
            .count = Le32(sector, at + 12)};
}

bool IsFatType(std::uint8_t type) {
    switch (type & ~0x10) {  // the hidden forms add 10h
        case 0x01:
        case 0x04:
        case 0x06:
        case 0x0B:
        case 0x0C:
        case 0x0E:
            return true;
        default:
            return false;
    }
}

bool IsExtendedType(std::uint8_t type) {
    return type == 0x05 || type == 0x0F || type == 0x85;
}

constexpr std::uint8_t kGptProtective = 0xEE;

// A volume of the table, its sectors counted from the disk's start.
struct Partition {
    int number;  // as fdisk numbers it
    std::uint8_t type;
    std::uint64_t start;
    std::uint64_t count;
};

// The primary entries, or why sector 0 is no partition table: its boot flags are only 00h and
// 80h, and its used entries lie inside the disk after sector 0 without overlapping each other.
std::string ReadPrimaries(const Sector& mbr, std::uint64_t disk_sectors,
                          std::vector<Partition>& primaries) {
    primaries.clear();
    for (int i = 0; i < kPrimaryEntries; ++i) {
        const Entry entry = EntryAt(mbr, i);
        const int number = i + 1;
        if (entry.boot_flag != 0x00 && entry.boot_flag != 0x80)
            return Format("partition %d has the boot flag %02Xh (00h or 80h are possible)", number,
                          entry.boot_flag);
        if (!entry.Used()) continue;
        if (entry.start == 0)
            return Format("partition %d starts at sector 0, on the partition table itself", number);
        if (entry.End() > disk_sectors)
            return Format(
                "partition %d ends at sector %llu, past the image's end at sector %llu (is the "
                "image cut short?)",
                number, static_cast<unsigned long long>(entry.End()),
                static_cast<unsigned long long>(disk_sectors));
        for (const Partition& other : primaries)
            if (entry.start < other.start + other.count && other.start < entry.End())
                return Format("partitions %d and %d overlap", other.number, number);
        primaries.push_back(
            {.number = number, .type = entry.type, .start = entry.start, .count = entry.count});
    }
    return {};
}

// One EBR of an extended partition's chain: its first volume, counted from the EBR itself, joins
// the logicals; next is its first link on, counted from the extended partition's start, or none
// where the chain ends.
std::string ReadChainLink(const Sector& sector, std::uint64_t ebr, const Partition& extended,
                          std::vector<Partition>& logicals, std::optional<std::uint64_t>& next) {
    const std::uint64_t end = extended.start + extended.count;
    next.reset();
    bool found = false;
    for (int i = 0; i < kPrimaryEntries; ++i) {
        const Entry entry = EntryAt(sector, i);
        if (!entry.Used()) continue;
        if (IsExtendedType(entry.type)) {
            if (next) continue;
            next = extended.start + entry.start;
            if (*next >= end)
                return Format(
                    "the extended partition's boot record at sector %llu links to sector "
                    "%llu, outside the extended partition",
                    static_cast<unsigned long long>(ebr), static_cast<unsigned long long>(*next));
        } else if (!found) {
            found = true;
            const int number = kFirstLogical + static_cast<int>(logicals.size());
            const std::uint64_t start = ebr + entry.start;
            if (entry.start == 0 || start + entry.count > end)
                return Format("partition %d lies outside the extended partition", number);
            logicals.push_back(
                {.number = number, .type = entry.type, .start = start, .count = entry.count});
        }
    }
    return {};
}

// The logical volumes of the extended partitions, numbered on from 5 in chain order. An EBR
// without a volume gets no number, as fdisk omits it.
std::string ReadLogicals(const ReadDisk& read, const std::vector<Partition>& primaries,
                         std::vector<Partition>& logicals) {
    logicals.clear();
    for (const Partition& extended : primaries) {
        if (!IsExtendedType(extended.type)) continue;
        std::vector<std::uint64_t> visited;
        for (std::optional<std::uint64_t> ebr = extended.start; ebr;) {
            if (std::find(visited.begin(), visited.end(), *ebr) != visited.end())
                return Format(
                    "the chain of the extended partition's boot records loops back to sector %llu",
                    static_cast<unsigned long long>(*ebr));
            if (visited.size() == kMaxLogicals)
                return Format("the extended partition's chain runs past %zu boot records",
                              kMaxLogicals);
            visited.push_back(*ebr);
            Sector sector;
            if (std::string fault = read(*ebr * kSector, sector); !fault.empty()) return fault;
            if (!HasSignature(sector))
                return Format(
                    "the extended partition's boot record at sector %llu has no 55h AAh signature",
                    static_cast<unsigned long long>(*ebr));
            std::optional<std::uint64_t> next;
            if (std::string fault = ReadChainLink(sector, *ebr, extended, logicals, next);
                !fault.empty())
                return fault;
            ebr = next;
        }
    }
    return {};
}

std::string Numbers(const std::vector<Partition>& partitions) {
    std::string numbers;
    for (const Partition& p : partitions)
        numbers += (numbers.empty() ? "" : ", ") + std::to_string(p.number);
    return numbers;
}

std::string Types(const std::vector<Partition>& partitions) {
    std::string types;
    for (const Partition& p : partitions)
        types += Format("%s%02Xh", types.empty() ? "" : " ", p.type);
    return types;
}

const Partition* Numbered(const std::vector<Partition>& partitions, int number) {
    for (const Partition& p : partitions)
        if (p.number == number) return &p;
    return nullptr;
}

const Partition* FirstFat(const std::vector<Partition>& partitions) {
    for (const Partition& p : partitions)
        if (IsFatType(p.type)) return &p;
    return nullptr;
}

// The partition a choice names on a partitioned disk: the one asked for, or the first FAT
// partition in fdisk's order. The EBR chain is read only when the answer lies there, so that a
// damaged chain does not hide a primary partition.
std::string ChoosePartition(const ReadDisk& read, const std::vector<Partition>& primaries,
                            int asked, Partition& chosen) {
    std::vector<Partition> logicals;
    if (asked >= kFirstLogical || (asked == 0 && FirstFat(primaries) == nullptr)) {
        if (std::string fault = ReadLogicals(read, primaries, logicals); !fault.empty())
            return fault;
    } else if (asked != 0 && Numbered(primaries, asked) == nullptr) {
        // Only to list what there is; a damaged chain then lists no logical partition.
        if (!ReadLogicals(read, primaries, logicals).empty()) logicals.clear();
    }
    std::vector<Partition> all = primaries;
    all.insert(all.end(), logicals.begin(), logicals.end());

    const Partition* found = asked == 0 ? FirstFat(all) : Numbered(all, asked);
    if (found == nullptr && asked == 0)
        return "no FAT partition in its partition table (types found: " + Types(all) + ")";
    if (found == nullptr)
        return Format("there is no partition %d (the image has %s ", asked,
                      all.size() == 1 ? "partition" : "partitions") +
               Numbers(all) + ")";
    if (IsExtendedType(found->type))
        return Format(
            "partition %d is the extended partition, which holds the logical ones: --partition "
            "%d and up",
            asked, kFirstLogical);
    if (!IsFatType(found->type))
        return Format("partition %d is of type %02Xh, no FAT partition", asked, found->type);
    chosen = *found;
    return {};
}

std::string Foreign(const Sector& first) {
    for (const ForeignFormat& format : kForeignFormats)
        if (StartsWith(first, format.at, format.magic))
            return std::string("a ") + format.name +
                   " image, not a raw disk; convert it to one first: qemu-img convert -O raw "
                   "IMAGE dos.img";
    return {};
}

bool HasProtectiveEntry(const Sector& first) {
    for (int i = 0; i < kPrimaryEntries; ++i)
        if (EntryAt(first, i).type == kGptProtective) return true;
    return false;
}

bool HasGptHeader(const ReadDisk& read, std::uint64_t disk_size) {
    Sector second;
    return disk_size >= 2 * kSector && read(kSector, second).empty() &&
           StartsWith(second, 0, "EFI PART");
}

// A sector that a formatter meant as a boot sector, however broken its BPB: its fault then says
// more than the partition table's. Some boot loaders' MBRs begin with a jump too, but none holds
// a sector size where a BPB keeps it.
bool LooksLikeBootSector(const Sector& first) {
    const std::uint16_t bytes_per_sector = Le16(first, 11);
    return (first[0] == 0xEB || first[0] == 0xE9) && bytes_per_sector >= 512 &&
           bytes_per_sector <= 4096 && (bytes_per_sector & (bytes_per_sector - 1)) == 0;
}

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

std::string FindVolume(const ReadDisk& read, std::uint64_t disk_size, const VolumeChoice& choice,
                       VolumePlace& place) {
    if (choice.has_offset) {
        if (choice.partition != 0) return "give an offset or a partition, not both";
        if (choice.offset >= disk_size || disk_size - choice.offset < kSector)
            return Format("the offset %llu lies past the image's end (%llu bytes)",
                          static_cast<unsigned long long>(choice.offset),
                          static_cast<unsigned long long>(disk_size));
        place = {.offset = choice.offset, .size = disk_size - choice.offset, .partition = 0};
        return {};
    }
    if (disk_size < kSector) return "too small to hold a FAT volume";
    Sector first;
    if (std::string fault = read(0, first); !fault.empty()) return fault;
    if (std::string foreign = Foreign(first); !foreign.empty()) return foreign;
    if (!HasSignature(first)) return "holds neither a partition table nor a FAT volume";

    std::vector<Partition> primaries;
    const std::string table_fault = ReadPrimaries(first, disk_size / kSector, primaries);
    const bool partitioned = table_fault.empty() && !primaries.empty();
    FatLayout layout;
    const std::string boot_fault = ReadBootSector(first, disk_size, layout);
    if (!partitioned && boot_fault.empty()) {
        if (choice.partition != 0)
            return Format("an unpartitioned FAT volume, which has no partition %d",
                          choice.partition);
        place = {.offset = 0, .size = disk_size, .partition = 0};
        return {};
    }
    if (HasProtectiveEntry(first) || (!partitioned && HasGptHeader(read, disk_size)))
        return "a GPT disk, which DOS cannot boot; repartition it with a DOS (MBR) partition table";
    if (partitioned) {
        Partition chosen{};
        if (std::string fault = ChoosePartition(read, primaries, choice.partition, chosen);
            !fault.empty())
            return fault;
        place = {.offset = chosen.start * kSector,
                 .size = chosen.count * kSector,
                 .partition = chosen.number};
        return {};
    }
    if (LooksLikeBootSector(first)) return boot_fault;
    if (!table_fault.empty()) return "its partition table is damaged: " + table_fault;
    return "holds neither a partition table nor a FAT volume";
}

std::vector<int> FatPartitions(const ReadDisk& read, std::uint64_t disk_size) {
    Sector first;
    std::vector<Partition> primaries;
    if (disk_size < kSector || !read(0, first).empty() || !Foreign(first).empty() ||
        !HasSignature(first) || HasProtectiveEntry(first) ||
        !ReadPrimaries(first, disk_size / kSector, primaries).empty())
        return {};
    std::vector<Partition> logicals;
    if (!ReadLogicals(read, primaries, logicals).empty()) logicals.clear();
    std::vector<int> numbers;
    for (const std::vector<Partition>* partitions : {&primaries, &logicals})
        for (const Partition& p : *partitions)
            if (IsFatType(p.type)) numbers.push_back(p.number);
    return numbers;
}

std::string VolumeName(const VolumePlace& place) {
    return place.partition != 0 ? std::to_string(place.partition)
                                : "@@" + std::to_string(place.offset);
}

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
