/*
 * Locks whole files with open file description locks, which belong to the open file and not to the
 * process, so two opens within one process exclude each other too. WaitForLock retries LockNow and
 * tells a held lock from a real error by the errno it leaves.
 */
#include "platform/lock_wait.h"

#include <fcntl.h>

#include <cerrno>
#include <thread>

#include "platform/backend.h"
#include "platform/services.h"

namespace vellmora::platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kRetry{20};

void ShowScreen() {
    if (Backend* backend = detail::CurrentBackend()) backend->Present();
}

}  // namespace

bool LockNow(int fd) {
    struct flock whole {};
    // A write lock needs a descriptor open for writing. The zeroed start and length cover the file
    // to its end, however far it grows.
    whole.l_type = (fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &whole) == 0) return true;
    // Either error may report a conflict; folding them lets callers test for EAGAIN alone.
    if (errno == EACCES) errno = EAGAIN;
    return false;
}

void Unlock(int fd) {
    struct flock whole {};
    whole.l_type = F_UNLCK;
    whole.l_whence = SEEK_SET;
    fcntl(fd, F_OFD_SETLK, &whole);
}

bool HeldInPart(int fd) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    // Asking for a write lock makes shared locks count as conflicts too; the call overwrites whole
    // with the lock in the way.
    if (fcntl(fd, F_OFD_GETLK, &whole) != 0 || whole.l_type == F_UNLCK) return false;
    return whole.l_start != 0 || whole.l_len != 0;
}

std::string NotDoneWithin(std::chrono::milliseconds patience) {
    const std::string span = patience.count() % 1000 != 0
                                 ? std::to_string(patience.count()) + " ms"
                                 : std::to_string(patience.count() / 1000) + " seconds";
    return "another vellmora is writing to this drive and was not done within " + span;
}

LockWait WaitForLock(int fd, std::chrono::milliseconds patience,
                     const std::function<void()>& waiting) {
    const Clock::time_point deadline = Clock::now() + patience;
    bool waited = false;
    while (!LockNow(fd)) {
        if (errno != EAGAIN) return LockWait::Failed;
        // Tested after a failed try, so zero patience still makes one attempt and never calls
        // waiting.
        if (Clock::now() >= deadline) return LockWait::TimedOut;
        if (!waited) {
            waited = true;
            waiting();
            ShowScreen();
        }
        std::this_thread::sleep_for(kRetry);
        detail::CheckDosBreak();
    }
    return LockWait::Had;
}

}  // namespace vellmora::platform
