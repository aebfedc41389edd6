#include "platform/host_path.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#else
#undef SYS_openat2
#endif

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "platform/code_page.h"
#include "platform/drive_root.h"
#include "platform/file_faults.h"
#include "platform/host_errors.h"
#include "platform/host_features.h"
#include "platform/host_names.h"

namespace vellmora::platform::host {
namespace {

// DOS names are ASCIIZ strings of which the file functions use the first 79 characters.
constexpr std::size_t kNameLength = 79;
// As many links as the kernel follows in one path before it gives up.
constexpr int kMaxLinks = 40;

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}
bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

enum class Match : std::uint8_t { Exact, FoldCase };

// Walks a path beneath top one component at a time, following links as the kernel does, but never
// out of top: the DOS drive is a boundary that no name crosses. When top is the current folder, the
// host is asked from there, without going through top's path again for each call.
class Walk {
  public:
    Walk(std::string top, bool at_current, std::vector<std::string> at)
        : top_(std::move(top)), at_current_(at_current), at_(std::move(at)) {}

    // False when the folder the walk starts at is not one. The current folder is one without
    // asking: the kernel has just named it.
    bool Start() {
        if (!at_current_ || !at_.empty()) return Look() && IsFolder();
        st_.st_mode = S_IFDIR;
        return true;
    }

    // Goes from the folder reached to its entry name, found as written or, with FoldCase, as a FAT
    // drive finds it. 0, or the DOS number of what stops the walk.
    DosError Enter(std::string_view name, Match match);

    // Below a missing folder: the path as written, for messages.
    void Append(std::string_view name) { at_.emplace_back(name); }

    bool IsFolder() const { return S_ISDIR(st_.st_mode); }
    std::string Path() const;
    std::string Beneath() const;

  private:
    // The path that the host's calls are given.
    std::string Where() const { return at_current_ ? (at_.empty() ? "." : Beneath()) : Path(); }
    bool Look() { return lstat(Where().c_str(), &st_) == 0; }
    // Steps onto the entry of folder that stands for name: the one of that name, or with FoldCase
    // the first that differs from it only in the case of ASCII letters. When there is none, the
    // walk stands on name, and the result is kFileNotFound.
    DosError Find(const std::string& folder, std::string_view name, Match match);
    DosError Follow();

    std::string top_;
    bool at_current_;
    std::vector<std::string> at_;  // the components below top reached so far
    struct stat st_ {};            // of the object they name
    int links_ = 0;                // followed so far
};

std::string Walk::Path() const {
    std::string path = top_;
    for (const std::string& component : at_) {
        if (path.back() != '/') path += '/';
        path += component;
    }
    return path;
}

std::string Walk::Beneath() const {
    std::string path;
    for (const std::string& component : at_)
        path += (path.empty() ? "" : "/") + component;
    return path;
}

DosError Walk::Enter(std::string_view name, Match match) {
    if (name == ".") return 0;
    if (name == "..") {
        // The root has no parent, on DOS as beneath the drive.
        if (at_.empty()) return kPathNotFound;
        at_.pop_back();
        return Look() ? 0 : ErrnoToDos(errno, kPathNotFound);
    }
    const std::string folder = Where();
    at_.emplace_back();
    DosError error = Find(folder, name, match);
    // A FAT card mounted with iocharset=utf8, as desktops mount them, shows the bytes from 80h up
    // of a DOS name as their characters in UTF-8. A name not found as DOS writes it is looked for
    // in that form, and a new one is made in it, so that DOS finds it on the card under its own.
    if (error == kFileNotFound && match == Match::FoldCase && HasHighBytes(name)) {
        const std::string shown = HighBytesToUtf8(name);
        error = Find(folder, shown, match);
    }
    if (error != 0) return error;
    return S_ISLNK(st_.st_mode) ? Follow() : 0;
}

DosError Walk::Find(const std::string& folder, std::string_view name, Match match) {
    at_.back() = name;
    if (Look()) return 0;
    if (errno != ENOENT) return ErrnoToDos(errno, kPathNotFound);
    const std::optional<std::string> variant =
        match == Match::FoldCase ? CaseVariant(folder, name) : std::nullopt;
    if (variant) {
        at_.back() = *variant;
        if (Look()) return 0;
        at_.back() = name;
    }
    return kFileNotFound;
}

// The link that the walk stands on is replaced by the path it holds, taken from the link's folder
// (or from the host's root); whatever leads out of top on the way stops the walk.
DosError Walk::Follow() {
    if (++links_ > kMaxLinks) return kPathNotFound;
    char buffer[PATH_MAX];
    const ssize_t n = readlink(Where().c_str(), buffer, sizeof buffer);
    if (n < 0) return ErrnoToDos(errno, kPathNotFound);
    if (n == static_cast<ssize_t>(sizeof buffer)) return kPathNotFound;
    std::string_view target(buffer, static_cast<std::size_t>(n));
    at_.pop_back();
    if (!target.empty() && target.front() == '/') {
        if (!Within(target, top_)) return kPathNotFound;
        target.remove_prefix(top_ == "/" ? 0 : top_.size());
        at_.clear();
    }
    if (!Look()) return ErrnoToDos(errno, kPathNotFound);
    const std::vector<std::string_view> parts = Components(target, "/");
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        const DosError error = Enter(parts[i], Match::Exact);
        if (error != 0) return last || error != kFileNotFound ? error : kPathNotFound;
        if (!last && !IsFolder()) return kPathNotFound;
    }
    return 0;
}

// Opens beneath below the folder top, no component a link and none "..".
int OpenBelow(int top, const std::string& beneath, int flags, mode_t mode) {
    flags |= O_CLOEXEC;
    if (!(flags & O_CREAT) && (flags & O_TMPFILE) != O_TMPFILE) mode = 0;
#if defined(SYS_openat2)
    if (HostFeatures().open_beneath) {
        open_how how{};
        how.flags = static_cast<std::uint64_t>(flags);
        how.mode = mode;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const long fd =
            syscall(SYS_openat2, top, beneath.empty() ? "." : beneath.c_str(), &how, sizeof how);
        // A kernel without it says ENOSYS; a sandbox that filters it may say EPERM, which the
        // walk below then gives as well when it is the file's own answer.
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
        if (errno == ENOSYS) HostFeatures().open_beneath = false;
    }
#endif
    const std::vector<std::string_view> parts = Components(beneath, "/");
    if (parts.empty()) return openat(top, ".", flags, mode);
    int folder = top;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const int next = openat(folder, std::string(parts[i]).c_str(),
                                O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder != top) faults::CloseKeepingErrno(folder);
        if (next < 0) return -1;
        folder = next;
    }
    const int fd = openat(folder, std::string(parts.back()).c_str(), flags | O_NOFOLLOW, mode);
    if (folder != top) faults::CloseKeepingErrno(folder);
    return fd;
}

int OpenBeneath(const HostName& name, const std::string& beneath, int flags, mode_t mode) {
    if (name.top_is_current) return OpenBelow(AT_FDCWD, beneath, flags, mode);
    const int top_fd = open(name.top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (top_fd < 0) return -1;
    const int fd = OpenBelow(top_fd, beneath, flags, mode);
    faults::CloseKeepingErrno(top_fd);
    return fd;
}

}  // namespace

HostName LookUp(std::string_view dos_name) {
    std::string_view name = dos_name.substr(0, std::min(dos_name.find('\0'), kNameLength));
    if (name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == ':') name.remove_prefix(2);

    HostName found;
    const Drive& drive = FindDrive();
    if (!drive.problem.empty()) {
        found.path = name;
        found.missing = kPathNotFound;
        return found;
    }
    const bool from_root = !name.empty() && IsSeparator(name.front());
    std::vector<std::string> start;
    if (from_root || Within(drive.current, drive.root)) {
        found.top = drive.root;
        if (!from_root) {
            const std::string_view below =
                std::string_view(drive.current).substr(drive.root == "/" ? 0 : drive.root.size());
            for (std::string_view component : Components(below, "/"))
                start.emplace_back(component);
        }
    } else {
        found.top = drive.current;
    }

    found.top_is_current = found.top == drive.current;
    Walk walk(found.top, found.top_is_current, std::move(start));
    DosError missing = walk.Start() ? 0 : kPathNotFound;
    const std::vector<std::string_view> components = Components(name, "\\/");
    for (std::size_t i = 0; i < components.size(); ++i) {
        const bool last = i + 1 == components.size();
        if (missing != 0) {  // below a missing folder or a file, each component is a missing folder
            walk.Append(components[i]);
            missing = kPathNotFound;
            continue;
        }
        missing = walk.Enter(components[i], Match::FoldCase);
        if (!last && (missing == kFileNotFound || (missing == 0 && !walk.IsFolder())))
            missing = kPathNotFound;
    }
    found.beneath = walk.Beneath();
    found.path = walk.Path();
    found.missing = missing;
    return found;
}

int Open(const HostName& name, int flags, mode_t mode) {
    return OpenBeneath(name, name.beneath, flags, mode);
}

int OpenFolder(const HostName& name, int flags, std::string& leaf) {
    const std::size_t slash = name.beneath.rfind('/');
    leaf = name.beneath.substr(slash == std::string::npos ? 0 : slash + 1);
    if (leaf.empty()) {  // the top itself, which is a folder and not a file
        errno = EISDIR;
        return -1;
    }
    return OpenBeneath(name, slash == std::string::npos ? "" : name.beneath.substr(0, slash),
                       flags | O_DIRECTORY, 0);
}

}  // namespace vellmora::platform::host
