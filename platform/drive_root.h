#pragma once

// Private to the DOS file layer: which host folder is the drive's root, and the current folder.

#include <string>
#include <string_view>

namespace vellmora::platform::host {

struct Drive {
    std::string root;     // the host folder that "\" stands for, canonical
    std::string current;  // the current folder, canonical
    std::string problem;  // why the drive cannot be used; empty when it can
};

// The drive of this process, from VELLMORA_DRIVE, the current folder and /proc/self/mountinfo; it
// holds until the next call.
const Drive& FindDrive();

// The same from the facts given: the setting (nullptr when unset), the current folder as the kernel
// names it (empty when it cannot be reached) and the text of a mountinfo file, read only when the
// setting is unset.
Drive FindDrive(const char* setting, const std::string& current, std::string_view mountinfo);

struct Mount {
    std::string point;  // empty when no mount holds the path
    std::string type;
};

// The mount that holds path, an absolute canonical folder: the one with the longest mount point at
// or above it, and of those mounted on one point the last (it covers the others). Bind mounts are
// mounts of their own.
Mount MountOf(std::string_view mountinfo, std::string_view path);

// The kernel's own FAT file systems: vfat, msdos, umsdos. (DOS cannot read exFAT.)
bool IsDosFileSystem(std::string_view type);

// What is wrong with a mount type whose driver loses the DOS names of the files written through
// it (fuse.fusefat), for a message; empty for any other type.
std::string NameLosingDriver(std::string_view type);

// The warning for a drive root, set by VELLMORA_DRIVE, on a mount of such a driver; or empty.
std::string MountWarning(std::string_view mountinfo, std::string_view root);

// The text of /proc/self/mountinfo.
std::string ReadMountInfo();

}  // namespace vellmora::platform::host
