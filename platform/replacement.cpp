/*
 * Swaps a finished temporary file for the file it replaces in the same folder, and can undo the
 * swap. Complete comes before PutInPlace, and so does KeepOld when PutBack may be needed. A
 * non-empty temp_name_ marks a temporary file still to be removed, and old_ stays -1 when no
 * earlier file was kept. Failing steps go through Failed, which notes the failure and returns its
 * DOS code.
 */
#include "platform/replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/file_failure.h"
#include "platform/file_faults.h"
#include "platform/host_errors.h"
#include "platform/temp_file.h"

namespace vellmora::platform {

using faults::Call;
using faults::Descriptor;
using faults::Fails;
using host::ErrnoToDos;

Replacement::Replacement(int folder, std::string name, std::string temp_name, std::string dos_name)
    : folder_(folder),
      name_(std::move(name)),
      temp_name_(std::move(temp_name)),
      dos_name_(std::move(dos_name)) {}

Replacement::~Replacement() {
    // The folder must still be open here, as the temporary file is removed by its name within it.
    Abandon();
    if (old_ >= 0) close(old_);
    close(folder_);
}

DosError Replacement::Failed(const char* step, int host_error, DosError otherwise) const {
    const DosError error = ErrnoToDos(host_error, otherwise);
    NoteFileFailure(
        {.file = dos_name_, .step = step, .reason = host::ErrnoReason(host_error), .error = error});
    return error;
}

void Replacement::Abandon() {
    // Emptying the name makes a second call, such as the destructor's, do nothing.
    if (!temp_name_.empty()) host::RemoveTemp(folder_, std::exchange(temp_name_, {}));
}

DosError Replacement::Complete(int fd) {
    if (faults::Flush(fd) != 0)
        return Failed("flushing its temporary file to the disk", errno, kDiskFull);
    // An unnamed temporary file gets its name now; a named one has had it from the start.
    if (!temp_name_.empty()) return 0;
    if (Fails(Call::Rename)) return Failed("naming its temporary file", errno, kAccessDenied);
    if (const DosError error = host::LinkIn(fd, folder_, temp_name_))
        return Failed("naming its temporary file", errno, error);
    return 0;
}

DosError Replacement::KeepOld() {
    if (Fails(Call::Open)) return Failed("keeping the old file to put back", errno, kAccessDenied);
    // The open descriptor keeps the old contents readable after the rename takes their name away.
    old_ = openat(folder_, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    // ENOENT counts as success: old_ stays -1, which tells PutBack to delete the new file.
    if (old_ < 0 && errno != ENOENT)
        return Failed("keeping the old file to put back", errno, kAccessDenied);
    return 0;
}

DosError Replacement::PutInPlace() {
    if (Fails(Call::Rename) || host::RenameTemp(folder_, temp_name_, name_) != 0)
        return Failed("putting its temporary file in place", errno, kAccessDenied);
    temp_name_.clear();
    faults::Flush(folder_);
    return 0;
}

DosError Replacement::PutBack() {
    if (old_ < 0) {
        if (unlinkat(folder_, name_.c_str(), 0) != 0 && errno != ENOENT)
            return Failed("removing it again", errno, kAccessDenied);
        faults::Flush(folder_);
        return 0;
    }
    struct stat old {};
    if (fstat(old_, &old) != 0) return Failed("reading the old file", errno, kDiskReadError);
    // back closes its folder when destroyed, so it needs a descriptor of its own besides folder_.
    const int folder = dup(folder_);
    if (folder < 0) return Failed("putting the old file back", errno, kTooManyOpenFiles);
    std::string temp_name;
    Descriptor fd(Fails(Call::Create) ? -1
                                      : host::CreateTemp(folder, old.st_mode & 0777, temp_name));
    if (fd.get() < 0) {
        const DosError error = Failed("putting the old file back", errno, kAccessDenied);
        close(folder);
        return error;
    }
    // From here on, early returns leave the temporary file and the duplicated folder to back's
    // destructor.
    Replacement back(folder, name_, std::move(temp_name), dos_name_);
    char block[8192];
    for (off_t at = 0;;) {
        const ssize_t n = pread(old_, block, sizeof block, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Failed("reading the old file", errno, kDiskReadError);
        if (n == 0) break;
        // A write may take only part: with 5000 of 8192 bytes written, the next pass offers the
        // remaining 3192.
        for (ssize_t put = 0; put < n;) {
            const ssize_t m =
                faults::Write(fd.get(), block + put, static_cast<std::size_t>(n - put));
            if (m < 0 && errno == EINTR) continue;
            // A write of 0 sets no errno, so ENOSPC is reported for it.
            if (m <= 0)
                return Failed("putting the old file back", m < 0 ? errno : ENOSPC, kDiskFull);
            put += m;
        }
        at += n;
    }
    (void)!fchown(fd.get(), old.st_uid, old.st_gid);
    (void)!fchmod(fd.get(), old.st_mode & 0777);
    // Set after the last write, which would otherwise change the modification time again.
    const timespec times[2] = {old.st_atim, old.st_mtim};
    faults::SetTimes(fd.get(), times);
    if (const DosError error = back.Complete(fd.get())) return error;
    if (!fd.Close()) return Failed("putting the old file back", errno, kDiskFull);
    return back.PutInPlace();
}

}  // namespace vellmora::platform
