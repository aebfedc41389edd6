#include "platform/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_faults.h"
#include "platform/host_names.h"

namespace vellmora::platform {
namespace {

using faults::Descriptor;

// The n-th name tried for a new folder: stem, then stem-2, stem-3 and so on.
std::string NthName(std::string_view stem, int n) {
    std::string name(stem);
    if (n > 1) name.append("-").append(std::to_string(n));
    return name;
}

std::string Failure(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = faults::Write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

bool IsHostFolder(const std::string& path) {
    return host::IsFolder(path);
}

bool IsHostFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string MakeNewHostFolder(const std::string& parent, std::string_view stem, std::string& made) {
    for (int n = 1;; ++n) {
        made = NthName(stem, n);
        if (!faults::Fails(faults::Call::Create) && mkdir((parent + "/" + made).c_str(), 0700) == 0)
            return {};
        if (errno != EEXIST) return Failure("cannot make a folder in", parent);
    }
}

std::string WriteNewHostFile(const std::string& path, std::string_view bytes, DosDateTime stamp) {
    Descriptor fd(
        faults::Fails(faults::Call::Create)
            ? -1
            : open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) return Failure("cannot make", path);
    // Both times, as the DOS file layer sets them: some drivers drop a modification time set alone.
    const std::time_t when = UnpackLocalTime(stamp);
    const timespec times[2] = {{when, 0}, {when, 0}};
    if (!WriteAll(fd.get(), bytes) || faults::Flush(fd.get()) != 0 ||
        faults::SetTimes(fd.get(), times) != 0 || !fd.Close()) {
        const std::string failure = Failure("cannot write", path);
        unlink(path.c_str());
        return failure;
    }
    return {};
}

std::string SyncHostFolder(const std::string& path) {
    Descriptor fd(faults::Fails(faults::Call::Open)
                      ? -1
                      : open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 || faults::Flush(fd.get()) != 0) return Failure("cannot flush", path);
    return {};
}

std::string ReadHostFile(const std::string& path, std::string& bytes, DosDateTime& stamp) {
    Descriptor fd(faults::Fails(faults::Call::Open) ? -1
                                                    : open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || fstat(fd.get(), &st) != 0) return Failure("cannot open", path);
    if (!S_ISREG(st.st_mode)) {
        errno = EISDIR;
        return Failure("cannot read", path);
    }
    bytes.clear();
    char buffer[16384];
    for (;;) {
        const ssize_t n = faults::Read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Failure("cannot read", path);
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    stamp = PackLocalTime(st.st_mtime);
    return {};
}

std::string AppendToHostFile(const std::string& path, std::string_view text) {
    Descriptor fd(
        faults::Fails(faults::Call::Create)
            ? -1
            : open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) return Failure("cannot open", path);
    if (text.empty()) return fd.Close() ? std::string() : Failure("cannot close", path);
    struct stat before {};
    if (fstat(fd.get(), &before) != 0) return Failure("cannot open", path);
    if (!WriteAll(fd.get(), text) || faults::Flush(fd.get()) != 0) {
        // A part of a line would run into the next one: the file goes back to its old end.
        const std::string failure = Failure("cannot write to", path);
        (void)!ftruncate(fd.get(), before.st_size);
        return failure;
    }
    return fd.Close() ? std::string() : Failure("cannot write to", path);
}

void RemoveHostFile(const std::string& path) {
    unlink(path.c_str());
}

void RemoveEmptyHostFolder(const std::string& path) {
    rmdir(path.c_str());
}

std::string ListHostFolders(const std::string& path, std::vector<std::string>& names) {
    names.clear();
    DIR* dir = opendir(path.c_str());
    if (!dir) return Failure("cannot read the folder", path);
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && IsHostFolder(path + "/" + name)) names.push_back(name);
    }
    closedir(dir);
    return {};
}

}  // namespace vellmora::platform
