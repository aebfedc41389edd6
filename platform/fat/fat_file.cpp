/*
 * Reads and writes one file of a FAT volume. A file is either read, cluster by cluster along its
 * chain, or written as a whole: Write gathers the bytes in memory and reserves clusters, and Close
 * puts them in place. PutInPlace first compares the new bytes with the old file and leaves equal
 * data alone; otherwise it writes the new chain, then the FAT, then the directory entry, and frees
 * the old chain last. The name's slot, the entry and the taken clusters are the state these steps
 * share, and each step relies on the one before it.
 */
#include "platform/fat/fat_file.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace vellmora::platform::fat {
namespace {

DosDateTime Now() {
    return PackLocalTime(std::time(nullptr));
}

// Rounds up: with 2048-byte clusters, 2048 bytes need 1, 2049 need 2 and 0 need none. The 64-bit
// sum keeps sizes near 4 GB from wrapping.
std::size_t ClustersFor(std::uint64_t bytes, std::uint32_t cluster_bytes) {
    return static_cast<std::size_t>((bytes + cluster_bytes - 1) / cluster_bytes);
}

// What DOS refuses to treat as a file, and for writing a read-only one.
DosError Refusal(Volume& volume, const FatName& name, bool for_writing) {
    if (name.root || (name.found && name.found->entry.IsFolder()))
        return volume.Refuse(kAccessDenied, "it is a folder");
    if (for_writing && name.found && (name.found->entry.Attributes() & kReadOnly))
        return volume.Refuse(kAccessDenied, "the file has the read-only attribute (ATTRIB +R)");
    return 0;
}

}  // namespace

FatFile::FatFile(Volume& volume, const FatName& name, bool writing)
    : volume_(&volume), name_(name), writing_(writing) {
    if (name.found) entry_ = name.found->entry;
}

DosError FatFile::Open(Volume& volume, const FatName& name, FatAccess access,
                       std::unique_ptr<FatFile>& file) {
    if (name.missing != 0) return name.missing;
    if (const DosError refused = Refusal(volume, name, access == FatAccess::ReadWrite))
        return refused;
    // ReadWrite access only adds the read-only test above. The file is still opened for reading,
    // and Write refuses it; data is replaced through Create alone.
    file = std::make_unique<FatFile>(volume, name, false);
    return 0;
}

DosError FatFile::Create(Volume& volume, const FatName& name, Cut cut,
                         std::unique_ptr<FatFile>& file) {
    // A missing file is what Create is for; any other failure, such as a missing folder, ends it.
    if (name.missing != 0 && name.missing != kFileNotFound) return name.missing;
    if (const DosError refused = Refusal(volume, name, true)) return refused;
    file = std::make_unique<FatFile>(volume, name, true);
    // Cut::Now puts an empty file in place at once. Otherwise the old file stays on the volume
    // until Close.
    if (cut == Cut::Now) return file->PutInPlace();
    return 0;
}

DosError FatFile::Chain(std::vector<std::uint32_t>& clusters) {
    const std::uint32_t first = entry_.FirstCluster(volume_->Layout().kind);
    clusters.clear();
    // No first cluster is right for an empty file only; with a size it means a damaged entry.
    if (first == kFreeCluster) return entry_.Size() == 0 ? 0 : kDiskReadError;
    std::string fault;
    const DosError error = volume_->Chain(
        first, ClustersFor(entry_.Size(), volume_->Layout().ClusterBytes()), clusters, fault);
    // The volume reports a damaged chain as kAccessDenied, which a caller would take for a
    // refusal, so it becomes a read error.
    return error == kAccessDenied ? kDiskReadError : error;
}

DosError FatFile::Read(std::uint8_t* dest, std::uint32_t count, std::uint32_t& done) {
    done = 0;
    if (writing_) return kAccessDenied;
    // The chain is followed at the first read and kept for later ones.
    if (clusters_.empty() && entry_.Size() != 0) {
        if (const DosError error = Chain(clusters_)) return error;
    }
    const std::uint32_t cluster_bytes = volume_->Layout().ClusterBytes();
    while (done < count && position_ < entry_.Size()) {
        const std::size_t index = position_ / cluster_bytes;
        // A chain shorter than the file's size is a damaged file.
        if (index >= clusters_.size()) return kDiskReadError;
        const std::uint32_t within = position_ % cluster_bytes;
        // Each step ends at the request, the cluster or the file, whichever comes first. With
        // 2048-byte clusters, size 5000, position 3000 and count 4000, it takes 1096 bytes from
        // cluster index 1, then 904 from index 2, and stops with done at 2000. Reaching the end is
        // no error.
        const std::uint32_t n =
            std::min({count - done, cluster_bytes - within, entry_.Size() - position_});
        if (const DosError error = volume_->ReadCluster(clusters_[index], within, {dest + done, n}))
            return error;
        done += n;
        position_ += n;
    }
    return 0;
}

DosError FatFile::Write(const std::uint8_t* source, std::uint32_t count, std::uint32_t& done) {
    done = 0;
    if (!writing_) return kAccessDenied;
    // Once a write has failed, the bytes gathered are gone, so later writes and Close repeat that
    // error.
    if (write_error_ != 0) return write_error_;
    const std::uint32_t cluster_bytes = volume_->Layout().ClusterBytes();
    // The clusters are taken as the file grows, so that a full disk shows at the write that
    // meets it, as on DOS; they are written only at the close.
    while (taken_.size() < ClustersFor(data_.size() + count, cluster_bytes)) {
        std::uint32_t cluster = 0;
        if (const DosError error = volume_->TakeFreeCluster(cluster)) {
            // The bytes that still had room: with two 2048-byte clusters taken and 3000 bytes
            // gathered, 1096. It has to be worked out before Abandon empties both lists.
            done = static_cast<std::uint32_t>(taken_.size() * cluster_bytes - data_.size());
            write_error_ = error;
            Abandon();
            return error;
        }
        taken_.push_back(cluster);
    }
    data_.insert(data_.end(), source, source + count);
    done = count;
    return 0;
}

std::uint32_t FatFile::Size() const {
    return writing_ ? static_cast<std::uint32_t>(data_.size()) : entry_.Size();
}

DosDateTime FatFile::Time() const {
    return stamp_ ? *stamp_ : entry_.Modified();
}

DosError FatFile::SetTime(DosDateTime stamp) {
    if (writing_) {
        // While writing, the date waits for Close, because the entry is not written before then.
        stamp_ = stamp;
        return 0;
    }
    DirEntry stamped = entry_;
    stamped.SetModified(stamp);
    // An unchanged date costs no write to the image.
    if (stamped.bytes == entry_.bytes) return 0;
    if (const DosError error = WriteEntry(*volume_, name_.found->slot, stamped)) return error;
    entry_ = stamped;
    return 0;
}

void FatFile::Abandon() {
    // No entry points to these clusters yet. Emptying the list keeps them from being freed again
    // once another file has them.
    volume_->Free(taken_);
    taken_.clear();
    data_.clear();
}

DosError FatFile::Close() {
    if (!writing_) return 0;
    if (write_error_ != 0) return write_error_;
    const DosError error = PutInPlace();
    // What was taken and not written goes with the FAT as held; the FAT is read again.
    if (error != 0) volume_->Forget();
    // The file counts as closed even after a failure, so another Close returns 0 and does not
    // repeat the work.
    writing_ = false;
    return error;
}

DosError FatFile::SameAsBefore(bool& same) {
    same = false;
    // A new file has nothing to compare, and a different size settles it without reading.
    if (!name_.found || entry_.Size() != data_.size()) return 0;
    std::vector<std::uint32_t> old;
    if (const DosError error = Chain(old)) return error;
    const std::uint32_t cluster_bytes = volume_->Layout().ClusterBytes();
    std::vector<std::uint8_t> bytes(cluster_bytes);
    for (std::size_t i = 0; i < old.size(); ++i) {
        const std::size_t at = i * cluster_bytes;
        // The last cluster is compared only as far as the data goes: for 5000 bytes, 904 of the
        // third 2048-byte cluster. What lies behind it is no part of the file.
        const std::size_t n = std::min<std::size_t>(cluster_bytes, data_.size() - at);
        if (const DosError error = volume_->ReadCluster(old[i], 0, {bytes.data(), n})) return error;
        if (std::memcmp(bytes.data(), data_.data() + at, n) != 0) return 0;
    }
    same = true;
    return 0;
}

DosError FatFile::PutInPlace() {
    bool same = false;
    if (const DosError error = SameAsBefore(same)) return error;
    if (same) return KeepAsBefore();
    std::vector<std::uint32_t> old;
    if (name_.found) {
        // Must come before WriteNewEntry, which replaces entry_ and with it the only way to the
        // old chain.
        if (const DosError error = Chain(old)) return error;
    }
    if (const DosError error = WriteNewChain()) return error;
    if (const DosError error = WriteNewEntry()) return error;
    // Only once no entry points to it does the old chain go.
    if (const DosError error = volume_->Free(old)) return error;
    // WriteNewEntry wrote the FAT with both chains in use; this second write records that the old
    // one is free.
    return volume_->WriteFat();
}

// The file's bytes as they were: the clusters taken for them go back, and only a date set on the
// file is written, into its entry.
DosError FatFile::KeepAsBefore() {
    volume_->Free(taken_);
    taken_.clear();
    // Without a date set by the caller the entry keeps its old date and archive bit, as if nothing
    // had been written.
    if (stamp_ && *stamp_ != entry_.Modified()) {
        DirEntry stamped = entry_;
        stamped.SetModified(*stamp_);
        if (const DosError error = WriteEntry(*volume_, name_.found->slot, stamped)) return error;
        entry_ = stamped;
    }
    return volume_->WriteFat();
}

// The new data first, into clusters no entry points to yet.
DosError FatFile::WriteNewChain() {
    const FatLayout& layout = volume_->Layout();
    std::vector<std::uint8_t> cluster(layout.ClusterBytes());
    for (std::size_t i = 0; i < taken_.size(); ++i) {
        const std::size_t at = i * cluster.size();
        const std::size_t n = std::min(cluster.size(), data_.size() - at);
        // The buffer still holds the previous cluster, so the rest is zeroed; otherwise its bytes
        // would reach the disk behind the end of the file.
        std::fill(std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(at), n, cluster.begin()),
                  cluster.end(), 0);
        if (const DosError error = volume_->WriteSectors(layout.ClusterSector(taken_[i]), cluster))
            return error;
        // Clusters need not be neighbours: each entry names the next one taken, and the last ends
        // the chain.
        const std::uint32_t next = i + 1 < taken_.size() ? taken_[i + 1] : kEndOfChain;
        if (const DosError error = volume_->SetEntry(taken_[i], next)) return error;
    }
    return 0;
}

// The entry then points to the new chain. A new file's entry goes into a free slot, which may grow
// its folder by a cluster.
DosError FatFile::WriteNewEntry() {
    DirEntry entry = entry_;
    EntrySlot slot;
    const DosDateTime now = Now();
    if (name_.found) {
        slot = name_.found->slot;
        entry.SetAttributes(entry.Attributes() | kArchive);
    } else {
        // Comes before the FAT is written, since a folder that grows takes a cluster of its own.
        if (const DosError error = FreeSlot(*volume_, name_.folder, slot)) return error;
        entry = DirEntry{};
        entry.SetName(name_.name);
        entry.SetAttributes(kArchive);
        entry.SetCreated(stamp_.value_or(now));
    }
    // The chain must be in the FAT on the volume before an entry points to it.
    if (const DosError error = volume_->WriteFat()) return error;

    // An empty file gets no first cluster and size 0, the pair that Chain accepts as empty.
    entry.SetFirstCluster(taken_.empty() ? kFreeCluster : taken_.front());
    entry.SetSize(static_cast<std::uint32_t>(data_.size()));
    entry.SetModified(stamp_.value_or(now));
    if (const DosError error = WriteEntry(*volume_, slot, entry)) return error;
    entry_ = entry;
    // A file made by Cut::Now is put in place again at Close; with the slot remembered, that
    // updates this entry and does not add a second one of the same name.
    name_.found = FoundEntry{.slot = slot, .entry = entry};
    // The clusters belong to the entry now. Left in the list, they would be freed by a later
    // Abandon while the file still uses them.
    taken_.clear();
    return 0;
}

}  // namespace vellmora::platform::fat
