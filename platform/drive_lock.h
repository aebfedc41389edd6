#pragma once

// One writer of the drive's start-up files at a time. An installation, a restore and the editor's
// save each hold the drive's lock while they write, so that two runs on one drive never mix their
// files or journal what the other wrote. The lock is an open file description lock on
// VELLMORA.LCK in the drive root: the kernel lets go of it when its holder ends, however it ends,
// and the file goes again when the lock is given back (a run killed while holding it leaves the
// file, which the next run takes over).

#include <chrono>
#include <functional>
#include <string>

namespace vellmora::platform {

inline constexpr char kDriveLockName[] = "VELLMORA.LCK";

// How long a run waits for another one to give the drive back before it gives up.
inline constexpr std::chrono::seconds kDrivePatience{10};

class DriveLock {
  public:
    DriveLock() = default;
    DriveLock(const DriveLock&) = delete;
    DriveLock& operator=(const DriveLock&) = delete;
    // Gives the drive back.
    ~DriveLock();

    // Takes the drive. While another holds it, waits up to patience, calling waiting once when the
    // wait begins (the machine's screen is shown then); a Ctrl-Break ends the wait as it ends the
    // program. Returns why the drive could not be had, or empty.
    std::string Take(std::chrono::milliseconds patience, const std::function<void()>& waiting);

    // On a disk image, what was written while the drive was held reaches the image now, whole or
    // not at all: why it did not, or empty. (On a host folder every write is already in place.)
    // Without it, the drive's give-back commits, and an error exit's unwinding rolls back.
    std::string CommitWrites();

  private:
    int folder_ = -1;  // the drive root
    int fd_ = -1;      // the lock file, locked
    // On a disk image the lock is the image's transaction: given back normally it commits; given
    // back by an error exit's unwinding it rolls back.
    bool image_transaction_ = false;
    int unwinding_ = 0;  // exceptions in flight at the Take
};

}  // namespace vellmora::platform
