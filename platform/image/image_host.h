#pragma once

// Private to the image drive: the image as the host has it. A regular file, or a card's block
// device opened exclusively; found by its canonical path, which the restart is told; refused
// while the kernel itself writes it (a loop device over the file, a mounted card); and the place
// of its undo journal, beside the file or, for a device, in the user's state folder.

#include <cstdint>
#include <string>

#include "platform/image/image_file.h"
#include "platform/image/undo_journal.h"

namespace vellmora::platform::image {

// What the image is opened for: a run that may change it, or a question that only reads it, for
// which a card's device is not taken exclusively (the run that asks may hold it).
enum class HostUse : std::uint8_t { Change, Read };

class HostImage {
  public:
    HostImage() = default;
    ~HostImage();
    HostImage(const HostImage&) = delete;
    HostImage& operator=(const HostImage&) = delete;

    // The reason the image at path cannot be used, or empty.
    std::string Open(const std::string& path, HostUse use = HostUse::Change);

    int fd() const { return fd_; }
    const std::string& CanonicalPath() const { return canonical_; }
    const ImageIdentity& Identity() const { return identity_; }
    const JournalPlace& Journal() const { return journal_; }
    bool JournalFound() const;
    // Why nothing can be written, or empty.
    const std::string& ReadOnly() const { return read_only_; }

  private:
    std::string OpenFile(const std::string& path, int flags);
    std::string PlaceJournal(bool block_device);

    int fd_ = -1;
    std::string canonical_;
    ImageIdentity identity_;
    JournalPlace journal_;
    std::string read_only_;
};

// The loop device that the file with this identity backs, or empty.
std::string LoopDeviceOver(const ImageIdentity& file);

}  // namespace vellmora::platform::image
