#include "platform/image/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/deferred_signals.h"
#include "platform/host_errors.h"
#include "platform/image/disk_io.h"

namespace vellmora::platform::image {
namespace {

// A journal's file, closed on every way out.
class JournalFd {
  public:
    explicit JournalFd(int fd) : fd_(fd) {}
    ~JournalFd() {
        if (fd_ >= 0) close(fd_);
    }
    JournalFd(const JournalFd&) = delete;
    JournalFd& operator=(const JournalFd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

bool ReadWhole(int fd, std::vector<std::uint8_t>& bytes) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    bytes.resize(static_cast<std::size_t>(st.st_size));
    return disk_io::ReadAt(fd, 0, bytes);
}

// The journal on disk, flushed with its folder, before the image's first write; a journal not
// written whole is taken back.
std::string WriteJournal(const std::vector<std::uint8_t>& bytes, const JournalPlace& place,
                         const std::string& image_path) {
    const JournalFd journal_fd(disk_io::Create(place.folder, place.name.c_str()));
    if (journal_fd.get() < 0) return host::FailedFor("cannot make the undo journal " + place.path);
    if (!disk_io::WriteAt(journal_fd.get(), 0, bytes) || !disk_io::Flush(journal_fd.get()) ||
        !disk_io::FlushFolder(place.folder)) {
        const std::string reason = host::FailedFor("cannot write the undo journal " + place.path);
        disk_io::Remove(place.folder, place.name.c_str());
        return reason + "; " + image_path + " was not changed";
    }
    return {};
}

// The offset of the first byte that the device holds as neither the journal's old bytes nor the
// bytes its transaction was writing there, or none: a journal whose device holds such a byte was
// made on another one, and putting it back would overwrite that one's data with the first's. Byte
// for byte, since a write cut off by a power loss may have reached a sector only in part.
bool FirstMisfit(int fd, const UndoJournal& journal, std::optional<std::uint64_t>& misfit) {
    misfit.reset();
    std::vector<std::uint8_t> held;
    for (const UndoRecord& record : journal.records) {
        held.resize(record.old.size());
        if (!disk_io::ReadAt(fd, record.offset, held)) return false;
        for (std::size_t i = 0; i < held.size(); ++i) {
            if (held[i] != record.old[i] && held[i] != record.now[i]) {
                misfit = record.offset + i;
                return true;
            }
        }
    }
    return true;
}

std::string MadeOnAnother(const std::string& image_path, const ImageIdentity& identity,
                          const JournalPlace& place, std::uint64_t misfit) {
    const std::string at = "byte " + std::to_string(misfit) + " of " + image_path +
                           " is neither as it was before the run that was cut short nor as that "
                           "run was writing it";
    if (identity.inode == 0)
        return "the undo journal " + place.path + " was left by a run cut short on another card " +
               "than the one now in " + image_path + " (" + at + "): both are left as they " +
               "are; put the card that was being written back in and run again, or remove the " +
               "journal to give up that card's rollback";
    return "the undo journal " + place.path + " does not fit " + image_path + " as it is now (" +
           at + ": another program has changed it since): both are left as they are; remove the " +
           "journal to give up the rollback";
}

}  // namespace

ImageFile::ImageFile(int fd, std::string path, ImageIdentity identity)
    : fd_(fd), path_(std::move(path)), identity_(identity), length_(identity.length) {}

bool ImageFile::Read(std::uint64_t offset, std::span<std::uint8_t> dest) const {
    if (!disk_io::ReadAt(fd_, offset, dest)) return false;
    const std::uint64_t end = offset + dest.size();
    for (auto it = blocks_.lower_bound(offset - offset % kBlock); it != blocks_.end(); ++it) {
        const std::uint64_t block = it->first;
        if (block >= end) break;
        const std::uint64_t from = std::max(block, offset);
        const std::uint64_t to = std::min(block + kBlock, end);
        std::memcpy(dest.data() + (from - offset), it->second.now + (from - block), to - from);
    }
    return true;
}

bool ImageFile::Write(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    std::uint64_t at = offset;
    while (!bytes.empty()) {
        const std::uint64_t block = at - at % kBlock;
        auto [it, made] = blocks_.try_emplace(block);
        if (made) {
            // Beyond the file's old end the old bytes are zeros, which shortening gives back.
            if (!disk_io::ReadAt(fd_, block, it->second.old)) {
                blocks_.erase(it);
                return false;
            }
            std::memcpy(it->second.now, it->second.old, kBlock);
        }
        const std::size_t within = static_cast<std::size_t>(at - block);
        const std::size_t n = std::min<std::size_t>(kBlock - within, bytes.size());
        std::memcpy(it->second.now + within, bytes.data(), n);
        bytes = bytes.subspan(n);
        at += n;
    }
    length_ = std::max(length_, at);
    return true;
}

void ImageFile::Grow(std::uint64_t length) {
    length_ = std::max(length_, length);
}

void ImageFile::Discard() {
    blocks_.clear();
    length_ = identity_.length;
}

std::string ImageFile::Commit(const JournalPlace& place) {
    std::map<std::uint64_t, Block*> changed;
    for (auto& [offset, block] : blocks_)
        if (std::memcmp(block.old, block.now, kBlock) != 0) changed.emplace(offset, &block);
    std::string failed;
    if (!changed.empty() || length_ != identity_.length) failed = WriteChanges(changed, place);
    if (failed.empty()) identity_.length = length_;
    Discard();
    return failed;
}

std::string ImageFile::WriteChanges(const Changes& changed, const JournalPlace& place) {
    const UndoJournal journal = JournalOf(changed);
    const DeferredSignals deferred;
    if (std::string fault = WriteJournal(EncodeJournal(journal), place, path_); !fault.empty())
        return fault;
    if (!WriteRuns(changed)) {
        const std::string reason = host::FailedFor("cannot write " + path_);
        if (!ApplyUndo(fd_, journal))
            return reason + "; the undo journal " + place.path +
                   " is kept, and the next run puts the image back as it was";
        disk_io::Remove(place.folder, place.name.c_str());
        disk_io::FlushFolder(place.folder);
        return reason + "; it was put back as it was";
    }
    // Written whole: should the journal's removal not reach the disk before a power loss, the
    // next run undoes the change whole, which leaves the image as it was before it.
    if (!disk_io::Remove(place.folder, place.name.c_str()))
        return host::FailedFor("the change was written to " + path_ + ", but its undo journal " +
                               place.path + " cannot be removed, and the next run would undo it");
    disk_io::FlushFolder(place.folder);
    return {};
}

// The old bytes in runs, up to the old end: what lies beyond it goes with the old length.
UndoJournal ImageFile::JournalOf(const Changes& changed) const {
    UndoJournal journal{.image = identity_, .records = {}};
    for (const auto& [offset, block] : changed) {
        if (offset >= identity_.length) break;
        const std::size_t n = static_cast<std::size_t>(std::min(kBlock, identity_.length - offset));
        UndoRecord* last = journal.records.empty() ? nullptr : &journal.records.back();
        if (last == nullptr || last->offset + last->old.size() != offset)
            last =
                &journal.records.emplace_back(UndoRecord{.offset = offset, .old = {}, .now = {}});
        last->old.insert(last->old.end(), block->old, block->old + n);
        last->now.insert(last->now.end(), block->now, block->now + n);
    }
    return journal;
}

// The new length, then one write for each run of changed blocks, flushed.
bool ImageFile::WriteRuns(const Changes& changed) {
    bool written = length_ == identity_.length || disk_io::Resize(fd_, length_);
    for (auto it = changed.begin(); written && it != changed.end();) {
        std::vector<std::uint8_t> run;
        const std::uint64_t start = it->first;
        std::uint64_t next = start;
        for (; it != changed.end() && it->first == next; ++it, next += kBlock)
            run.insert(run.end(), it->second->now, it->second->now + kBlock);
        run.resize(static_cast<std::size_t>(std::min<std::uint64_t>(next, length_) - start));
        written = disk_io::WriteAt(fd_, start, run);
    }
    return written && disk_io::Flush(fd_);
}

bool ApplyUndo(int fd, const UndoJournal& journal) {
    std::vector<std::uint8_t> now;
    for (const UndoRecord& record : journal.records) {
        // Bytes already as they were stay unwritten, so that a journal made just before a run
        // was cut short, which never reached the image, leaves the image's time alone.
        now.resize(record.old.size());
        if (!disk_io::ReadAt(fd, record.offset, now)) return false;
        if (now != record.old && !disk_io::WriteAt(fd, record.offset, record.old)) return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) != journal.image.length &&
        !disk_io::Resize(fd, journal.image.length))
        return false;
    return disk_io::Flush(fd);
}

std::string Recover(int fd, const std::string& image_path, const ImageIdentity& identity,
                    const JournalPlace& place, Recovery& done) {
    done = Recovery::None;
    const JournalFd journal_fd(openat(place.folder, place.name.c_str(),
                                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (journal_fd.get() < 0 && errno == ENOENT) return {};
    // Only a file is read: a FIFO put in the journal's place would hold the run for ever.
    struct stat st {};
    if (journal_fd.get() >= 0 && fstat(journal_fd.get(), &st) == 0 && !S_ISREG(st.st_mode))
        return place.path + " is where " + image_path +
               "'s undo journal lies, but it is no file: move it away";
    std::vector<std::uint8_t> bytes;
    if (journal_fd.get() < 0 || !ReadWhole(journal_fd.get(), bytes))
        return host::FailedFor("cannot read the undo journal " + place.path);

    UndoJournal journal;
    switch (DecodeJournal(bytes, journal)) {
        case JournalFile::Foreign:
            return place.path + " is where " + image_path +
                   "'s undo journal lies, but it holds something else: move it away";
        case JournalFile::Torn:
            // Cut off while it was written: the image was not touched yet.
            if (!disk_io::Remove(place.folder, place.name.c_str()) ||
                !disk_io::FlushFolder(place.folder))
                return host::FailedFor("cannot remove the torn undo journal " + place.path);
            done = Recovery::Discarded;
            return {};
        case JournalFile::Whole:
            break;
    }
    if (!journal.image.SameFile(identity))
        return "the undo journal " + place.path + " was made for another file than " + image_path +
               " (the image was replaced or copied since): both are left as they are; put the " +
               "image it belongs to back and run again, or remove the journal if this image is "
               "right";
    std::optional<std::uint64_t> misfit;
    if (!FirstMisfit(fd, journal, misfit)) return host::FailedFor("cannot read " + image_path);
    if (misfit) return MadeOnAnother(image_path, identity, place, *misfit);
    if (!ApplyUndo(fd, journal)) return host::FailedFor("cannot put " + image_path + " back");
    if (!disk_io::Remove(place.folder, place.name.c_str()) || !disk_io::FlushFolder(place.folder))
        return host::FailedFor(image_path + " was put back, but its undo journal " + place.path +
                               " cannot be removed");
    done = Recovery::RolledBack;
    return {};
}

}  // namespace vellmora::platform::image
