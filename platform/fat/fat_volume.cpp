/*
 * Gives access to a FAT volume inside a disk image: its sectors, its clusters and the entries of
 * its FAT. FAT sectors are read from the first copy and held in memory beside their original
 * bytes. Taking, linking and freeing clusters change only what is held, until WriteFat compares
 * the copies on disk with those originals and writes the changed sectors to each copy. Forget
 * drops changes not yet written. Sector writes outside the FAT go to the disk at once.
 */
#include "platform/fat/fat_volume.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "platform/image/bytes.h"

namespace vellmora::platform::fat {
namespace {

// Clean FAT sectors kept for the next lookups; more are let go, so that a long search through a
// large FAT holds only a few at a time.
constexpr std::size_t kKeptFatSectors = 64;

constexpr std::uint32_t kFsInfoLead = 0x41615252, kFsInfoMiddle = 0x61417272;
// As a free count in the FSInfo sector this value says that the count is not known.
constexpr std::uint32_t kUnknown = 0xFFFFFFFF;

// The first value of each kind that marks the end of a chain, and the bits an entry has.
std::uint32_t EndMark(FatKind kind) {
    return kind == FatKind::Fat12 ? 0xFF8 : kind == FatKind::Fat16 ? 0xFFF8 : 0x0FFFFFF8;
}
std::uint32_t EntryMask(FatKind kind) {
    return kind == FatKind::Fat12 ? 0xFFF : kind == FatKind::Fat16 ? 0xFFFF : 0x0FFFFFFF;
}

}  // namespace

Volume::Volume(image::DiskImage& disk, std::uint64_t offset, const FatLayout& layout)
    : disk_(disk), offset_(offset), layout_(layout) {}

// Pending FAT changes are lost with the sectors, so the count of clusters taken and freed has to
// go with them. The next search reads the FSInfo hint again.
void Volume::Forget() {
    fat_.clear();
    hint_read_ = false;
    next_free_ = 2;
    free_change_ = 0;
}

DosError Volume::Fail(DosError error, std::string why) {
    failure_ = std::move(why);
    return error;
}

DosError Volume::ReadSectors(std::uint32_t sector, std::span<std::uint8_t> dest) {
    // The product is taken in 64 bits, since a byte offset can pass 4 GB where a sector number
    // does not. The length of dest sets how much is read.
    const std::string failure = disk_.Read(offset_ + std::uint64_t{sector} * SectorBytes(), dest);
    return failure.empty() ? 0 : Fail(kDiskReadError, failure);
}

DosError Volume::WriteSectors(std::uint32_t sector, std::span<const std::uint8_t> bytes) {
    const std::string failure = disk_.Write(offset_ + std::uint64_t{sector} * SectorBytes(), bytes);
    return failure.empty() ? 0 : Fail(kDiskFull, failure);
}

DosError Volume::ReadCluster(std::uint32_t cluster, std::uint32_t at,
                             std::span<std::uint8_t> dest) {
    // Here at counts bytes from the start of the cluster. Nothing stops a read at the cluster's
    // end, so the caller keeps at plus the length of dest within it.
    const std::uint64_t sector = layout_.ClusterSector(cluster);
    const std::string failure = disk_.Read(offset_ + sector * SectorBytes() + at, dest);
    return failure.empty() ? 0 : Fail(kDiskReadError, failure);
}

std::uint32_t Volume::EntryOffset(std::uint32_t n) const {
    switch (layout_.kind) {
        case FatKind::Fat12:
            // FAT12 packs two entries into three bytes: entry 2 starts at byte 3 and entry 3 at
            // byte 4, whose two halves they share.
            return n + n / 2;
        case FatKind::Fat16:
            return n * 2;
        case FatKind::Fat32:
            return n * 4;
    }
    return 0;
}

DosError Volume::Fat(std::uint32_t index, FatSector*& sector) {
    if (const auto found = fat_.find(index); found != fat_.end()) {
        sector = &found->second;
        return 0;
    }
    if (fat_.size() >= kKeptFatSectors) {
        // Changed sectors exist nowhere else yet and must stay, so the store can grow past its
        // limit while changes wait. Letting sectors go makes pointers to clean ones invalid: a
        // byte got from FatByte without changing has to be used before the next call.
        std::erase_if(fat_, [](const auto& held) { return !held.second.changed; });
    }
    FatSector read;
    read.bytes.resize(SectorBytes());
    if (const DosError error = ReadSectors(layout_.FatSector(0) + index, read.bytes)) return error;
    read.original = read.bytes;
    sector = &fat_.emplace(index, std::move(read)).first->second;
    return 0;
}

DosError Volume::FatByte(std::uint32_t at, std::uint8_t*& byte, bool changing) {
    FatSector* sector = nullptr;
    if (const DosError error = Fat(at / SectorBytes(), sector)) return error;
    // Marked before the caller writes the byte, which keeps the sector from being let go when a
    // later byte loads another one. SetEntry relies on this to hold several pointers at once.
    if (changing) sector->changed = true;
    byte = &sector->bytes[at % SectorBytes()];
    return 0;
}

DosError Volume::Entry(std::uint32_t n, std::uint32_t& value) {
    if (const DosError error = RawEntry(n, value)) return error;
    // Each value in the end range, such as FF8h to FFFh on FAT12, becomes one constant, so that
    // callers need not know the kind.
    if (value >= EndMark(layout_.kind)) value = kEndOfChain;
    return 0;
}

DosError Volume::RawEntry(std::uint32_t n, std::uint32_t& value) {
    const std::uint32_t at = EntryOffset(n);
    const int width = layout_.kind == FatKind::Fat32 ? 4 : 2;
    std::uint32_t raw = 0;
    // Read byte by byte because a FAT12 entry can cross sectors: with 512-byte sectors, entry 341
    // starts at byte 341 + 170 = 511 and ends in the next sector.
    for (int i = 0; i < width; ++i) {
        std::uint8_t* byte = nullptr;
        if (const DosError error = FatByte(at + static_cast<std::uint32_t>(i), byte, false))
            return error;
        raw |= std::uint32_t{*byte} << (8 * i);
    }
    // Bytes 03h 40h 00h at offset 3 hold two entries: entry 2 is 4003h & FFFh = 003h, and entry 3,
    // read from offset 4, is 0040h >> 4 = 004h.
    if (layout_.kind == FatKind::Fat12) raw = n % 2 ? raw >> 4 : raw & 0xFFF;
    value = raw & EntryMask(layout_.kind);
    return 0;
}

DosError Volume::SetEntry(std::uint32_t n, std::uint32_t value) {
    // Cut to the entry's width first, or a wider value would spill into the neighbour's half byte
    // below.
    value &= EntryMask(layout_.kind);
    const std::uint32_t at = EntryOffset(n);
    std::uint8_t* low = nullptr;
    std::uint8_t* high = nullptr;
    if (const DosError error = FatByte(at, low, true)) return error;
    // A FAT12 entry of an odd cluster shares its first byte with the one before, and one at the
    // end of a sector runs into the next: both bytes are changed where they lie.
    if (const DosError error = FatByte(at + 1, high, true)) return error;
    if (layout_.kind == FatKind::Fat12) {
        const std::uint16_t old = static_cast<std::uint16_t>(*low | *high << 8);
        // The neighbour's four bits are kept: with ABCDh in place, 123h gives 123Dh for an odd
        // cluster and A123h for an even one.
        const std::uint16_t word = n % 2 ? static_cast<std::uint16_t>((old & 0x000F) | value << 4)
                                         : static_cast<std::uint16_t>((old & 0xF000) | value);
        *low = static_cast<std::uint8_t>(word);
        *high = static_cast<std::uint8_t>(word >> 8);
        return 0;
    }
    *low = static_cast<std::uint8_t>(value);
    *high = static_cast<std::uint8_t>(value >> 8);
    if (layout_.kind == FatKind::Fat16) return 0;
    // The top four bits of a FAT32 entry are reserved and no part of the value, so they are kept
    // as they stand.
    std::uint8_t* third = nullptr;
    std::uint8_t* top = nullptr;
    if (const DosError error = FatByte(at + 2, third, true)) return error;
    if (const DosError error = FatByte(at + 3, top, true)) return error;
    *third = static_cast<std::uint8_t>(value >> 16);
    *top = static_cast<std::uint8_t>((*top & 0xF0) | (value >> 24 & 0x0F));
    return 0;
}

DosError Volume::ReadFsInfo() {
    if (layout_.kind != FatKind::Fat32 || layout_.fsinfo_sector == 0) return 0;
    std::vector<std::uint8_t> info(SectorBytes());
    if (const DosError error = ReadSectors(layout_.fsinfo_sector, info)) return error;
    // A sector without both signatures is no error: the search then simply starts at cluster 2, as
    // it does when the hint is outside the volume's clusters.
    if (image::Le32(info, 0) != kFsInfoLead || image::Le32(info, 484) != kFsInfoMiddle) return 0;
    const std::uint32_t hint = image::Le32(info, 492);
    if (IsCluster(hint)) next_free_ = hint;
    return 0;
}

DosError Volume::TakeFreeCluster(std::uint32_t& cluster) {
    std::uint32_t start = 0;
    if (const DosError error = SearchStart(start)) return error;
    const std::uint32_t count = layout_.cluster_count;
    for (std::uint32_t step = 0; step < count; ++step) {
        // Goes once around all clusters from the start. With 100 clusters, numbered 2 to 101, and
        // a start of 100, it tries 100, 101, then 2 and on up to 99.
        const std::uint32_t n = 2 + (start - 2 + step) % count;
        std::uint32_t value = 0;
        if (const DosError error = Entry(n, value)) return error;
        if (value != kFreeCluster) continue;
        // Marked as used at once, so that the next call cannot find the same cluster and the new
        // one already ends its chain.
        if (const DosError error = SetEntry(n, kEndOfChain)) return error;
        cluster = n;
        next_free_ = n + 1 > count + 1 ? 2 : n + 1;
        --free_change_;
        return 0;
    }
    return Fail(kDiskFull, "the volume has no free cluster left");
}

DosError Volume::Chain(std::uint32_t first, std::size_t most, std::vector<std::uint32_t>& clusters,
                       std::string& fault) {
    // Damage is told through fault with kAccessDenied, while a failed FAT read comes back as its
    // own error and leaves fault alone. After either, clusters holds only the part walked so far.
    // A first that is already an end mark gives an empty list.
    clusters.clear();
    std::unordered_set<std::uint32_t> seen;
    for (std::uint32_t n = first; !IsEnd(n);) {
        if (n == kFreeCluster) {
            fault = "a free cluster inside a chain";
            return kAccessDenied;
        }
        if (!IsCluster(n)) {
            fault = "a chain that leads to cluster " + std::to_string(n) + ", outside its clusters";
            return kAccessDenied;
        }
        if (!seen.insert(n).second) {
            fault = "a chain that loops back to cluster " + std::to_string(n);
            return kAccessDenied;
        }
        // Checked before adding, so a chain of exactly most clusters passes and one more is
        // refused.
        if (clusters.size() == most) {
            fault = "a chain longer than its file";
            return kAccessDenied;
        }
        clusters.push_back(n);
        if (const DosError error = Entry(n, n)) return error;
    }
    return 0;
}

DosError Volume::Free(std::span<const std::uint32_t> clusters) {
    // Each cluster must be in use when it comes here, since each adds one to the free count
    // whatever its entry held.
    for (const std::uint32_t n : clusters) {
        if (const DosError error = SetEntry(n, kFreeCluster)) return error;
        ++free_change_;
    }
    return 0;
}

DosError Volume::CompareCopies(std::uint32_t index, const std::vector<std::uint8_t>& first) {
    std::vector<std::uint8_t> copy(SectorBytes());
    for (int c = 1; c < layout_.fat_count; ++c) {
        if (const DosError error = ReadSectors(layout_.FatSector(c) + index, copy)) return error;
        if (copy != first)
            return Fail(kAccessDenied,
                        "its FAT copies differ in sector " + std::to_string(index) + " of the FAT");
    }
    return 0;
}

DosError Volume::SearchStart(std::uint32_t& cluster) {
    if (!hint_read_) {
        if (const DosError error = ReadFsInfo()) return error;
        // Set only after a read that worked, so a failed one is tried again at the next search.
        hint_read_ = true;
    }
    cluster = next_free_;
    return 0;
}

DosError Volume::CheckCopiesAgree(std::uint32_t index) {
    FatSector* sector = nullptr;
    if (const DosError error = Fat(index, sector)) return error;
    // Compared with the bytes as read, since changes still held in memory are not on the disk in
    // any copy.
    return CompareCopies(index, sector->original);
}

DosError Volume::WriteFat() {
    // Entries taken and given back again leave a sector as it was: nothing to write there.
    for (auto& [index, sector] : fat_)
        sector.changed = sector.bytes != sector.original;
    // All changed sectors are compared before the first is written, so copies that differ stop the
    // whole update with the FAT on disk untouched.
    for (const auto& [index, sector] : fat_) {
        if (!sector.changed) continue;
        if (const DosError error = CompareCopies(index, sector.original)) return error;
    }
    for (auto& [index, sector] : fat_) {
        if (!sector.changed) continue;
        for (int c = 0; c < layout_.fat_count; ++c) {
            if (const DosError error = WriteSectors(layout_.FatSector(c) + index, sector.bytes))
                return error;
        }
        // Only once every copy has the new bytes do they become the original that later
        // comparisons use.
        sector.original = sector.bytes;
        sector.changed = false;
    }
    if (free_change_ == 0 || layout_.kind != FatKind::Fat32 || layout_.fsinfo_sector == 0) return 0;
    std::vector<std::uint8_t> info(SectorBytes());
    if (const DosError error = ReadSectors(layout_.fsinfo_sector, info)) return error;
    const std::uint32_t free_count = image::Le32(info, 488);
    const bool valid = image::Le32(info, 0) == kFsInfoLead &&
                       image::Le32(info, 484) == kFsInfoMiddle && free_count != kUnknown &&
                       free_count <= layout_.cluster_count;
    // A count already unknown (or past the clusters, which means the same) stays so.
    if (!valid) {
        free_change_ = 0;
        return 0;
    }
    // Signed 64-bit arithmetic lets the change be negative: 100 free, 5 taken and 2 given back
    // make 97. A result outside 0 to the cluster count shows that the stored count was wrong, and
    // it is then written as unknown.
    const std::int64_t now = std::int64_t{free_count} + free_change_;
    image::PutLe32(
        info, 488,
        now < 0 || now > layout_.cluster_count ? kUnknown : static_cast<std::uint32_t>(now));
    free_change_ = 0;
    return WriteSectors(layout_.fsinfo_sector, info);
}

}  // namespace vellmora::platform::fat
