#include "platform/dosfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/host_path.h"

namespace vellmora::platform {
namespace {

using host::ErrnoToDos;

// A descriptor that is closed on every path that does not hand it on.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

// What DOS refuses to treat as a file: a folder or a device, and, for write access, a file with
// the read-only attribute. The attribute is the owner's write bit, tested here so that it holds
// for root as well.
DosError Refusal(const struct stat& st, bool for_writing) {
    if (!S_ISREG(st.st_mode)) return kAccessDenied;
    if (for_writing && !(st.st_mode & S_IWUSR)) return kAccessDenied;
    return 0;
}

// Opens without waiting on a device or a pipe (which Refusal turns away), then blocks as usual.
int OpenRegular(const std::string& path, int flags, mode_t mode = 0) {
    const int fd = open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// A new file beside the one it will replace, with an 8.3 name so that a drive without long names
// takes it too.
int CreateTemp(const std::string& folder, std::string& temp_path) {
    static std::mt19937 random{std::random_device{}()};
    static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "VM";
        for (int i = 0; i < 6; ++i)
            name += kDigits[random() % (sizeof kDigits - 1)];
        temp_path = (folder == "/" ? "" : folder) + "/" + name + ".TMP";
        const int fd = OpenRegular(temp_path, O_RDWR | O_CREAT | O_EXCL, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Makes a rename durable; a folder that cannot be flushed leaves it to the file system.
void SyncFolder(const std::string& folder) {
    Descriptor fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) fsync(fd.get());
}

int SetModified(int fd, std::time_t when) {
    const timespec times[2] = {{0, UTIME_OMIT}, {when, 0}};
    return futimens(fd, times);
}

// DOS keeps dates from 1980 to 2107; a host time outside is shown as the nearest end.
DosDateTime PackLocalTime(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    const int year = local.tm_year + 1900;
    if (year < 1980) return {0, 1 << 5 | 1};
    if (year > 2107) return {23 << 11 | 59 << 5 | 29, 127 << 9 | 12 << 5 | 31};
    return {
        static_cast<std::uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2),
        static_cast<std::uint16_t>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday)};
}

std::time_t UnpackLocalTime(DosDateTime stamp) {
    std::tm local{};
    local.tm_year = (stamp.date >> 9) + 80;
    local.tm_mon = (stamp.date >> 5 & 15) - 1;
    local.tm_mday = stamp.date & 31;
    local.tm_hour = stamp.time >> 11;
    local.tm_min = stamp.time >> 5 & 63;
    local.tm_sec = (stamp.time & 31) * 2;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

// Every DosFile with an open descriptor, as DOS's file table knows them.
std::vector<DosFile*>& OpenFiles() {
    static std::vector<DosFile*> files;
    return files;
}

}  // namespace

void detail::CloseAllFiles() {
    // Release takes each file out of the list.
    while (!OpenFiles().empty())
        OpenFiles().back()->Release();
}

std::string HostPath(std::string_view dos_name) {
    return host::LookUp(dos_name).path;
}

DosFile::~DosFile() {
    Release();
}

void DosFile::Release() {
    if (through_temp_) {
        if (fd_ >= 0) {
            Forget();
            close(std::exchange(fd_, -1));
        }
        if (!temp_path_.empty()) unlink(std::exchange(temp_path_, {}).c_str());
        through_temp_ = false;
    }
    if (fd_ >= 0) Close();
}

void DosFile::Adopt(int fd, std::string path, bool writable) {
    fd_ = fd;
    OpenFiles().push_back(this);
    path_ = std::move(path);
    writable_ = writable;
    write_error_ = 0;
    stamp_set_ = restamp_ = false;
}

DosError DosFile::Open(std::string_view name, Access access) {
    Release();
    host::HostName file = host::LookUp(name);
    if (file.missing != 0) return file.missing;
    const bool writable = access == Access::ReadWrite;
    Descriptor fd(OpenRegular(file.path, writable ? O_RDWR : O_RDONLY));
    if (fd.get() < 0) return ErrnoToDos(errno, kAccessDenied);
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) return ErrnoToDos(errno, kAccessDenied);
    if (const DosError refused = Refusal(st, writable)) return refused;
    Adopt(fd.release(), std::move(file.path), writable);
    return 0;
}

DosError DosFile::Create(std::string_view name, Replace replace) {
    Release();
    host::HostName file = host::LookUp(name);
    if (file.missing != 0 && file.missing != kFileNotFound) return file.missing;

    if (replace == Replace::InPlace) {
        // Cut only once the file is known to be one that may be written.
        Descriptor fd(OpenRegular(file.path, O_RDWR | O_CREAT, 0666));
        if (fd.get() < 0) return ErrnoToDos(errno, kAccessDenied);
        struct stat st {};
        if (fstat(fd.get(), &st) != 0) return ErrnoToDos(errno, kAccessDenied);
        if (const DosError refused = Refusal(st, true)) return refused;
        if (ftruncate(fd.get(), 0) != 0) return ErrnoToDos(errno, kAccessDenied);
        Adopt(fd.release(), std::move(file.path), true);
        return 0;
    }

    struct stat old {};
    const bool replacing = file.missing == 0;
    if (replacing) {
        if (stat(file.path.c_str(), &old) != 0) return ErrnoToDos(errno, kAccessDenied);
        if (const DosError refused = Refusal(old, true)) return refused;
        // A link to the file is kept a link: the file it leads to is the one replaced.
        if (char* target = realpath(file.path.c_str(), nullptr)) {
            file.path = target;
            std::free(target);
        }
    }
    std::string temp_path;
    Descriptor fd(CreateTemp(host::FolderOf(file.path), temp_path));
    if (fd.get() < 0) return ErrnoToDos(errno, kAccessDenied);
    if (replacing) {
        // Owner first, as a change of owner may clear mode bits. Neither is possible on every
        // drive (a FAT mount has one owner for all), and neither is a reason to refuse the save.
        (void)!fchown(fd.get(), old.st_uid, old.st_gid);
        (void)!fchmod(fd.get(), old.st_mode & 0777);
    }
    temp_path_ = std::move(temp_path);
    through_temp_ = true;
    Adopt(fd.release(), std::move(file.path), true);
    return 0;
}

DosError DosFile::Read(void* dest, std::uint32_t count, std::uint32_t& done) {
    done = 0;
    if (fd_ < 0) return kFileNotOpen;
    while (done < count) {
        const ssize_t n = read(fd_, static_cast<char*>(dest) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return kDiskReadError;
        if (n == 0) break;
        done += static_cast<std::uint32_t>(n);
    }
    return 0;
}

DosError DosFile::Write(const void* source, std::uint32_t count, std::uint32_t& done) {
    done = 0;
    if (fd_ < 0) return kFileNotOpen;
    if (!writable_) return kAccessDenied;
    while (done < count) {
        const ssize_t n = write(fd_, static_cast<const char*>(source) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const DosError error = n < 0 ? ErrnoToDos(errno, kDiskFull) : kDiskFull;
            if (write_error_ == 0) write_error_ = error;
            // A replacement that failed is gone at once, not only at the close: an error exit
            // may never get that far.
            if (!temp_path_.empty()) unlink(std::exchange(temp_path_, {}).c_str());
            return error;
        }
        done += static_cast<std::uint32_t>(n);
        restamp_ = stamp_set_;
    }
    return 0;
}

DosError DosFile::Size(std::int32_t& size) {
    size = 0;
    if (fd_ < 0) return kFileNotOpen;
    struct stat st {};
    if (fstat(fd_, &st) != 0) return ErrnoToDos(errno, kDiskReadError);
    size = st.st_size > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(st.st_size);
    return 0;
}

DosError DosFile::GetTime(DosDateTime& stamp) {
    stamp = {};
    if (fd_ < 0) return kFileNotOpen;
    struct stat st {};
    if (fstat(fd_, &st) != 0) return ErrnoToDos(errno, kDiskReadError);
    stamp = PackLocalTime(st.st_mtime);
    return 0;
}

DosError DosFile::SetTime(DosDateTime stamp) {
    if (fd_ < 0) return kFileNotOpen;
    const std::time_t when = UnpackLocalTime(stamp);
    if (SetModified(fd_, when) != 0) return ErrnoToDos(errno, kAccessDenied);
    stamp_ = when;
    stamp_set_ = true;
    restamp_ = false;
    return 0;
}

void DosFile::Forget() {
    auto& files = OpenFiles();
    files.erase(std::find(files.begin(), files.end(), this));
}

DosError DosFile::Close() {
    if (fd_ < 0) return kFileNotOpen;
    Forget();
    Descriptor fd(std::exchange(fd_, -1));
    DosError error = 0;
    if (through_temp_) {
        error = write_error_;
        if (error == 0 && fsync(fd.get()) != 0) error = ErrnoToDos(errno, kDiskFull);
    }
    // The time was set when SetTime was called; it is set once more only when a write moved it
    // since, and that second setting cannot fail where the first succeeded.
    if (restamp_) SetModified(fd.get(), stamp_);
    if (close(fd.release()) != 0 && error == 0) error = ErrnoToDos(errno, kDiskFull);

    if (through_temp_) {
        through_temp_ = false;
        const std::string temp_path = std::exchange(temp_path_, {});
        if (error == 0 && rename(temp_path.c_str(), path_.c_str()) != 0)
            error = ErrnoToDos(errno, kAccessDenied);
        if (error == 0)
            SyncFolder(host::FolderOf(path_));
        else if (!temp_path.empty())
            unlink(temp_path.c_str());
    }
    return error;
}

}  // namespace vellmora::platform
