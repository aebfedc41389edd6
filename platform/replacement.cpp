/*
 * Finishes a file written beside the one it replaces: Complete flushes it and sees that it has a
 * name, then PutInPlace renames it over the old one.
 */
#include "platform/replacement.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/file_faults.h"
#include "platform/host_errors.h"
#include "platform/temp_file.h"

namespace vellmora::platform {

using faults::Call;
using faults::Fails;
using host::ErrnoToDos;

Replacement::Replacement(int folder, std::string name, std::string temp_name)
    : folder_(folder), name_(std::move(name)), temp_name_(std::move(temp_name)) {}

Replacement::~Replacement() {
    Abandon();
    close(folder_);
}

void Replacement::Abandon() {
    // The exchange empties the name, so a second call, such as the destructor's, removes nothing.
    if (!temp_name_.empty()) host::RemoveTemp(folder_, std::exchange(temp_name_, {}));
}

DosError Replacement::Complete(int fd) {
    if (faults::Flush(fd) != 0) return ErrnoToDos(errno, kDiskFull);
    // An unnamed temporary file gets its name now; a named one has had it from the start.
    if (!temp_name_.empty()) return 0;
    return Fails(Call::Rename) ? ErrnoToDos(errno, kAccessDenied)
                               : host::LinkIn(fd, folder_, temp_name_);
}

DosError Replacement::PutInPlace() {
    if (Fails(Call::Rename) || host::RenameTemp(folder_, temp_name_, name_) != 0)
        return ErrnoToDos(errno, kAccessDenied);
    // From here the destructor's Abandon has no name to remove.
    temp_name_.clear();
    // The rename already stands, so a failed folder flush is not reported.
    faults::Flush(folder_);
    return 0;
}

}  // namespace vellmora::platform
