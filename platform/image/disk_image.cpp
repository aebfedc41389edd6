/*
 * Opens a disk image and makes changes to it as transactions. Open settles an undo journal left
 * beside the image, under the image's lock, and hands the image out only once its layout has been
 * read. Begin takes the lock and reads the file's state again, Write gathers changes in memory
 * through the layout, and Commit puts them into the host file or RollBack drops them; both give
 * the lock back. Reads work with or without a transaction, writes only inside one.
 */
#include "platform/image/disk_image.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "platform/host_errors.h"
#include "platform/image/disk_layout.h"
#include "platform/image/image_file.h"
#include "platform/image/image_host.h"
#include "platform/lock_wait.h"

namespace vellmora::platform::image {
namespace {

class JournaledImage final : public DiskImage {
  public:
    explicit JournaledImage(std::unique_ptr<HostImage> host)
        : host_(std::move(host)), file_(host_->fd(), host_->CanonicalPath(), host_->Identity()) {}
    ~JournaledImage() override {
        if (in_transaction_) RollBack();
    }

    // The journal left by a run that was cut short, put back or discarded while the caller holds
    // the image's lock; then the layout as the file now has it.
    std::string Settle() {
        if (host_->JournalFound()) {
            Recovery done = Recovery::None;
            const std::string failed = Recover(host_->fd(), host_->CanonicalPath(),
                                               host_->Identity(), host_->Journal(), done);
            if (!failed.empty()) return failed;
            if (done == Recovery::RolledBack) {
                std::fprintf(stderr,
                             "vellmora: %s was put back as it was before a run that was cut short "
                             "while writing it, from its undo journal %s\n",
                             host_->CanonicalPath().c_str(), host_->Journal().path.c_str());
            }
            // Putting the image back may have changed its length, so file_ has to start again from
            // the length fstat gives now.
            file_ = ImageFile(host_->fd(), host_->CanonicalPath(), CurrentIdentity());
        }
        // Rebuilds layout_, which is null until this has first succeeded. Format and DiskSize
        // dereference it, so Open must settle before it hands the object out.
        return ReadLayout(file_, layout_);
    }

    DiskFormat Format() const override { return layout_->Format(); }
    std::uint64_t DiskSize() const override { return layout_->DiskSize(); }
    bool Writable() const override { return host_->ReadOnly().empty(); }
    const std::string& CanonicalPath() const override { return host_->CanonicalPath(); }

    std::string Read(std::uint64_t offset, std::span<std::uint8_t> dest) override {
        if (!Inside(offset, dest.size())) return OutsideDisk(offset, dest.size());
        if (!layout_->Read(file_, offset, dest))
            return host::FailedFor("cannot read " + CanonicalPath());
        return {};
    }

    std::string Begin(std::chrono::milliseconds patience,
                      const std::function<void()>& waiting) override {
        if (!Writable()) return host_->ReadOnly();
        if (in_transaction_) return "a change of " + CanonicalPath() + " is already under way";
        // Waiting would not help: such a holder keeps the image while the emulator runs.
        if (HeldInPart(host_->fd()))
            return CanonicalPath() +
                   " is in use by another program, not by a run of vellmora (an emulator running "
                   "on it, say): stop that program first";
        switch (WaitForLock(host_->fd(), patience, waiting)) {
            case LockWait::Had:
                break;
            case LockWait::TimedOut:
                return NotDoneWithin(patience);
            case LockWait::Failed:
                return host::FailedFor("cannot lock " + CanonicalPath());
        }
        // Another run may have changed the image, or been cut short in its commit, since this
        // one opened it.
        file_ = ImageFile(host_->fd(), host_->CanonicalPath(), CurrentIdentity());
        // in_transaction_ is still false here, so neither Commit, RollBack nor the destructor
        // would release the lock; a failure has to do it on the spot.
        if (std::string failed = Settle(); !failed.empty()) {
            Unlock(host_->fd());
            return failed;
        }
        in_transaction_ = true;
        return {};
    }

    std::string Write(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        if (!in_transaction_) return "a write into " + CanonicalPath() + " outside a change";
        if (!Inside(offset, bytes.size())) return OutsideDisk(offset, bytes.size());
        return layout_->Write(file_, offset, bytes);
    }

    std::string Commit() override {
        if (!in_transaction_) return {};
        // The host file is first changed here. A failed commit drops its pending blocks as well,
        // so the transaction is over either way and cannot be retried.
        std::string failed = file_.Commit(host_->Journal());
        End();
        // The layout's own tables may hold what was not written.
        if (!failed.empty()) ReadLayout(file_, layout_);
        return failed;
    }

    std::string RollBack() override {
        if (!in_transaction_) return {};
        // Until Commit the changes exist only in memory, so dropping the pending blocks is the
        // whole rollback. The layout is then read again, as its tables may still describe them.
        file_.Discard();
        End();
        return ReadLayout(file_, layout_);
    }

    bool Inside(std::uint64_t offset, std::size_t size) const {
        // Subtracting, rather than adding offset and size, keeps a huge offset from wrapping
        // round. On a disk of 1,000 bytes, offset 900 with size 200 fails, as 200 is more than
        // 100, while offset 1,000 with size 0 passes.
        return offset <= DiskSize() && size <= DiskSize() - offset;
    }
    std::string OutsideDisk(std::uint64_t offset, std::size_t size) const {
        return "bytes " + std::to_string(offset) + " to " + std::to_string(offset + size) +
               " lie outside the disk in " + CanonicalPath() + ", which ends at " +
               std::to_string(DiskSize());
    }
    ImageIdentity CurrentIdentity() const {
        ImageIdentity identity = host_->Identity();
        struct stat st {};
        // An inode of 0 marks a card's device, for which st_size is not the capacity, so the
        // length found at opening stays; it also stays when fstat fails.
        if (identity.inode != 0 && fstat(host_->fd(), &st) == 0)
            identity.length = static_cast<std::uint64_t>(st.st_size);
        return identity;
    }
    void GiveBackLock() { Unlock(host_->fd()); }

  private:
    void End() {
        in_transaction_ = false;
        GiveBackLock();
    }

    // Must stay declared before file_: members are initialised in this order, and file_ is built
    // from host_.
    std::unique_ptr<HostImage> host_;
    ImageFile file_;
    std::unique_ptr<DiskLayout> layout_;
    bool in_transaction_ = false;
};

}  // namespace

std::string DiskImage::Open(const std::string& path, std::unique_ptr<DiskImage>& image,
                            LeftJournal left) {
    auto host = std::make_unique<HostImage>();
    const HostUse use = left == LeftJournal::Refuse ? HostUse::Read : HostUse::Change;
    if (std::string failed = host->Open(path, use); !failed.empty()) return failed;
    // Kept in a local because host is moved from below, and the lock must be released exactly when
    // it was taken here.
    const bool found = host->JournalFound();
    if (found && left == LeftJournal::Refuse)
        return host->CanonicalPath() + " has an undo journal, " + host->Journal().path +
               ", left by a run that was cut short while writing it: the next run on the image "
               "puts it back as it was";
    // The lock comes before the journal is read: another run may be writing it now.
    if (found && !LockNow(host->fd())) {
        if (errno != EAGAIN) return host::FailedFor("cannot lock " + host->CanonicalPath());
        return host->CanonicalPath() + " is being written by another run of vellmora";
    }
    if (found && !host->ReadOnly().empty()) {
        return host->CanonicalPath() + " has an undo journal, " + host->Journal().path +
               ", left by a run that was cut short while writing it, and it cannot be put back: " +
               host->ReadOnly();
    }
    auto opened = std::make_unique<JournaledImage>(std::move(host));
    const std::string failed = opened->Settle();
    // Done before failed is looked at, so that the lock is freed on both ways out; Begin takes it
    // again for a change.
    if (found) opened->GiveBackLock();
    if (!failed.empty()) return failed;
    image = std::move(opened);
    return {};
}

}  // namespace vellmora::platform::image
