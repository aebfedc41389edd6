/*
 * Turns a folder number into the list of its sectors and walks them slot by slot, 32 bytes at a
 * time. The entry walk, the name search and the search for a free slot are all callbacks on that
 * one walk. Entries go straight to their sector on disk, but a folder that grows changes the FAT
 * only in the volume's memory, so the caller has to write the FAT afterwards for the new cluster
 * to last.
 */
#include "platform/fat/fat_folder.h"

#include <algorithm>

#include "platform/image/bytes.h"

namespace vellmora::platform::fat {
namespace {

constexpr std::uint32_t kEntryBytes = 32;
constexpr std::uint8_t kEndOfFolder = 0x00, kDeleted = 0xE5;
constexpr std::uint8_t kLongNamePiece = 0x0F, kLongNameMask = 0x3F;
constexpr std::uint32_t kMostFolderEntries = 65536;

// A long-name piece has the four low attribute bits set and neither the folder nor the archive
// bit; the two top bits are ignored, so CFh counts as a piece and 2Fh does not.
bool IsLongNamePiece(std::span<const std::uint8_t> entry) {
    return (entry[11] & kLongNameMask) == kLongNamePiece;
}

}  // namespace

ShortName DirEntry::Name() const {
    ShortName name;
    std::copy_n(bytes.begin(), name.size(), name.begin());
    return name;
}

// FAT32 keeps the upper 16 bits apart, at offset 20: 0001h there and 0002h at 26 give cluster
// 10002h. On FAT12 and FAT16 offset 20 is no part of the number and is left out.
std::uint32_t DirEntry::FirstCluster(FatKind kind) const {
    const std::uint32_t low = image::Le16(bytes, 26);
    return kind == FatKind::Fat32 ? std::uint32_t{image::Le16(bytes, 20)} << 16 | low : low;
}

std::uint32_t DirEntry::Folder(const FatLayout& layout) const {
    const std::uint32_t cluster = FirstCluster(layout.kind);
    return cluster == layout.root_cluster ? 0 : cluster;
}

// With clusters of 4,096 bytes this is 65,536 * 32 / 4,096 + 1 = 513; the added one covers a
// division that leaves a remainder.
std::size_t MostFolderClusters(const FatLayout& layout) {
    return kMostFolderEntries * kEntryBytes / layout.ClusterBytes() + 1;
}

std::uint32_t DirEntry::Size() const {
    return image::Le32(bytes, 28);
}

DosDateTime DirEntry::Modified() const {
    return {.time = image::Le16(bytes, 22), .date = image::Le16(bytes, 24)};
}

void DirEntry::SetName(const ShortName& name) {
    std::copy(name.begin(), name.end(), bytes.begin());
}

void DirEntry::SetFirstCluster(std::uint32_t cluster) {
    image::PutLe16(bytes, 20, static_cast<std::uint16_t>(cluster >> 16));
    image::PutLe16(bytes, 26, static_cast<std::uint16_t>(cluster));
}

void DirEntry::SetSize(std::uint32_t size) {
    image::PutLe32(bytes, 28, size);
}

void DirEntry::SetModified(DosDateTime stamp) {
    image::PutLe16(bytes, 22, stamp.time);
    image::PutLe16(bytes, 24, stamp.date);
    image::PutLe16(bytes, 18, stamp.date);
}

void DirEntry::SetCreated(DosDateTime stamp) {
    // Byte 13 refines the creation time below the two-second step of a DOS time; the stamp has
    // nothing so fine, so it is cleared.
    bytes[13] = 0;
    image::PutLe16(bytes, 14, stamp.time);
    image::PutLe16(bytes, 16, stamp.date);
}

DosError FolderSectors(Volume& volume, std::uint32_t folder, std::vector<std::uint32_t>& sectors,
                       std::string& fault) {
    const FatLayout& layout = volume.Layout();
    sectors.clear();
    // Only the fixed root of FAT12 and FAT16 has no chain to follow: its sectors lie in one run.
    if (folder == 0 && layout.kind != FatKind::Fat32) {
        for (std::uint32_t s = 0; s < layout.root_dir_sectors; ++s)
            sectors.push_back(layout.RootSector() + s);
        return 0;
    }
    const std::uint32_t first = folder == 0 ? layout.root_cluster : folder;
    std::vector<std::uint32_t> clusters;
    if (const DosError error = volume.Chain(first, MostFolderClusters(layout), clusters, fault))
        return error;
    for (const std::uint32_t cluster : clusters) {
        for (std::uint32_t s = 0; s < layout.sectors_per_cluster; ++s)
            sectors.push_back(layout.ClusterSector(cluster) + s);
    }
    return 0;
}

namespace {

// Every slot of the folder in order, with its bytes, until each returns false.
DosError ForEachSlot(
    Volume& volume, std::uint32_t folder,
    const std::function<bool(const EntrySlot&, std::span<const std::uint8_t>)>& each) {
    // Running out of sectors and being stopped by each both return 0, so a caller learns which it
    // was from what its callback noted. The bytes passed to each lie in one buffer that the next
    // sector overwrites, so they must be copied to be kept.
    std::vector<std::uint32_t> sectors;
    std::string fault;
    if (const DosError error = FolderSectors(volume, folder, sectors, fault)) return error;
    std::vector<std::uint8_t> sector(volume.SectorBytes());
    for (const std::uint32_t at : sectors) {
        if (const DosError error = volume.ReadSectors(at, sector)) return error;
        for (std::uint32_t i = 0; i < volume.SectorBytes() / kEntryBytes; ++i) {
            if (!each({.sector = at, .index = i},
                      std::span(sector).subspan(i * kEntryBytes, kEntryBytes)))
                return 0;
        }
    }
    return 0;
}

}  // namespace

DosError ForEachEntry(Volume& volume, std::uint32_t folder,
                      const std::function<bool(const FoundEntry&)>& each) {
    return ForEachSlot(volume, folder, [&](const EntrySlot& slot, auto bytes) {
        // Slots behind the end mark may hold old bytes, so the walk stops here instead of skipping
        // on.
        if (bytes[0] == kEndOfFolder) return false;
        if (bytes[0] == kDeleted || IsLongNamePiece(bytes) || (bytes[11] & kVolumeLabel))
            return true;
        FoundEntry found{.slot = slot, .entry = {}};
        std::copy(bytes.begin(), bytes.end(), found.entry.bytes.begin());
        return each(found);
    });
}

DosError FindEntry(Volume& volume, std::uint32_t folder, const ShortName& name,
                   std::optional<FoundEntry>& found) {
    // Cleared first, so that a result of 0 with found empty means the name is not there. The first
    // entry that matches ends the walk.
    found.reset();
    return ForEachEntry(volume, folder, [&](const FoundEntry& entry) {
        if (entry.entry.Name() != name) return true;
        found = entry;
        return false;
    });
}

namespace {

// A folder grown by a zeroed cluster; slot is its first entry.
DosError Grow(Volume& volume, std::uint32_t folder, EntrySlot& slot) {
    const FatLayout& layout = volume.Layout();
    if (folder == 0 && layout.kind != FatKind::Fat32)
        return volume.Refuse(kAccessDenied, "the root folder is full (" +
                                                std::to_string(layout.root_entries) + " entries)");

    std::vector<std::uint32_t> clusters;
    std::string fault;
    const std::uint32_t first = folder == 0 ? layout.root_cluster : folder;
    if (const DosError error = volume.Chain(first, MostFolderClusters(layout), clusters, fault))
        return error;
    // The order matters: the cluster is taken, which also marks it as the end of a chain, then
    // zeroed on disk, and only then linked behind the folder's last one. A failed zeroing thus
    // leaves the folder's chain as it was, and no chain leads to old data that would read as
    // entries. Zero bytes read as the end mark.
    std::uint32_t grown = 0;
    if (const DosError error = volume.TakeFreeCluster(grown)) return error;
    const std::vector<std::uint8_t> zeros(layout.ClusterBytes());
    if (const DosError error = volume.WriteSectors(layout.ClusterSector(grown), zeros))
        return error;
    if (const DosError error = volume.SetEntry(clusters.back(), grown)) return error;
    slot = {.sector = layout.ClusterSector(grown), .index = 0};
    return 0;
}

}  // namespace

DosError FreeSlot(Volume& volume, std::uint32_t folder, EntrySlot& slot) {
    bool found = false;
    bool behind_long_name = false;
    std::optional<EntrySlot> passed_end;  // an end mark left behind orphan long-name pieces
    if (const DosError error = ForEachSlot(volume, folder, [&](const EntrySlot& at, auto bytes) {
            // Past the end mark every slot is free, whatever it holds.
            const bool free = bytes[0] == kEndOfFolder || bytes[0] == kDeleted || passed_end;
            // A free slot right behind a long-name piece is passed over, and the one after it can
            // be taken, as behind_long_name is false again by then. With a piece in slot 4 and
            // deleted entries in 5 and 6, slot 6 is the answer.
            if (free && !behind_long_name) {
                slot = at;
                found = true;
                return false;
            }
            if (bytes[0] == kEndOfFolder && !passed_end) passed_end = at;
            behind_long_name = !free && IsLongNamePiece(bytes);
            return true;
        }))
        return error;
    if (!found) {
        if (const DosError error = Grow(volume, folder, slot)) return error;
    }
    // The slot chosen lies past an end mark, where no reader would get to it. The mark is turned
    // into a deleted entry so that the walk goes on: with a piece in slot 4 and the end mark in 5,
    // slot 5 becomes deleted and the new entry goes into 6, or into a new cluster if 5 was the
    // last slot.
    if (!passed_end) return 0;
    DirEntry bridge;
    bridge.bytes[0] = kDeleted;
    return WriteEntry(volume, *passed_end, bridge);
}

DosError WriteEntry(Volume& volume, const EntrySlot& slot, const DirEntry& entry) {
    // Disk writes are whole sectors, so the neighbouring entries are read first and written back
    // unchanged.
    std::vector<std::uint8_t> sector(volume.SectorBytes());
    if (const DosError error = volume.ReadSectors(slot.sector, sector)) return error;
    std::copy(entry.bytes.begin(), entry.bytes.end(), sector.begin() + slot.index * kEntryBytes);
    return volume.WriteSectors(slot.sector, sector);
}

}  // namespace vellmora::platform::fat
