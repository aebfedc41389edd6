#include "platform/fat/fat_check.h"

#include <set>
#include <unordered_map>
#include <vector>

#include "platform/fat/fat_folder.h"

namespace vellmora::platform::fat {
namespace {

constexpr std::string_view kWayOut = "; repair it with fsck.fat before vellmora writes to it";

// Entry 1's flags: a cleared bit means the volume was not unmounted cleanly, or had an error.
struct Entry1Flags {
    std::uint32_t clean, no_error;
};
constexpr Entry1Flags kFat16Flags{1u << 15, 1u << 14}, kFat32Flags{1u << 27, 1u << 26};

bool IsDotEntry(const DirEntry& entry) {
    return entry.bytes[0] == '.';
}

// The chains of the folders looked at, each cluster with the name of whose chain holds it, and
// the FAT sectors that hold their entries.
class ChainCheck {
  public:
    explicit ChainCheck(Volume& volume) : volume_(volume) {}

    // The chain starting at first belongs to owner; most is how many clusters it may have, least
    // how many its size needs.
    std::string Claim(const std::string& owner, std::uint32_t first, std::size_t most,
                      std::size_t least);
    std::string Folder(const std::string& path, std::uint32_t folder);
    const std::set<std::uint32_t>& FatSectors() const { return fat_sectors_; }
    bool Claimed(std::uint32_t cluster) const { return owners_.contains(cluster); }

  private:
    void Note(std::uint32_t n);

    Volume& volume_;
    std::unordered_map<std::uint32_t, std::string> owners_;
    std::set<std::uint32_t> fat_sectors_;
};

void ChainCheck::Note(std::uint32_t n) {
    const std::uint32_t at = volume_.EntryOffset(n);
    const std::uint32_t width = volume_.Layout().kind == FatKind::Fat32 ? 4 : 2;
    fat_sectors_.insert(at / volume_.SectorBytes());
    fat_sectors_.insert((at + width - 1) / volume_.SectorBytes());
}

std::string ChainCheck::Claim(const std::string& owner, std::uint32_t first, std::size_t most,
                              std::size_t least) {
    std::vector<std::uint32_t> clusters;
    std::string fault;
    if (const DosError error = volume_.Chain(first, most, clusters, fault)) {
        if (error != kAccessDenied) return "it cannot be read: " + volume_.Failure();
        return owner + " has " + fault;
    }
    if (clusters.size() < least) return owner + " has a chain shorter than its size";
    for (const std::uint32_t n : clusters) {
        Note(n);
        const auto [held, fresh] = owners_.emplace(n, owner);
        if (!fresh)
            return owner + " and " + held->second + " are cross-linked (both use cluster " +
                   std::to_string(n) + ")";
    }
    return {};
}

std::string ChainCheck::Folder(const std::string& path, std::uint32_t folder) {
    const FatLayout& layout = volume_.Layout();
    const std::uint32_t cluster_bytes = layout.ClusterBytes();
    std::string fault;
    std::vector<std::uint32_t> sectors;
    if (FolderSectors(volume_, folder, sectors, fault) != 0)
        return path + (fault.empty() ? " cannot be read: " + volume_.Failure() : " has " + fault);
    std::string found;
    const DosError error = ForEachEntry(volume_, folder, [&](const FoundEntry& at) {
        const DirEntry& entry = at.entry;
        if (IsDotEntry(entry)) return true;
        const std::string name =
            (path.ends_with('\\') ? path : path + "\\") + ShownName(entry.Name());
        const std::uint32_t first = entry.FirstCluster(layout.kind);
        if (first == kFreeCluster) {
            if (entry.IsFolder() || entry.Size() != 0) found = name + " has no clusters";
            return found.empty();
        }
        const std::size_t clusters =
            (std::uint64_t{entry.Size()} + cluster_bytes - 1) / cluster_bytes;
        found = entry.IsFolder() ? Claim(name, first, MostFolderClusters(layout), 1)
                                 : Claim(name, first, std::max<std::size_t>(clusters, 1), clusters);
        return found.empty();
    });
    if (error != 0) return path + " cannot be read: " + volume_.Failure();
    return found;
}

std::string Fault(Volume& volume, std::uint32_t folder, const std::string& path) {
    const FatLayout& layout = volume.Layout();
    if (layout.dirty) return "it is marked dirty in its boot sector (not cleanly unmounted)";
    if (layout.kind != FatKind::Fat12) {
        const Entry1Flags flags = layout.kind == FatKind::Fat16 ? kFat16Flags : kFat32Flags;
        std::uint32_t entry1 = 0;
        if (volume.RawEntry(1, entry1) != 0) return "it cannot be read: " + volume.Failure();
        if (!(entry1 & flags.clean)) return "it is marked dirty in its FAT (not cleanly unmounted)";
        if (!(entry1 & flags.no_error)) return "it is marked in its FAT as having had disk errors";
    }

    ChainCheck chains(volume);
    if (layout.kind == FatKind::Fat32) {
        if (std::string fault =
                chains.Claim("the root folder", layout.root_cluster, MostFolderClusters(layout), 1);
            !fault.empty())
            return fault;
    }
    if (std::string fault = chains.Folder("\\", 0); !fault.empty()) return fault;
    // The catalogue's folder, when it lies deeper than the root's own folders, has its own chain
    // looked at too.
    if (folder != 0 && !chains.Claimed(folder)) {
        if (std::string fault = chains.Claim(path, folder, MostFolderClusters(layout), 1);
            !fault.empty())
            return fault;
    }
    if (folder != 0) {
        if (std::string fault = chains.Folder(path, folder); !fault.empty()) return fault;
    }

    // The FAT sectors the run may write: those of the chains it may free, and where it looks for
    // free clusters.
    std::set<std::uint32_t> sectors = chains.FatSectors();
    std::uint32_t start = 0;
    if (volume.SearchStart(start) != 0) return "it cannot be read: " + volume.Failure();
    const std::uint32_t first_free = volume.EntryOffset(start) / volume.SectorBytes();
    sectors.insert(first_free);
    if (first_free + 1 < layout.sectors_per_fat) sectors.insert(first_free + 1);
    for (const std::uint32_t index : sectors) {
        if (const DosError error = volume.CheckCopiesAgree(index)) {
            return error == kAccessDenied ? volume.Failure()
                                          : "it cannot be read: " + volume.Failure();
        }
    }
    return {};
}

}  // namespace

std::string CheckBeforeWriting(Volume& volume, std::uint32_t folder, const std::string& path) {
    const FatLayout& layout = volume.Layout();
    // Every copy of the FAT is written: a volume that keeps only one in use cannot take that.
    if (layout.kind == FatKind::Fat32 && (layout.fat32_flags & 0x80) != 0) {
        return "the volume has FAT32 mirroring switched off (only FAT " +
               std::to_string(layout.fat32_flags & 0x0F) +
               " in use), which vellmora does not write";
    }
    std::string fault = Fault(volume, folder, path);
    if (fault.empty()) return {};
    return "the volume is not safe to write: " + fault + std::string(kWayOut);
}

}  // namespace vellmora::platform::fat
