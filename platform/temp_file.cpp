#include "platform/temp_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/file_faults.h"
#include "platform/host_errors.h"
#include "platform/host_features.h"

namespace vellmora::platform::host {
namespace {

constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kPidDigits = 5;
constexpr pid_t kPidLimit = 4 * 1024 * 1024;  // the largest process id the kernel hands out

std::string TempName(int serial) {
    std::string name = "VM";
    pid_t place = 36 * 36 * 36 * 36;
    for (int i = 0; i < kPidDigits; ++i, place /= 36)
        name += kDigits[static_cast<std::size_t>(getpid() / place % 36)];
    return name + kDigits[static_cast<std::size_t>(serial)] + ".TMP";
}

// The process that a temporary file of that name belongs to; nothing for a name of another kind.
std::optional<pid_t> TempWriter(std::string_view name) {
    if (name.size() != 12 || name.substr(0, 2) != "VM" || name.substr(8) != ".TMP") return {};
    pid_t pid = 0;
    for (std::size_t i = 2; i < 8; ++i) {
        const std::size_t digit = kDigits.find(name[i]);
        if (digit == std::string_view::npos) return {};
        if (i < 2 + kPidDigits) pid = pid * 36 + static_cast<pid_t>(digit);
    }
    if (pid == 0 || pid > kPidLimit) return {};
    return pid;
}

bool Running(pid_t pid) {
    return pid == getpid() || kill(pid, 0) == 0 || errno == EPERM;
}

// An unnamed file is linked into its folder through its entry in /proc, which must be there.
std::string ProcPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

bool Linkable(int fd) {
    struct stat st {};
    return lstat(ProcPath(fd).c_str(), &st) == 0;
}

// The unnamed files that have been given a name and not yet put in place: only a close does that,
// and a pair that goes in together holds two such files until its renames (three while the first
// is put back). Kept where a signal handler can reach them.
struct Linked {
    volatile sig_atomic_t named = 0;
    int folder = -1;
    char name[sizeof "VM000000.TMP"] = {};
};
std::array<Linked, 3> linked;

void Record(int folder, const std::string& name) {
    for (Linked& slot : linked) {
        if (slot.named) continue;
        slot.folder = folder;
        name.copy(slot.name, sizeof slot.name - 1);
        slot.name[std::min(name.size(), sizeof slot.name - 1)] = '\0';
        slot.named = 1;
        return;
    }
}

void Forget(const std::string& name) {
    for (Linked& slot : linked)
        if (slot.named && name == slot.name) slot.named = 0;
}

// Signals wait while a temporary file gets or loses its name and the record follows, so that a
// handler finds the record true.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &before_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t before_;
};

}  // namespace

int CreateTemp(int folder, mode_t mode, std::string& name) {
    name.clear();
    if (HostFeatures().unnamed_temp) {
        const int fd = openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        if (fd >= 0 && Linkable(fd)) {
            flock(fd, LOCK_EX | LOCK_NB);
            return fd;
        }
        if (fd >= 0) faults::CloseKeepingErrno(fd);
    }
    for (std::size_t serial = 0; serial < kDigits.size(); ++serial) {
        name = TempName(static_cast<int>(serial));
        const int fd = openat(folder, name.c_str(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
        if (fd >= 0) {
            flock(fd, LOCK_EX | LOCK_NB);
            return fd;
        }
        if (errno != EEXIST) break;
    }
    name.clear();
    return -1;
}

DosError LinkIn(int fd, int folder, std::string& name) {
    const std::string self = ProcPath(fd);
    for (std::size_t serial = 0; serial < kDigits.size(); ++serial) {
        name = TempName(static_cast<int>(serial));
        const SignalsHeld held;
        if (linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            Record(folder, name);
            return 0;
        }
        if (errno != EEXIST) break;
    }
    name.clear();
    return ErrnoToDos(errno, kAccessDenied);
}

int RenameTemp(int folder, const std::string& temp_name, const std::string& name) {
    const SignalsHeld held;
    const int renamed = renameat(folder, temp_name.c_str(), folder, name.c_str());
    if (renamed == 0) Forget(temp_name);
    return renamed;
}

void RemoveTemp(int folder, const std::string& temp_name) {
    const SignalsHeld held;
    unlinkat(folder, temp_name.c_str(), 0);
    Forget(temp_name);
}

// A writer in another process namespace has an id that means nothing here, but it holds its lock.
void RemoveLeftovers(int folder) {
    const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR* dir = fdopendir(listing);
    if (!dir) {
        faults::CloseKeepingErrno(listing);
        return;
    }
    std::vector<std::string> leftovers;
    while (const dirent* entry = readdir(dir)) {
        const std::optional<pid_t> writer = TempWriter(entry->d_name);
        if (writer && !Running(*writer)) leftovers.emplace_back(entry->d_name);
    }
    closedir(dir);
    for (const std::string& name : leftovers) {
        const int fd =
            openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlinkat(folder, name.c_str(), 0);
        faults::CloseKeepingErrno(fd);
    }
}

void RemoveLinkedTempFile() {
    for (Linked& slot : linked) {
        if (slot.named) unlinkat(slot.folder, slot.name, 0);
        slot.named = 0;
    }
}

}  // namespace vellmora::platform::host
