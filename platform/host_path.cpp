#include "platform/host_path.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

namespace vellmora::platform::host {
namespace {

// DOS names are ASCIIZ strings of which the file functions use the first 79 characters.
constexpr std::size_t kNameLength = 79;

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}
bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A FAT drive folds only the ASCII letters; the national letters of a code page are bytes of a
// long name on the host and are matched exactly.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return AsciiUpper(x) == AsciiUpper(y);
           });
}

std::string Join(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

std::string CurrentDirectory() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? buffer : ".";
}

// The root of the current drive: the folder VELLMORA_DRIVE names, or else the mount point of the
// file system that holds the current directory, so that a mounted card or image is a drive.
std::string DriveRoot() {
    if (const char* drive = std::getenv("VELLMORA_DRIVE"); drive && *drive) {
        char buffer[PATH_MAX];
        std::string root = realpath(drive, buffer) ? buffer : drive;
        while (root.size() > 1 && root.back() == '/')
            root.pop_back();
        return root;
    }
    std::string root = CurrentDirectory();
    struct stat here {};
    if (stat(root.c_str(), &here) != 0) return root;
    while (root != "/") {
        const std::string parent = FolderOf(root);
        struct stat above {};
        if (stat(parent.c_str(), &above) != 0 || above.st_dev != here.st_dev) break;
        root = parent;
    }
    return root;
}

// The entry of folder that stands for name: the exact name, or else the first (in byte order) of
// the names that differ from it only in the case of ASCII letters.
std::optional<std::string> FindEntry(const std::string& folder, std::string_view name) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view candidate = entry->d_name;
        if (SameIgnoringCase(candidate, name) && (!found || candidate < *found))
            found = std::string(candidate);
    }
    closedir(dir);
    return found;
}

}  // namespace

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

HostName LookUp(std::string_view dos_name) {
    std::string_view name = dos_name.substr(0, std::min(dos_name.find('\0'), kNameLength));
    if (name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == ':') name.remove_prefix(2);

    const std::string root = DriveRoot();
    HostName result{!name.empty() && IsSeparator(name.front()) ? root : CurrentDirectory()};
    struct stat st {};
    if (stat(result.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) result.missing = kPathNotFound;

    std::size_t i = 0;
    while (true) {
        while (i < name.size() && IsSeparator(name[i]))
            ++i;
        if (i == name.size()) break;
        const std::size_t end = std::min(name.size(), name.find_first_of("\\/", i));
        const std::string_view component = name.substr(i, end - i);
        i = end;
        const bool last = name.find_first_not_of("\\/", end) == std::string_view::npos;

        // Below a missing folder or a file, every component is a missing folder's.
        if (result.missing != 0) {
            result.path = Join(result.path, component);
            result.missing = kPathNotFound;
            continue;
        }
        if (component == ".") continue;
        if (component == "..") {
            // The root has no parent: ".." there stays at the root, so a name never leaves the
            // drive that way.
            if (result.path != root) result.path = FolderOf(result.path);
            continue;
        }

        std::string path = Join(result.path, component);
        if (stat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                result.path = std::move(path);
                result.missing = ErrnoToDos(errno, kPathNotFound);
                continue;
            }
            const std::optional<std::string> entry = FindEntry(result.path, component);
            if (entry && stat(Join(result.path, *entry).c_str(), &st) == 0) {
                path = Join(result.path, *entry);
            } else {
                result.path = std::move(path);
                result.missing = last ? kFileNotFound : kPathNotFound;
                continue;
            }
        }
        result.path = std::move(path);
        if (!S_ISDIR(st.st_mode) && !last) result.missing = kPathNotFound;
    }
    return result;
}

DosError ErrnoToDos(int error, DosError otherwise) {
    switch (error) {
        case ENOENT:
            return kFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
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

}  // namespace vellmora::platform::host
