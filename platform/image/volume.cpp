#include "platform/image/volume.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/image/bytes.h"
#include "platform/image/sector.h"

namespace vellmora::platform::image {
namespace {

constexpr std::size_t kTableAt = 0x1BE;
constexpr std::size_t kEntrySize = 16;
constexpr int kPrimaryEntries = 4;
constexpr int kFirstLogical = 5;
// Far more logical drives than DOS has letters for: a longer chain is a damaged one.
constexpr std::size_t kMaxLogicals = 128;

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

}  // namespace vellmora::platform::image
