#pragma once

// Private to the DOS file layer: a FAT volume inside a disk image, sector by sector. Its FAT is
// read a sector at a time as entries are asked for (a FAT32 card's FAT is megabytes: it is never
// read whole), and the entries changed are held until WriteFat puts each changed sector into
// every copy of the FAT at once.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_types.h"
#include "platform/image/disk_image.h"
#include "platform/image/volume.h"

namespace vellmora::platform::fat {

using image::FatKind;
using image::FatLayout;

// FAT entry values as the engine speaks them, the same for all three kinds.
inline constexpr std::uint32_t kFreeCluster = 0;
inline constexpr std::uint32_t kEndOfChain = 0x0FFFFFFF;

class Volume {
  public:
    Volume(image::DiskImage& disk, std::uint64_t offset, const FatLayout& layout);

    const FatLayout& Layout() const { return layout_; }
    std::uint32_t SectorBytes() const { return layout_.bytes_per_sector; }
    bool IsCluster(std::uint32_t value) const {
        return value >= 2 && value <= layout_.cluster_count + 1;
    }
    // End of chain, the kind's values of FF8h and up folded to kEndOfChain.
    bool IsEnd(std::uint32_t value) const { return value == kEndOfChain; }

    // Sectors counted from the boot sector. 0, or the DOS error (the host's reason in Failure).
    DosError ReadSectors(std::uint32_t sector, std::span<std::uint8_t> dest);
    DosError WriteSectors(std::uint32_t sector, std::span<const std::uint8_t> bytes);

    // Bytes of a cluster's data, from a byte offset within it.
    DosError ReadCluster(std::uint32_t cluster, std::uint32_t at, std::span<std::uint8_t> dest);

    // Entry n of the first FAT, end marks folded to kEndOfChain and bad marks kept as read;
    // a FAT that cannot be read gives the error.
    DosError Entry(std::uint32_t n, std::uint32_t& value);
    // Entry n as it stands, its kind's bits only (entry 1's flags, say).
    DosError RawEntry(std::uint32_t n, std::uint32_t& value);
    // Changes entry n in the FAT as held here; FAT32's top four bits stay as they were.
    DosError SetEntry(std::uint32_t n, std::uint32_t value);
    // The next free cluster from where the last search ended (at first FSInfo's hint, or cluster
    // 2), taken at once (marked end of chain); kDiskFull when there is none.
    DosError TakeFreeCluster(std::uint32_t& cluster);
    // The clusters of the chain that starts at first, in order; a chain that loops, leaves the
    // valid clusters, holds a free entry or has more than most clusters is kAccessDenied with
    // fault saying so.
    DosError Chain(std::uint32_t first, std::size_t most, std::vector<std::uint32_t>& clusters,
                   std::string& fault);
    // Marks the clusters free.
    DosError Free(std::span<const std::uint32_t> clusters);
    // Whether every copy of the FAT holds the same bytes in a FAT sector (counted within a copy);
    // kAccessDenied with the reason in Failure when they differ.
    DosError CheckCopiesAgree(std::uint32_t index);
    // Where the search for a free cluster would start: FSInfo's hint, or cluster 2.
    DosError SearchStart(std::uint32_t& cluster);
    // Every changed FAT sector into every copy, after checking that the copies agreed there; then
    // FSInfo's free count. A refusal (copies that differ) is kAccessDenied with the reason in
    // Failure and nothing written.
    DosError WriteFat();

    // Forgets what was read of the FAT: another run may have written it since. Changes not yet
    // written go too.
    void Forget();

    // Why the last operation failed, for the user: the host's reason, or the volume's fault.
    const std::string& Failure() const { return failure_; }
    // Gives error with its reason for the user, the volume's own (a read-only file, a full root).
    DosError Refuse(DosError error, std::string why) { return Fail(error, std::move(why)); }
    // Takes the reason, so that the next failure without one of its own shows none.
    std::string TakeFailure() { return std::exchange(failure_, {}); }
    // The byte of a FAT copy where entry n begins.
    std::uint32_t EntryOffset(std::uint32_t n) const;

  private:
    struct FatSector {
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint8_t> original;  // as read, to compare with the other copies
        bool changed = false;
    };
    DosError Fat(std::uint32_t index, FatSector*& sector);
    DosError FatByte(std::uint32_t at, std::uint8_t*& byte, bool changing);
    DosError ReadFsInfo();
    DosError CompareCopies(std::uint32_t index, const std::vector<std::uint8_t>& first);
    DosError Fail(DosError error, std::string why);

    image::DiskImage& disk_;
    std::uint64_t offset_;
    FatLayout layout_;
    std::map<std::uint32_t, FatSector> fat_;  // sectors of the first FAT read so far
    std::uint32_t next_free_ = 2;             // where the search for a free cluster goes on
    bool hint_read_ = false;                  // FSInfo's hint for it taken
    std::int64_t free_change_ = 0;            // clusters taken (-) and freed (+) since WriteFat
    std::string failure_;
};

}  // namespace vellmora::platform::fat
