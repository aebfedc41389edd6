#include "platform/drive_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "platform/drive_root.h"
#include "platform/fat/fat_drive.h"
#include "platform/file_faults.h"
#include "platform/lock_wait.h"

namespace vellmora::platform {
namespace {

using faults::Descriptor;

std::string Failure(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// A lock taken on a file that its holder removed meanwhile guards nothing: the next run makes and
// locks a new one.
bool StillNamed(int folder, int fd) {
    struct stat held {
    }, named{};
    return fstat(fd, &held) == 0 && held.st_nlink > 0 &&
           fstatat(folder, kDriveLockName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

DriveLock::~DriveLock() {
    if (image_transaction_) {
        const bool normal = std::uncaught_exceptions() <= unwinding_;
        fat::FatDrive::Current()->Finish(normal ? fat::FatDrive::End::Commit
                                                : fat::FatDrive::End::RollBack);
    }
    if (fd_ >= 0) {
        // Removed while it is still held, so that no other run can hold the name meanwhile.
        unlinkat(folder_, kDriveLockName, 0);
        close(fd_);
    }
    if (folder_ >= 0) close(folder_);
}

std::string DriveLock::CommitWrites() {
    if (!image_transaction_) return {};
    image_transaction_ = false;
    return fat::FatDrive::Current()->Finish(fat::FatDrive::End::Commit);
}

std::string DriveLock::Take(std::chrono::milliseconds patience,
                            const std::function<void()>& waiting) {
    if (fat::FatDrive* image = fat::FatDrive::Current()) {
        if (image_transaction_) return {};
        std::string failure = image->Begin(patience, waiting);
        image_transaction_ = failure.empty();
        unwinding_ = std::uncaught_exceptions();
        return failure;
    }
    const host::Drive drive = host::FindDrive();
    if (!drive.problem.empty()) return drive.problem;
    const std::string path = drive.root + (drive.root.ends_with('/') ? "" : "/") + kDriveLockName;
    if (folder_ < 0) folder_ = open(drive.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) return Failure("cannot open the drive root " + drive.root);

    for (;;) {
        Descriptor fd(openat(folder_, kDriveLockName,
                             O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                             0644));
        // A root that this user cannot write takes no start-up file from any of his runs either;
        // what writes there fails on its own, as it always has.
        if (fd.get() < 0 && (errno == EACCES || errno == EROFS)) return {};
        if (fd.get() < 0 && errno == ELOOP) return "cannot lock the drive: " + path + " is a link";
        if (fd.get() < 0) return Failure("cannot lock the drive with " + path);
        struct stat st {};
        if (fstat(fd.get(), &st) != 0) return Failure("cannot lock the drive with " + path);
        if (!S_ISREG(st.st_mode)) return "cannot lock the drive: " + path + " is no regular file";
        const LockWait wait = WaitForLock(fd.get(), patience, waiting);
        if (wait == LockWait::Failed) return Failure("cannot lock the drive with " + path);
        if (wait == LockWait::TimedOut) return NotDoneWithin(patience);
        if (StillNamed(folder_, fd.get())) {
            fd_ = fd.release();
            return {};
        }
    }
}

}  // namespace vellmora::platform
