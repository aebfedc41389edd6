#pragma once

// Private to the DOS file layer: how a DOS name is found on the host, beneath the drive, and how
// what it names is opened there.

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/dos_types.h"

namespace vellmora::platform::host {

// A DOS name looked up on the host. Components that exist carry the host's spelling of them, and
// links are resolved; the first missing component and everything behind it stay as written.
struct HostName {
    std::string top;      // the folder the name is resolved beneath: the drive root, as a rule
    std::string beneath;  // the path below top, without links, "." or ".."; empty for top itself
    std::string path;     // top and beneath joined
    // top is the current folder: the name is opened from there, so that it serves only until the
    // current folder changes.
    bool top_is_current = false;
    // 0 when the object exists; kFileNotFound when its folder exists and it does not (a create
    // may make it); kPathNotFound when a folder of the path is missing or is a file, or when the
    // name leads out of the drive (".." at the root, a link to a place outside); another DOS
    // number when the host refused the lookup itself.
    DosError missing = 0;
};

// Relative names start at the current folder. When that lies outside the drive (VELLMORA_DRIVE
// names another folder), they are resolved beneath the current folder instead.
HostName LookUp(std::string_view dos_name);

// Opens what name stands for (or creates it, with O_CREAT) beneath name.top, following no link and
// no "..": the lookup resolved them, so a link put in the way since then is refused rather than
// followed out of the drive. -1 with errno on failure.
int Open(const HostName& name, int flags, mode_t mode = 0);

// Opens the folder that holds name's object, and gives that object's name in it.
int OpenFolder(const HostName& name, int flags, std::string& leaf);

}  // namespace vellmora::platform::host
