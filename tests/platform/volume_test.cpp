// Where a volume lies inside a disk and how its boot sector lays it out, on literal sectors: the
// partition tables, the extended partitions' chains and the boot sectors that users' images hold,
// and those a damaged or foreign image holds instead.

#include "platform/image/volume.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/image/bytes.h"
#include "platform/image/dosbox_mount.h"
#include "platform/image_names.h"

namespace vellmora::platform::image {
namespace {

using Sector = std::array<std::uint8_t, 512>;

// A disk of which only some sectors hold anything; the others read as zeros.
struct Disk {
    // In bytes. It bounds the reads below and is not derived from what sectors holds.
    std::uint64_t size = 0;
    // Keyed by sector number, so a disk of 64 MiB costs a few sectors of memory.
    std::map<std::uint64_t, Sector> sectors;

    // The returned function holds a pointer to this Disk, so the Disk has to outlive it; the tests
    // use it while the disk still stands in its case table or local variable.
    ReadDisk Reader() const {
        return [this](std::uint64_t offset, std::span<std::uint8_t> dest) -> std::string {
            // A read that ends exactly at the disk's end is allowed. A non-empty string reports
            // the failure, and dest is then left untouched.
            if (offset + dest.size() > size) return "read past the end";
            // Each byte looks up its own sector, so a read may start inside a sector or cross into
            // the next: byte 600 is byte 88 of sector 1.
            for (std::size_t i = 0; i < dest.size(); ++i) {
                const auto found = sectors.find((offset + i) / 512);
                dest[i] = found == sectors.end() ? 0 : found->second[(offset + i) % 512];
            }
            return {};
        };
    }
};

// One entry of a partition table; left at its defaults it is an unused one. In the disk's own
// table start counts from the disk's beginning, in an EBR's volume entry from that EBR, and in its
// link from the extended partition's start. The boot flag stands last, so a table can omit it.
struct PartitionEntry {
    std::uint8_t type = 0;
    std::uint32_t start = 0;
    std::uint32_t count = 0;
    std::uint8_t boot_flag = 0x00;
};

// A partition table (an MBR or an EBR) holding the entries in order, with its signature.
Sector Table(const std::vector<PartitionEntry>& entries) {
    Sector sector{};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The table begins at byte 446 and has 16 bytes for an entry. Four fit before the
        // signature: the fourth ends at 446 + 64 = 510, and a fifth would run over the signature
        // and past the sector.
        const std::size_t at = 0x1BE + 16 * i;
        sector[at] = entries[i].boot_flag;
        sector[at + 4] = entries[i].type;
        // Start and length are in sectors. The older cylinder, head and sector fields around the
        // type byte stay 0, so no expected result can rest on them.
        PutLe32(sector, at + 8, entries[i].start);
        PutLe32(sector, at + 12, entries[i].count);
    }
    sector[510] = 0x55;
    sector[511] = 0xAA;
    return sector;
}

// The fields of a boot sector as a formatter writes them; the defaults are a FAT16 volume of
// 32 MiB as mkfs.fat lays it out: 4 reserved sectors, 2 FATs of 64 sectors, 512 root entries
// (32 sectors), so the data starts at sector 4 + 128 + 32 = 164 and holds
// (65536 - 164) / 4 = 16343 clusters.
struct Bpb {
    // EBh begins a short jump, which BootSector completes with two more bytes; a 0 here makes the
    // case without a jump.
    std::uint8_t jump = 0xEB;
    std::uint16_t bytes_per_sector = 512;
    std::uint8_t sectors_per_cluster = 4;
    std::uint16_t reserved = 4;
    std::uint8_t fats = 2;
    std::uint16_t root_entries = 512;
    // 0 sends the reader to total32; a volume below 65536 sectors can give its size here instead,
    // as the floppy does.
    std::uint16_t total16 = 0;
    std::uint8_t media = 0xF8;
    // 0 marks the FAT32 layout: BootSector then writes the FAT32 fields and moves the state byte
    // and the extended signature.
    std::uint16_t fat_sectors16 = 64;
    std::uint16_t sectors_per_track = 63;
    std::uint16_t heads = 16;
    std::uint32_t total32 = 65536;
    // FAT32's fields
    std::uint32_t fat_sectors32 = 0;
    std::uint16_t flags = 0;
    std::uint16_t version = 0;
    std::uint32_t root_cluster = 0;
    std::uint16_t fsinfo = 0;
    // the extended BPB: its signature and the dirty flag's byte
    std::uint8_t extended_signature = 0x29;
    // Bit 0 marks the volume dirty, provided that an extended signature of 28h or 29h vouches for
    // the byte.
    std::uint8_t state = 0;
    // If false, the sector's last two bytes stay 0.
    bool signature = true;
};

// Lays the fields out at their on-disk offsets without checking them, so that impossible values
// reach the reader as they are. Bytes that have no field here stay 0.
Sector BootSector(const Bpb& b) {
    Sector s{};
    s[0] = b.jump;
    s[1] = 0x3C;
    s[2] = 0x90;
    // The name fills its 8 bytes exactly; the literal's closing zero is not copied.
    std::memcpy(&s[3], "MKFS.FAT", 8);
    PutLe16(s, 11, b.bytes_per_sector);
    s[13] = b.sectors_per_cluster;
    PutLe16(s, 14, b.reserved);
    s[16] = b.fats;
    PutLe16(s, 17, b.root_entries);
    PutLe16(s, 19, b.total16);
    s[21] = b.media;
    PutLe16(s, 22, b.fat_sectors16);
    PutLe16(s, 24, b.sectors_per_track);
    PutLe16(s, 26, b.heads);
    PutLe32(s, 32, b.total32);
    // The layout follows from the 16-bit FAT size alone, not from the cluster count, which lets a
    // test build a boot sector whose layout and count contradict each other.
    const bool fat32 = b.fat_sectors16 == 0;
    // Bytes 36 to 39 hold the FAT size here, while FAT12 and FAT16 keep the state at 37 and the
    // extended signature at 38, so the two layouts cannot be written together.
    if (fat32) {
        PutLe32(s, 36, b.fat_sectors32);
        PutLe16(s, 40, b.flags);
        PutLe16(s, 42, b.version);
        PutLe32(s, 44, b.root_cluster);
        PutLe16(s, 48, b.fsinfo);
    }
    s[fat32 ? 65 : 37] = b.state;
    s[fat32 ? 66 : 38] = b.extended_signature;
    if (b.signature) {
        s[510] = 0x55;
        s[511] = 0xAA;
    }
    return s;
}

// A 1.44 MB floppy: 2880 sectors, 1 reserved, 2 FATs of 9, 224 root entries (14 sectors): the data
// starts at 1 + 18 + 14 = 33 and holds 2880 - 33 = 2847 clusters of one sector.
constexpr Bpb kFloppy{.sectors_per_cluster = 1,
                      .reserved = 1,
                      .root_entries = 224,
                      .total16 = 2880,
                      .media = 0xF0,
                      .fat_sectors16 = 9,
                      .total32 = 0};

// FAT32 of 512 MiB: 32 reserved, 2 FATs of 1024 sectors, so the data starts at 2080 and holds
// (1048576 - 2080) / 8 = 130812 clusters, whose 130814 entries take 523256 of the FAT's 524288
// bytes.
constexpr Bpb kFat32{.sectors_per_cluster = 8,
                     .reserved = 32,
                     .root_entries = 0,
                     .fat_sectors16 = 0,
                     .total32 = 1048576,
                     .fat_sectors32 = 1024,
                     .root_cluster = 2,
                     .fsinfo = 1};

// A preset with a change: Changed(kFat32, [](Bpb& b) { b.version = 0x0100; }).
template <typename Change>
Bpb Changed(Bpb bpb, Change change) {
    // The preset comes in by value, so the change reaches this copy and the constant stays as it
    // is for the next case.
    change(bpb);
    return bpb;
}

// 64 bits wide, so that products with it, such as 1024 * kMiB, are computed in 64 bits.
constexpr std::uint64_t kMiB = 1024 * 1024;

// --- Boot sectors -------------------------------------------------------------------------------

TEST(ReadBootSector, GivesTheLayoutOfEachKind) {
    // What the BPB gives by its fields is taken as it stands; the rest is derived.
    struct Case {
        const char* what;
        Bpb bpb;
        FatKind kind;
        std::uint32_t total_sectors, sectors_per_fat, root_dir_sectors, first_data_sector,
            cluster_count;
    } cases[] = {
        {"a 1.44 MB floppy", kFloppy, FatKind::Fat12, 2880, 9, 14, 33, 2847},
        {"FAT16 of 32 MiB, its size in the 32-bit field",
         {},
         FatKind::Fat16,
         65536,
         64,
         32,
         164,
         16343},
        {"FAT32 of 512 MiB", kFat32, FatKind::Fat32, 1048576, 1024, 0, 2080, 130812},
        // 1 + 2 × 12 + 32 = 57 sectors before the data: 4084 clusters is FAT12's largest, whose
        // 4086 entries of 1.5 bytes need 6129 of the FAT's 6144 bytes.
        {"FAT12 at its largest cluster count",
         {.sectors_per_cluster = 1,
          .reserved = 1,
          .total16 = 57 + 4084,
          .fat_sectors16 = 12,
          .total32 = 0},
         FatKind::Fat12,
         4141,
         12,
         32,
         57,
         4084},
        // 1 + 2 × 16 + 32 = 65: one cluster more is FAT16, 4087 entries of 2 bytes.
        {"FAT16 at its smallest cluster count",
         {.sectors_per_cluster = 1,
          .reserved = 1,
          .total16 = 65 + 4085,
          .fat_sectors16 = 16,
          .total32 = 0},
         FatKind::Fat16,
         4150,
         16,
         32,
         65,
         4085},
        // 4096-byte sectors: 512 root entries fill 4 of them; 1 + 2 × 8 + 4 = 21, and
        // (16384 - 21) / 8 = 2045 clusters of 32 KiB, DOS's largest.
        {"4096-byte sectors and 32 KiB clusters",
         {.bytes_per_sector = 4096,
          .sectors_per_cluster = 8,
          .reserved = 1,
          .fat_sectors16 = 8,
          .total32 = 16384},
         FatKind::Fat12,
         16384,
         8,
         4,
         21,
         2045},
    };
    for (const Case& c : cases) {
        const Sector sector = BootSector(c.bpb);
        FatLayout got;
        // 1 GiB is more than each of these volumes claims, so the image's length is no reason to
        // refuse one. A refusal ends the test here, as the fields checked below would mean
        // nothing.
        ASSERT_EQ(ReadBootSector(sector, 1024 * kMiB, got), "") << c.what;
        // The kind comes from the cluster count: up to 4084 is FAT12, 4085 to 65524 is FAT16, and
        // above that FAT32.
        EXPECT_EQ(got.kind, c.kind) << c.what;
        EXPECT_EQ(got.bytes_per_sector, c.bpb.bytes_per_sector) << c.what;
        EXPECT_EQ(got.sectors_per_cluster, c.bpb.sectors_per_cluster) << c.what;
        EXPECT_EQ(got.reserved_sectors, c.bpb.reserved) << c.what;
        EXPECT_EQ(got.fat_count, c.bpb.fats) << c.what;
        EXPECT_EQ(got.root_entries, c.bpb.root_entries) << c.what;
        EXPECT_EQ(got.root_cluster, c.bpb.root_cluster) << c.what;
        EXPECT_EQ(got.fsinfo_sector, c.bpb.fsinfo) << c.what;
        EXPECT_EQ(got.total_sectors, c.total_sectors) << c.what;
        EXPECT_EQ(got.sectors_per_fat, c.sectors_per_fat) << c.what;
        // An entry takes 32 bytes: 224 of them are 7168 bytes, or 14 sectors of 512, and 512 of
        // them fill 4 sectors of 4096. FAT32 has no fixed root folder, hence 0.
        EXPECT_EQ(got.root_dir_sectors, c.root_dir_sectors) << c.what;
        EXPECT_EQ(got.first_data_sector, c.first_data_sector) << c.what;
        // The division rounds down, so a rest smaller than a cluster is not counted: 16384 - 21 =
        // 16363 sectors give 2045 clusters of 8 and leave 3 over.
        EXPECT_EQ(got.cluster_count, c.cluster_count) << c.what;
        EXPECT_FALSE(got.dirty) << c.what;
    }
}

TEST(ReadBootSector, RefusesWhatDosCannotUseOrReadersWouldDisagreeOn) {
    struct Case {
        const char* what;
        Bpb bpb;
        const char* fault;
        // The bytes the image has for the volume; the last case leaves it one sector short of the
        // 65536 that the boot sector claims.
        std::uint64_t volume_size = 1024 * kMiB;
    } cases[] = {
        {"no signature",
         {.signature = false},
         "no FAT file system: its boot sector has no 55h AAh signature"},
        {"no jump",
         {.jump = 0x00},
         "no FAT file system: its boot sector does not begin with a jump"},
        {"0 bytes per sector",
         {.bytes_per_sector = 0},
         "no FAT file system: 0 bytes per sector (512, 1024, 2048 or 4096 are possible)"},
        {"256 bytes per sector",
         {.bytes_per_sector = 256},
         "no FAT file system: 256 bytes per sector (512, 1024, 2048 or 4096 are possible)"},
        {"8192 bytes per sector",
         {.bytes_per_sector = 8192},
         "no FAT file system: 8192 bytes per sector (512, 1024, 2048 or 4096 are possible)"},
        {"0 sectors per cluster",
         {.sectors_per_cluster = 0},
         "no FAT file system: 0 sectors per cluster (a power of two up to 128)"},
        {"3 sectors per cluster",
         {.sectors_per_cluster = 3},
         "no FAT file system: 3 sectors per cluster (a power of two up to 128)"},
        // mkfs.fat -s 128 makes these
        {"64 KiB clusters",
         {.sectors_per_cluster = 128},
         "clusters of 64 KiB, which DOS cannot use (32 KiB at most)"},
        {"no reserved sector", {.reserved = 0}, "no FAT file system: no reserved sectors"},
        {"no FAT", {.fats = 0}, "no FAT file system: no FAT"},
        {"media byte 00h",
         {.media = 0x00},
         "no FAT file system: the media byte 00h (F0h or F8h to FFh)"},
        {"both sizes 0", {.total32 = 0}, "no FAT file system: a size of 0 sectors"},
        {"FAT32 with FATs of 0 sectors",
         {.fat_sectors16 = 0, .fat_sectors32 = 0},
         "no FAT file system: FATs of 0 sectors"},
        {"FAT16 without a root folder",
         {.root_entries = 0},
         "laid out as FAT12 or FAT16 without a root folder"},
        // 4 + 2 × 64 + 32 = 164 sectors before the data
        {"no room for data",
         {.total16 = 164, .total32 = 0},
         "its FATs and root folder (164 sectors) leave no room for data in its 164 sectors"},
        {"less than a cluster of data",
         {.total16 = 167, .total32 = 0},
         "no room for a single cluster"},
        // 16343 clusters need 32690 bytes of FAT; 63 sectors hold 32256
        {"a FAT too small for its clusters",
         {.fat_sectors16 = 63},
         "its FATs of 63 sectors cannot hold the FAT16 entries of its 16343 clusters"},
        // 1 + 2 × 12 + 32 = 57: FAT16's smallest count, 4085, needs 8174 bytes
        {"FAT12's FAT at FAT16's smallest count",
         {.sectors_per_cluster = 1,
          .reserved = 1,
          .total16 = 57 + 4085,
          .fat_sectors16 = 12,
          .total32 = 0},
         "its FATs of 12 sectors cannot hold the FAT16 entries of its 4085 clusters"},
        // FAT32's layout, 32 + 2 × 1024 = 2080 before the data, and 60000 clusters
        {"a count that says FAT16 with a FAT32 layout",
         {.sectors_per_cluster = 1,
          .reserved = 32,
          .root_entries = 0,
          .fat_sectors16 = 0,
          .total32 = 2080 + 60000,
          .fat_sectors32 = 1024,
          .root_cluster = 2},
         "60000 clusters make it FAT16, but its boot sector is laid out as FAT32's; readers would "
         "disagree on it"},
        // 1 + 2 × 256 + 32 = 545, then 65525 clusters: FAT32's smallest count
        {"a count that says FAT32 with a FAT16 layout",
         {.sectors_per_cluster = 1, .reserved = 1, .fat_sectors16 = 256, .total32 = 545 + 65525},
         "65525 clusters make it FAT32, but its boot sector is laid out as FAT16's; readers would "
         "disagree on it"},
        {"FAT32 with a fixed root folder",
         {.root_entries = 512, .fat_sectors16 = 0, .fat_sectors32 = 1024, .root_cluster = 2},
         "laid out as FAT32, yet with a fixed root folder of 512 entries"},
        {"FAT32 version 1.0", Changed(kFat32, [](Bpb& b) { b.version = 0x0100; }),
         "FAT32 version 1.0, which DOS cannot read (only 0.0)"},
        {"FAT32's root at cluster 0", Changed(kFat32, [](Bpb& b) { b.root_cluster = 0; }),
         "its root folder starts at cluster 0, outside its clusters 2 to 130813"},
        {"FAT32's root past the last cluster",
         Changed(kFat32, [](Bpb& b) { b.root_cluster = 130814; }),
         "its root folder starts at cluster 130814, outside its clusters 2 to 130813"},
        {"a volume longer than what the image holds of it",
         {},
         "33554432 bytes long by its boot sector, but only 33553920 of them lie in the image (is "
         "the image cut short?)",
         32 * kMiB - 512},
    };
    for (const Case& c : cases) {
        const Sector sector = BootSector(c.bpb);
        FatLayout got;
        // The full text is compared, so the numbers in it are checked too: 130812 clusters
        // numbered from 2 end at 130813, which makes 130814 the first root cluster refused at the
        // upper end.
        EXPECT_EQ(ReadBootSector(sector, c.volume_size, got), c.fault) << c.what;
    }
    // This sector is sound apart from its length: one byte short, it has lost the end of its
    // signature, and the reader has to name the length and not a missing signature.
    const Sector whole = BootSector({});
    FatLayout got;
    EXPECT_EQ(ReadBootSector(std::span<const std::uint8_t>(whole).first(511), 1024 * kMiB, got),
              "no FAT file system: its boot sector is cut short");
}

TEST(ReadBootSector, TakesTheDirtyFlagAndFsInfoOnlyWhereTheyAre) {
    struct Case {
        const char* what;
        Bpb bpb;
        bool dirty;
        // 0 stands for no FSInfo sector, which covers FAT16, the value FFFFh and a number beyond
        // the reserved sectors.
        std::uint16_t fsinfo = 0;
    } cases[] = {
        {"FAT16 marked dirty", {.state = 0x01}, true},
        {"FAT16, other bits of the state byte", {.state = 0x02}, false},
        // DOS 3.3 keeps boot code where the extended BPB would be
        {"FAT16 without the extended BPB", {.extended_signature = 0x00, .state = 0x01}, false},
        {"FAT16 with the older extended signature",
         {.extended_signature = 0x28, .state = 0x01},
         true},
        {"FAT32 marked dirty",
         Changed(kFat32,
                 [](Bpb& b) {
                     b.fsinfo = 1;
                     b.state = 0x01;
                 }),
         true, 1},
        {"FAT32 without an FSInfo sector", Changed(kFat32, [](Bpb& b) { b.fsinfo = 0xFFFF; }),
         false, 0},
        // it would lie on the first FAT
        {"FAT32 with its FSInfo past the reserved sectors",
         Changed(kFat32, [](Bpb& b) { b.fsinfo = 32; }), false, 0},
    };
    for (const Case& c : cases) {
        const Sector sector = BootSector(c.bpb);
        FatLayout got;
        // An unusable FSInfo sector or an unknown extended signature is no reason to refuse the
        // volume; they just lead to 0 and to not dirty.
        ASSERT_EQ(ReadBootSector(sector, 1024 * kMiB, got), "") << c.what;
        EXPECT_EQ(got.dirty, c.dirty) << c.what;
        // The 32 reserved sectors are numbered 0 to 31, so 32 is the first number that does not
        // count as FSInfo.
        EXPECT_EQ(got.fsinfo_sector, c.fsinfo) << c.what;
    }
}

// --- Volumes in a disk --------------------------------------------------------------------------

constexpr std::uint8_t kFat16 = 0x06, kFat32Lba = 0x0C, kLinux = 0x83, kSwap = 0x82,
                       kExtended = 0x05, kExtendedLba = 0x0F;

// A disk of 64 MiB (131072 sectors) with its sector 0 and the others given.
Disk DiskOf(std::map<std::uint64_t, Sector> sectors, std::uint64_t size = 64 * kMiB) {
    // The map is moved on, not copied. A case that depends on the image's length, such as a floppy
    // or an empty image, gives its own size.
    return Disk{.size = size, .sectors = std::move(sectors)};
}

// A zeroed sector with some bytes at an offset, for the marks of foreign disk formats. The text is
// copied without a closing zero, and at plus its length must stay within 512.
Sector Text(std::size_t at, std::string_view text) {
    Sector s{};
    std::memcpy(&s[at], text.data(), text.size());
    return s;
}

// Two primaries, then an extended partition from sector 40960 to its end holding two logical
// volumes, laid out as sfdisk lays them: each EBR one MiB before its volume, the link counted from
// the extended partition's start.
Disk WithLogicals(std::uint8_t fifth_type = kFat16, bool looping = false) {
    // A link of 0 counts from the extended partition's start, so it leads back to the EBR at
    // 40960; an empty entry ends the chain instead.
    const PartitionEntry end_of_chain =
        looping ? PartitionEntry{kExtended, 0, 2048} : PartitionEntry{};
    // The parts fit without overlap. The extended partition ends at 40960 + 90112 = 131072, the
    // disk's end; the first volume ends at 40960 + 2048 + 20480 = 63488, where the second EBR
    // lies; the second volume runs from 65536 to 94208, where the link's 30720 sectors end too.
    return DiskOf(
        {{0, Table({{kFat16, 2048, 18432}, {kLinux, 20480, 20480}, {kExtended, 40960, 90112}})},
         {40960, Table({{fifth_type, 2048, 20480}, {kExtended, 22528, 30720}})},
         {40960 + 22528, Table({{kFat16, 2048, 28672}, end_of_chain})}});
}

// Without a choice the first FAT partition is taken, and a logical volume if the primaries hold
// none. Logical volumes are numbered from 5 however many primaries there are, and an EBR without a
// volume takes no number, so the one behind it is still 5.
TEST(FindVolume, FindsTheVolumeAsked) {
    struct Case {
        const char* what;
        Disk disk;
        // Left at its defaults it asks for no particular volume. has_offset is kept apart from
        // offset because 0 is a valid offset.
        VolumeChoice choice;
        // Offset and size are in bytes. Partition 0 stands for a volume found without a table
        // entry, such as a floppy or one named by its offset.
        VolumePlace want;
    } cases[] = {
        {"an unpartitioned floppy",
         DiskOf({{0, BootSector(kFloppy)}}, 1440 * 1024),
         {},
         {.offset = 0, .size = 1440 * 1024, .partition = 0}},
        {"the first partition, at sector 63",
         DiskOf({{0, Table({{kFat16, 63, 65536, 0x80}})}}),
         {},
         {.offset = 63 * 512, .size = 65536 * 512, .partition = 1}},
        {"the first FAT partition, after a Linux one",
         DiskOf({{0, Table({{kLinux, 2048, 2048}, {kFat32Lba, 4096, 8192}})}}),
         {},
         {.offset = 4096 * 512, .size = 8192 * 512, .partition = 2}},
        {"a hidden FAT type",
         DiskOf({{0, Table({{0x1E, 2048, 8192}})}}),
         {},
         {.offset = 2048 * 512, .size = 8192 * 512, .partition = 1}},
        {"--partition 2 with a FAT partition in the first entry too",
         DiskOf({{0, Table({{kFat16, 2048, 8192}, {kFat16, 10240, 8192}})}}),
         {.partition = 2},
         {.offset = 10240 * 512, .size = 8192 * 512, .partition = 2}},
        {"an entry left empty before the one asked",
         DiskOf({{0, Table({{}, {}, {kFat16, 2048, 8192}})}}),
         {.partition = 3},
         {.offset = 2048 * 512, .size = 8192 * 512, .partition = 3}},
        {"the first logical volume",
         WithLogicals(),
         {.partition = 5},
         {.offset = (40960 + 2048) * 512ull, .size = 20480 * 512, .partition = 5}},
        {"the second logical volume",
         WithLogicals(),
         {.partition = 6},
         {.offset = (40960 + 22528 + 2048) * 512ull, .size = 28672 * 512, .partition = 6}},
        {"a logical volume when the primaries hold no FAT one",
         DiskOf({{0, Table({{kLinux, 2048, 2048}, {kExtendedLba, 4096, 8192}})},
                 {4096, Table({{kFat16, 63, 4000}})}}),
         {},
         {.offset = (4096 + 63) * 512, .size = 4000 * 512, .partition = 5}},
        {"an EBR without a volume gets no number",
         DiskOf({{0, Table({{kExtended, 2048, 65536}})},
                 {2048, Table({{}, {kExtended, 4096, 8192}})},
                 {6144, Table({{kFat16, 63, 4000}})}}),
         {.partition = 5},
         {.offset = (6144 + 63) * 512, .size = 4000 * 512, .partition = 5}},
        {"an offset",
         DiskOf({}),
         {.offset = 32256, .has_offset = true},
         {.offset = 32256, .size = 64 * kMiB - 32256, .partition = 0}},
        {"a partition table with a sane boot sector after it",
         DiskOf({{0, Table({{kFat16, 1, 65536}})}, {1, BootSector({})}}),
         {},
         {.offset = 512, .size = 65536 * 512, .partition = 1}},
    };
    for (const Case& c : cases) {
        VolumePlace got;
        // Reader points into c.disk, which stays in the table for the whole loop. An offset is
        // taken without a demand on what lies there: that case passes on a disk of zeros and gets
        // the 64 MiB less 32256 bytes.
        ASSERT_EQ(FindVolume(c.disk.Reader(), c.disk.size, c.choice, got), "") << c.what;
        EXPECT_EQ(got.offset, c.want.offset) << c.what;
        EXPECT_EQ(got.size, c.want.size) << c.what;
        EXPECT_EQ(got.partition, c.want.partition) << c.what;
    }
}

// Several cases sit on or near a border. A link to 2048 + 8192 = 10240 is the first sector behind
// the extended partition; a volume of 4096 sectors at 2048 + 63 ends at 6207, past 6144; an offset
// 511 bytes before the end leaves less than one sector.
TEST(FindVolume, SaysWhyThereIsNone) {
    // This goes into sector 1. The protective entry in that case claims FFFFFFFFh sectors, so a
    // GPT disk has to be recognised before a partition past the image's end is reported.
    const Sector gpt_header = Text(0, "EFI PART");
    struct Case {
        const char* what;
        Disk disk;
        VolumeChoice choice;
        std::string fault;
    } cases[] = {
        {"an empty image", DiskOf({}, 0), {}, "too small to hold a FAT volume"},
        {"zeros", DiskOf({}), {}, "holds neither a partition table nor a FAT volume"},
        {"an empty partition table",
         DiskOf({{0, Table({})}}),
         {},
         "holds neither a partition table nor a FAT volume"},
        {"a partition of an unpartitioned volume",
         DiskOf({{0, BootSector({})}}),
         {.partition = 1},
         "an unpartitioned FAT volume, which has no partition 1"},
        {"an unpartitioned volume with a broken BPB",
         DiskOf({{0, BootSector({.sectors_per_cluster = 3})}}),
         {},
         "no FAT file system: 3 sectors per cluster (a power of two up to 128)"},
        {"a boot flag of 01h",
         DiskOf({{0, Table({{kFat16, 2048, 8192, 0x01}})}}),
         {},
         "its partition table is damaged: partition 1 has the boot flag 01h (00h or 80h are "
         "possible)"},
        {"overlapping partitions",
         DiskOf({{0, Table({{kFat16, 2048, 8192}, {kFat16, 8192, 8192}})}}),
         {},
         "its partition table is damaged: partitions 1 and 2 overlap"},
        {"a partition past the image's end (a truncated image)",
         DiskOf({{0, Table({{kFat16, 2048, 131072}})}}),
         {},
         "its partition table is damaged: partition 1 ends at sector 133120, past the image's end "
         "at sector 131072 (is the image cut short?)"},
        {"no FAT partition",
         DiskOf({{0, Table({{kLinux, 2048, 2048}, {kSwap, 4096, 2048}})}}),
         {},
         "no FAT partition in its partition table (types found: 83h 82h)"},
        {"a partition not of a FAT type",
         DiskOf({{0, Table({{kLinux, 2048, 2048}})}}),
         {.partition = 1},
         "partition 1 is of type 83h, no FAT partition"},
        {"an empty entry",
         WithLogicals(),
         {.partition = 4},
         "there is no partition 4 (the image has partitions 1, 2, 3, 5, 6)"},
        {"past the last logical volume",
         WithLogicals(),
         {.partition = 7},
         "there is no partition 7 (the image has partitions 1, 2, 3, 5, 6)"},
        {"the extended partition itself",
         WithLogicals(),
         {.partition = 3},
         "partition 3 is the extended partition, which holds the logical ones: --partition 5 and "
         "up"},
        {"a logical volume not of a FAT type",
         WithLogicals(kLinux),
         {.partition = 5},
         "partition 5 is of type 83h, no FAT partition"},
        {"a chain that loops back to its first EBR",
         WithLogicals(kFat16, true),
         {.partition = 6},
         "the chain of the extended partition's boot records loops back to sector 40960"},
        {"a link outside the extended partition",
         DiskOf({{0, Table({{kExtended, 2048, 8192}})},
                 {2048, Table({{kFat16, 63, 1000}, {kExtended, 8192, 2048}})}}),
         {.partition = 5},
         "the extended partition's boot record at sector 2048 links to sector 10240, outside the "
         "extended partition"},
        {"an EBR without its signature",
         DiskOf({{0, Table({{kExtended, 2048, 65536}})}}),
         {.partition = 5},
         "the extended partition's boot record at sector 2048 has no 55h AAh signature"},
        {"a logical volume past its extended partition",
         DiskOf({{0, Table({{kExtended, 2048, 4096}})}, {2048, Table({{kFat16, 63, 4096}})}}),
         {.partition = 5},
         "partition 5 lies outside the extended partition"},
        {"an offset past the end",
         DiskOf({}),
         {.offset = 64 * kMiB - 511, .has_offset = true},
         "the offset 67108353 lies past the image's end (67108864 bytes)"},
        {"an offset and a partition",
         DiskOf({}),
         {.partition = 1, .offset = 512, .has_offset = true},
         "give an offset or a partition, not both"},
        {"a GPT disk's protective entry",
         DiskOf({{0, Table({{0xEE, 1, 131071}})}}),
         {},
         "a GPT disk, which DOS cannot boot; repartition it with a DOS (MBR) partition table"},
        {"a GPT header behind a protective entry that claims more than the disk",
         DiskOf({{0, Table({{0xEE, 1, 0xFFFFFFFF}})}, {1, gpt_header}}),
         {},
         "a GPT disk, which DOS cannot boot; repartition it with a DOS (MBR) partition table"},
        {"qcow2",
         DiskOf({{0, Text(0, "QFI\xFB")}}),
         {},
         "a qcow2 image, not a raw disk; convert it to one first: qemu-img convert -O raw IMAGE "
         "dos.img"},
        {"VMDK",
         DiskOf({{0, Text(0, "KDMV")}}),
         {},
         "a VMDK image, not a raw disk; convert it to one first: qemu-img convert -O raw IMAGE "
         "dos.img"},
        {"a VMDK descriptor",
         DiskOf({{0, Text(0, "# Disk DescriptorFile\n")}}),
         {},
         "a VMDK image, not a raw disk; convert it to one first: qemu-img convert -O raw IMAGE "
         "dos.img"},
        {"VDI",
         DiskOf({{0, Text(64, "\x7F\x10\xDA\xBE")}}),
         {},
         "a VDI image, not a raw disk; convert it to one first: qemu-img convert -O raw IMAGE "
         "dos.img"},
        {"VHDX",
         DiskOf({{0, Text(0, "vhdxfile")}}),
         {},
         "a VHDX image, not a raw disk; convert it to one first: qemu-img convert -O raw IMAGE "
         "dos.img"},
    };
    for (const Case& c : cases) {
        VolumePlace got;
        // After a fault got is not looked at. In the looping chain partition 6 stands in the
        // second EBR, ahead of the link back, and is refused all the same: the chain has to be
        // sound to its end.
        EXPECT_EQ(FindVolume(c.disk.Reader(), c.disk.size, c.choice, got), c.fault) << c.what;
    }
}

// A chain of as many EBRs as DOS could never give letters to is still read; one more is taken
// for a damaged chain.
TEST(FindVolume, BoundsTheChain) {
    // Both lengths ask for the same partition, 5 + 127 = 132, which the longer chain holds as
    // well, so the difference in outcome comes from the length alone.
    for (const std::uint32_t length : {128u, 129u}) {
        // The extended partition ends at 2048 + 129000 = 131048, inside the disk's 131072 sectors,
        // and has room for 129 steps of 64 sectors.
        Disk disk = DiskOf({{0, Table({{kExtended, 2048, 129000}})}});
        // Each step is an EBR with a volume of 63 sectors right behind it, so 1 + 63 fill the 64
        // and nothing overlaps. Links count from the extended partition's start, hence 64 * (i +
        // 1), and the last record has none.
        for (std::uint32_t i = 0; i < length; ++i)
            disk.sectors[2048 + 64 * i] = Table(
                {{kFat16, 1, 63},
                 i + 1 < length ? PartitionEntry{kExtended, 64 * (i + 1), 64} : PartitionEntry{}});
        VolumePlace got;
        const std::string fault = FindVolume(disk.Reader(), disk.size, {.partition = 132}, got);
        if (length == 128) {
            ASSERT_EQ(fault, "");
            // The 128th record has index 127, and its volume starts one sector after it.
            EXPECT_EQ(got.offset, (2048 + 64 * 127 + 1) * 512ull);
            EXPECT_EQ(got.partition, 132);
        } else {
            EXPECT_EQ(fault, "the extended partition's chain runs past 128 boot records");
        }
    }
}

// --- What DOSBox mounts -------------------------------------------------------------------------

TEST(MountForDosbox, GivesImgmountTheVolumeDosboxWouldMountOrSaysWhyNot) {
    // Two FAT partitions whose boot sectors both give 63 sectors and 16 heads, to tell the
    // partition DOSBox takes from one it does not.
    const Disk two_fat = DiskOf({{0, Table({{kFat16, 2048, 8192}, {kFat16, 10240, 8192}})},
                                 {2048, BootSector({})},
                                 {10240, BootSector({})}});
    // The first used entry is number 2, which still counts as the table's first. Its 32 heads
    // change the geometry: 131072 / (63 * 32) gives 65 whole cylinders.
    const Disk second_only =
        DiskOf({{0, Table({{}, {kFat16, 2048, 8192}})}, {2048, BootSector({.heads = 32})}});
    // With 0 sectors and 0 heads the cylinders could not be computed, as that would divide by 0;
    // the expected options show 63 and 16 in their place.
    const Disk no_geometry = DiskOf({{0, Table({{kFat16, 2048, 8192}})},
                                     {2048, BootSector({.sectors_per_track = 0, .heads = 0})}});
    struct Case {
        const char* what;
        Disk disk;
        VolumePlace place;
        // A leading dash tells the two apart, so a reason must not begin with one.
        std::string options;  // or the reason
        char drive = 'C';
        // Goes straight into the layout and is not read from the disk, so the FAT32 case can use a
        // disk whose boot sectors are laid out as FAT16's.
        FatKind kind = FatKind::Fat16;
        DiskFormat format = DiskFormat::Raw;
    } cases[] = {
        // 64 MiB in cylinders of 16 × 63 sectors: 130
        {"the first partition",
         two_fat,
         {.offset = 2048 * 512, .size = 8192 * 512, .partition = 1},
         "-t hdd -fs fat -size 512,63,16,130"},
        {"the table's first entry left empty",
         second_only,
         {.offset = 2048 * 512, .size = 8192 * 512, .partition = 2},
         "-t hdd -fs fat -size 512,63,32,65"},
        {"a boot sector that names no geometry",
         no_geometry,
         {.offset = 2048 * 512, .size = 8192 * 512, .partition = 1},
         "-t hdd -fs fat -size 512,63,16,130"},
        {"the first partition by its offset",
         two_fat,
         {.offset = 2048 * 512, .size = 64 * kMiB - 2048 * 512},
         "-t hdd -fs fat -size 512,63,16,130"},
        {"a floppy",
         DiskOf({{0, BootSector(kFloppy)}}, 1440 * 1024),
         {.offset = 0, .size = 1440 * 1024},
         "-t floppy",
         'A',
         FatKind::Fat12},
        {"the second partition with a FAT one before it",
         two_fat,
         {.offset = 10240 * 512, .size = 8192 * 512, .partition = 2},
         "DOSBox mounts partition 1, the table's first, not partition 2"},
        {"a logical drive",
         WithLogicals(),
         {.offset = (40960 + 2048) * 512ull, .size = 20480 * 512, .partition = 5},
         "DOSBox mounts partition 1, the table's first, not partition 5"},
        {"an offset past the first partition",
         two_fat,
         {.offset = 10240 * 512, .size = 64 * kMiB - 10240 * 512},
         "DOSBox mounts partition 1 at byte 1048576, not the volume at byte 5242880"},
        {"a small partitioned image",
         DiskOf({{0, Table({{kFat16, 1, 4000}})}, {1, BootSector({})}}, 2 * kMiB),
         {.offset = 512, .size = 4000 * 512, .partition = 1},
         "DOSBox reads no partition table from an image of at most 2880 KiB"},
        {"an unpartitioned volume larger than a floppy",
         DiskOf({{0, BootSector({})}}, 4 * kMiB),
         {.offset = 0, .size = 4 * kMiB},
         "DOSBox cannot mount a volume without a partition table larger than a floppy (2880 KiB)"},
        {"an unpartitioned volume of no floppy's size",
         DiskOf({{0, BootSector({})}}, 2 * kMiB),
         {.offset = 0, .size = 2 * kMiB},
         "DOSBox cannot mount a volume without a partition table of 2097152 bytes, which is no "
         "floppy's size"},
        {"FAT32",
         two_fat,
         {.offset = 2048 * 512, .size = 8192 * 512, .partition = 1},
         "DOSBox cannot mount a FAT32 volume",
         'C',
         FatKind::Fat32},
        {"a fixed VHD",
         two_fat,
         {.offset = 2048 * 512, .size = 8192 * 512, .partition = 1},
         "DOSBox mounts raw images only, not a VHD",
         'C',
         FatKind::Fat16,
         DiskFormat::FixedVhd},
    };
    for (const Case& c : cases) {
        FatLayout layout;
        // Just the kind is filled in; the expected geometry, such as the 32 heads, has to come
        // from the boot sector that the reader gives.
        layout.kind = c.kind;
        DosboxMount got;
        // A place with partition 0 is judged by its offset: 2048 * 512 = 1048576 is where
        // partition 1 starts and is mounted, 10240 * 512 = 5242880 is not. An image of 2 MiB is
        // below the 2880 KiB limit, so its table is not read, and without a table it fails for
        // having no floppy's size.
        const std::string fault =
            MountForDosbox(c.disk.Reader(), c.disk.size, c.format, c.place, layout, got);
        // Success or refusal is told by the expected text; on a refusal got is left out of the
        // comparison.
        if (c.options.starts_with("-")) {
            ASSERT_EQ(fault, "") << c.what;
            EXPECT_EQ(got.drive, c.drive) << c.what;
            EXPECT_EQ(got.options, c.options) << c.what;
        } else {
            EXPECT_EQ(fault, c.options) << c.what;
        }
    }
}

// --- How the user and the restart name a volume
// ---------------------------------------------------

TEST(VolumeNames, OffsetsSplitFromImageNamesAndTheRestartsNamesReadBack) {
    // Where has_offset is false, offset stays 0 and the name comes back whole.
    struct Split {
        std::string_view name;
        std::string image;
        bool has_offset;
        std::uint64_t offset = 0;
    } splits[] = {
        {"dos.img@@32256", "dos.img", true, 32256},
        {"dos.img@@0", "dos.img", true, 0},
        {"a@@b.img@@512", "a@@b.img", true, 512},
        // no offset after the last @@: the name as a whole
        {"a@@1.img", "a@@1.img", false},
        {"dos.img@@", "dos.img@@", false},
        {"dos.img@@-5", "dos.img@@-5", false},
        {"dos.img@@99999999999999999999", "dos.img@@99999999999999999999", false},
    };
    for (const Split& c : splits) {
        std::string image;
        // The last @@ decides, and digits have to follow it to the end. In "a@@b.img@@512" the
        // first one stays in the name. 99999999999999999999 exceeds the 64-bit maximum of
        // 18446744073709551615, so it counts as part of the name and does not wrap to some other
        // offset.
        const VolumeChoice choice = SplitImageName(c.name, image);
        EXPECT_EQ(image, c.image) << c.name;
        EXPECT_EQ(choice.has_offset, c.has_offset) << c.name;
        EXPECT_EQ(choice.offset, c.offset) << c.name;
        EXPECT_EQ(choice.partition, 0) << c.name;
    }

    // One place of each sort: a partition, an offset, and a volume at offset 0, which has to come
    // back as an offset of 0 and not as no choice at all.
    for (const VolumePlace& place : {VolumePlace{.offset = 1048576, .partition = 2},
                                     VolumePlace{.offset = 32256}, VolumePlace{}}) {
        VolumeChoice back;
        ASSERT_TRUE(ReadVolumeName(VolumeName(place), back)) << VolumeName(place);
        EXPECT_EQ(back.partition, place.partition) << VolumeName(place);
        EXPECT_EQ(back.has_offset, place.partition == 0) << VolumeName(place);
        // A partition's name carries its number and no offset, so the 1048576 of the first place
        // is not expected back.
        EXPECT_EQ(back.offset, place.partition == 0 ? place.offset : 0) << VolumeName(place);
    }
    EXPECT_EQ(VolumeName({.offset = 1048576, .partition = 6}), "6");
    EXPECT_EQ(VolumeName({.offset = 32256}), "@@32256");
    // Partitions count from 1, so "0" is refused, and so are a sign, trailing letters, and @@
    // without digits.
    for (const std::string_view bad : {"", "0", "C:", "1x", "@@", "@@x", "-1"}) {
        VolumeChoice choice;
        EXPECT_FALSE(ReadVolumeName(bad, choice)) << bad;
    }
}

}  // namespace
}  // namespace vellmora::platform::image
