#pragma once

// Private to the DOS file layer: the folders of a FAT volume and their 32-byte entries. A folder
// is named by its first cluster, 0 standing for the root (a fixed area on FAT12 and FAT16, a chain
// on FAT32), as a ".." entry names the root.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_types.h"
#include "platform/fat/fat_names.h"
#include "platform/fat/fat_volume.h"

namespace vellmora::platform::fat {

inline constexpr std::uint8_t kReadOnly = 0x01, kVolumeLabel = 0x08, kFolder = 0x10,
                              kArchive = 0x20;

// The most clusters a folder's chain may have: DOS keeps at most 65,536 entries in a folder, and
// a longer chain is a damaged one.
std::size_t MostFolderClusters(const FatLayout& layout);

// A folder entry's bytes, with its fields by name.
struct DirEntry {
    std::array<std::uint8_t, 32> bytes{};

    ShortName Name() const;
    std::uint8_t Attributes() const { return bytes[11]; }
    bool IsFolder() const { return (Attributes() & kFolder) != 0; }
    std::uint32_t FirstCluster(FatKind kind) const;
    // The folder a folder's entry stands for, as folders are named here (0 for the root, which
    // some writers name by FAT32's root cluster in a ".." entry).
    std::uint32_t Folder(const FatLayout& layout) const;
    std::uint32_t Size() const;
    DosDateTime Modified() const;

    void SetName(const ShortName& name);
    void SetAttributes(std::uint8_t attributes) { bytes[11] = attributes; }
    void SetFirstCluster(std::uint32_t cluster);
    void SetSize(std::uint32_t size);
    // The modification time and date, and the access date with them.
    void SetModified(DosDateTime stamp);
    // A new file's creation fields, from the same moment.
    void SetCreated(DosDateTime stamp);
};

// Where an entry lies: its sector (counted from the boot sector) and its place in it.
struct EntrySlot {
    std::uint32_t sector = 0;
    std::uint32_t index = 0;
};

struct FoundEntry {
    EntrySlot slot;
    DirEntry entry;
};

// The sectors of a folder, in order; a folder whose chain is damaged is kAccessDenied with fault.
DosError FolderSectors(Volume& volume, std::uint32_t folder, std::vector<std::uint32_t>& sectors,
                       std::string& fault);

// Calls each for every entry in use (not deleted, no long-name piece, no volume label), up to the
// end mark; each returns false to stop.
DosError ForEachEntry(Volume& volume, std::uint32_t folder,
                      const std::function<bool(const FoundEntry&)>& each);

// The entry of that name, or nothing.
DosError FindEntry(Volume& volume, std::uint32_t folder, const ShortName& name,
                   std::optional<FoundEntry>& found);

// A free slot for a new entry: a deleted one or the first past the end, but never one right behind
// the long-name pieces of a name whose own entry is gone (a later reader would take them as this
// entry's long name). A folder with no room grows by a cluster; the fixed root cannot
// (kAccessDenied, as DOS answers when its root is full).
DosError FreeSlot(Volume& volume, std::uint32_t folder, EntrySlot& slot);

// Writes the entry into its slot, one sector written.
DosError WriteEntry(Volume& volume, const EntrySlot& slot, const DirEntry& entry);

}  // namespace vellmora::platform::fat
