/*
 * Folds the many errno values into a few DOS error numbers, where cases that share a return are
 * one failure to DOS.
 */
#include "platform/host_errors.h"

#include <cerrno>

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
        // EIO, for one, is not listed, so a read whose caller passes 100 as otherwise reports 100.
        default:
            return otherwise;
    }
}
}  // namespace vellmora::platform::host
