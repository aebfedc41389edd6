#include "platform/host_path.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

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

// The first (in byte order) of the names in folder that differ from name only in the case of
// ASCII letters.
std::optional<std::string> CaseVariant(const std::string& folder, std::string_view name) {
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

struct Entry {
    std::string path;
    struct stat st {};
    int error = 0;  // the errno of looking at it; 0 when it exists
};

// The entry of folder that stands for name: the exact name when it exists, or else a case
// variant of it.
Entry Find(const std::string& folder, std::string_view name) {
    Entry exact{Join(folder, name)};
    if (stat(exact.path.c_str(), &exact.st) == 0) return exact;
    exact.error = errno;
    if (exact.error != ENOENT) return exact;
    if (const std::optional<std::string> variant = CaseVariant(folder, name)) {
        Entry other{Join(folder, *variant)};
        if (stat(other.path.c_str(), &other.st) == 0) return other;
    }
    return exact;
}

std::vector<std::string_view> Components(std::string_view name) {
    std::vector<std::string_view> components;
    std::size_t i = 0;
    while ((i = name.find_first_not_of("\\/", i)) != std::string_view::npos) {
        const std::size_t end = std::min(name.size(), name.find_first_of("\\/", i));
        components.push_back(name.substr(i, end - i));
        i = end;
    }
    return components;
}

// Goes from the folder reached so far to one component of the name.
void Descend(HostName& at, std::string_view component, bool last, const std::string& root) {
    if (at.missing != 0) {  // below a missing folder or a file, each component is a missing folder
        at.path = Join(at.path, component);
        at.missing = kPathNotFound;
        return;
    }
    if (component == ".") return;
    if (component == "..") {
        // The root has no parent: ".." stays there, so a name never leaves the drive that way.
        if (at.path != root) at.path = FolderOf(at.path);
        return;
    }
    const Entry entry = Find(at.path, component);
    at.path = entry.path;
    if (entry.error == ENOENT)
        at.missing = last ? kFileNotFound : kPathNotFound;
    else if (entry.error != 0)
        at.missing = ErrnoToDos(entry.error, kPathNotFound);
    else if (!last && !S_ISDIR(entry.st.st_mode))
        at.missing = kPathNotFound;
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
    HostName at{!name.empty() && IsSeparator(name.front()) ? root : CurrentDirectory()};
    struct stat st {};
    if (stat(at.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) at.missing = kPathNotFound;
    const std::vector<std::string_view> components = Components(name);
    for (std::size_t i = 0; i < components.size(); ++i)
        Descend(at, components[i], i + 1 == components.size(), root);
    return at;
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
