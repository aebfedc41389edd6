#pragma once

// Private to the file layer: the host's failures as DOS reports them.

#include <string>

#include "platform/dos_types.h"

namespace vellmora::platform::host {

// The DOS error number for a host failure (an errno value): file or path not found, too many open
// files, access denied, invalid handle, no memory or disk full. A failure DOS has no number for
// gives otherwise, the caller's number for the kind of operation that failed (100 for a read, 101
// for a write, 3 for a path looked up).
DosError ErrnoToDos(int error, DosError otherwise);

// A host failure (an errno value) in the words a user reads after "vellmora: FILE: STEP: ", in
// lower case as the program's other lines are: "read-only file system", "no space left on the
// drive".
std::string ErrnoReason(int error);

// What failed, then the reason for the errno it left: "cannot write dos.img: no space left on the
// drive".
std::string FailedFor(const std::string& what);

}  // namespace vellmora::platform::host
