#pragma once

// Private to the DOS file layer: how a DOS name is found on the host, and how the host's errno
// values read as DOS error numbers.

#include <string>
#include <string_view>

#include "platform/dosfile.h"

namespace vellmora::platform::host {

// A DOS name looked up on the host. Components that exist carry the host's spelling of them; the
// first missing one and everything behind it stay as written.
struct HostName {
    std::string path;
    // 0 when the object exists; kFileNotFound when its folder exists and it does not (a create
    // may make it); kPathNotFound when a folder of the path is missing or is a file; another DOS
    // number when the host refused the lookup itself.
    DosError missing = 0;
};

HostName LookUp(std::string_view dos_name);

// The folder a name's last component lives in: the host path less its last component.
std::string FolderOf(const std::string& path);

// The DOS number for a host failure; otherwise is the number of the operation's own kind (100 for
// a read, 101 for a write) used where DOS has nothing closer.
DosError ErrnoToDos(int error, DosError otherwise);

}  // namespace vellmora::platform::host
