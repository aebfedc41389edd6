#include "platform/host_errors.h"

#include <cctype>
#include <cerrno>
#include <cstring>

namespace vellmora::platform::host {

DosError ErrnoToDos(int error, DosError otherwise) {
    switch (error) {
        case ENOENT:
            return kFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
        case EXDEV:  // a way out of the drive, refused by openat2
            return kPathNotFound;
        case EMFILE:
        case ENFILE:
            return kTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
        case ETXTBSY:
        case EEXIST:
            return kAccessDenied;
        case EBADF:
            return kInvalidHandle;
        case ENOMEM:
            return kInsufficientMemory;
        case ENOSPC:
        case EFBIG:
        case EDQUOT:
            return kDiskFull;
        default:
            return otherwise;
    }
}

std::string ErrnoReason(int error) {
    switch (error) {
        // A drive full to the last cluster is what a DOS user knows; ENOSPC's own text speaks of
        // a device.
        case ENOSPC:
            return "no space left on the drive";
        case EFBIG:
            return "the file is larger than this process may write (ulimit -f)";
        case ENOENT:
            return "no such file";
        default:
            break;
    }
    std::string text = std::strerror(error);
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

std::string FailedFor(const std::string& what) {
    return what + ": " + ErrnoReason(errno);
}

}  // namespace vellmora::platform::host
