#pragma once

// Private to the DOS file layer: how a DOS name is found on the host, beneath the drive, and how
// the host's errno values and times read as DOS error numbers and dates.

#include <sys/types.h>

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dosfile.h"

namespace vellmora::platform::host {

// A DOS name looked up on the host. Components that exist carry the host's spelling of them, and
// links are resolved; the first missing component and everything behind it stay as written.
struct HostName {
    std::string top;      // the folder the name is resolved beneath: the drive root, as a rule
    std::string beneath;  // the path below top, without links, "." or ".."; empty for top itself
    std::string path;     // top and beneath joined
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

bool IsFolder(const std::string& path);

// A FAT drive folds only the ASCII letters; the national letters of a code page are bytes of a
// long name on the host and are matched exactly.
bool SameIgnoringCase(std::string_view a, std::string_view b);

// The components of a path between the separators given: "\\" and "/" for a DOS name, "/" alone
// for a host path (where "\\" is a character of a name). Empty ones are left out.
std::vector<std::string_view> Components(std::string_view path, const char* separators);

// True when path is folder or lies below it; both absolute and canonical.
bool Within(std::string_view path, std::string_view folder);

// The first (in byte order) of the names in folder that differ from name only in the case of
// ASCII letters, as a FAT drive matches them.
std::optional<std::string> CaseVariant(const std::string& folder, std::string_view name);

// The DOS number for a host failure; otherwise is the number of the operation's own kind (100 for
// a read, 101 for a write) used where DOS has nothing closer.
DosError ErrnoToDos(int error, DosError otherwise);

// A host time as the packed DOS date and time of local time, in its two-second step at or below,
// and back.
DosDateTime PackLocalTime(std::time_t when);
std::time_t UnpackLocalTime(DosDateTime stamp);

// What the kernel offers, found at the first use. Tests turn a feature off to take the way that
// serves without it.
struct Features {
    bool open_beneath = true;  // openat2 with RESOLVE_BENEATH (Linux 5.6)
    bool unnamed_temp = true;  // O_TMPFILE, where the file system has it too
};
Features& HostFeatures();

}  // namespace vellmora::platform::host
