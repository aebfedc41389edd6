#pragma once

// Private to the DOS file layer: a disk image opened as a drive. The host file (or a card's block
// device) is locked against other runs by an open file description lock on the file itself; every
// byte written inside a transaction first has its old contents saved in an undo journal beside the
// image and flushed, so that a kill or a power loss at any moment leaves the image as before the
// transaction or with all of it. The bytes are those of the disk, beneath whatever container holds
// them (a raw image, a VHD), which the journal covers too.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/image_drive.h"

namespace vellmora::platform::image {

// What holds the disk's bytes: the file itself (a raw image, a card's block device), or a VHD's
// sectors beneath its footer.
enum class DiskFormat : std::uint8_t { Raw, FixedVhd, DynamicVhd };

class DiskImage {
  public:
    virtual ~DiskImage() = default;

    // Opens the image at a host path. A journal found beside it is rolled back first (the image
    // lock taken without waiting; held by another run, that is the answer: the image is being
    // written by another run), and the rollback is said on standard error; or, when left says to
    // refuse, the journal is the answer, and the image is opened to be read only (a card's device
    // not exclusively). writable is false when the image,
    // or its folder for the journal, cannot be written. Returns why it cannot be used, or empty.
    static std::string Open(const std::string& path, std::unique_ptr<DiskImage>& image,
                            LeftJournal left = LeftJournal::RollBack);

    virtual DiskFormat Format() const = 0;
    virtual std::uint64_t DiskSize() const = 0;
    virtual bool Writable() const = 0;
    // The image's canonical path, as the restart is told it.
    virtual const std::string& CanonicalPath() const = 0;

    virtual std::string Read(std::uint64_t offset, std::span<std::uint8_t> dest) = 0;

    // A transaction: the span the drive lock is held. Begin takes the image's lock, waiting up to
    // patience while another run holds it (waiting is called once when the wait begins).
    virtual std::string Begin(std::chrono::milliseconds patience,
                              const std::function<void()>& waiting) = 0;
    // Only inside a transaction: the old bytes are journaled before the first write into the image.
    virtual std::string Write(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
    // Flushes the image, then removes the journal and flushes its folder; a transaction that wrote
    // nothing, or only bytes equal to those there, leaves the image's bytes and time untouched. The
    // ending signals wait until the commit is done. Gives the lock back.
    virtual std::string Commit() = 0;
    // Puts back every byte the transaction wrote, from the journal, and gives the lock back.
    virtual std::string RollBack() = 0;
};

}  // namespace vellmora::platform::image
