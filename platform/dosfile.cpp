#include "platform/dosfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/drive_root.h"
#include "platform/fat/fat_drive.h"
#include "platform/file_failure.h"
#include "platform/file_faults.h"
#include "platform/host_errors.h"
#include "platform/host_path.h"
#include "platform/services.h"
#include "platform/temp_file.h"

namespace vellmora::platform {
namespace {

using faults::Call;
using faults::Descriptor;
using faults::Fails;
using host::ErrnoToDos;

// What DOS refuses to treat as a file: a folder or a device, and, for write access, a file with
// the read-only attribute. The attribute is the owner's write bit, tested here so that it holds
// for root as well. The reason in words, or nullptr when there is none.
const char* Refusal(const struct stat& st, bool for_writing) {
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    if (!S_ISREG(st.st_mode)) return "it is not a file";
    if (for_writing && !(st.st_mode & S_IWUSR))
        return "permission denied: the file has no write bit (ATTRIB +R)";
    return nullptr;
}

// Why a name was not found, for the user.
std::string Missing(DosError missing) {
    switch (missing) {
        case kFileNotFound:
            return "no such file";
        case kPathNotFound:
            return "no such folder on the drive";
        default:
            return "the host refused to look it up";
    }
}

// The host calls that a test's fault plan can make fail (file_faults.h).

// Opens without waiting on a device or a pipe, which Refusal turns away. The flag stays on the
// regular file that is kept: Linux reads and writes such a file alike with or without it.
int OpenRegular(Call call, const host::HostName& name, int flags, mode_t mode = 0) {
    if (Fails(call)) return -1;
    return host::Open(name, flags | O_NOCTTY | O_NONBLOCK, mode);
}

// The folder a replacement writes in. Read access lets its rename be flushed to the disk; a folder
// that grants only search and write serves without.
int OpenWritableFolder(const host::HostName& name, std::string& leaf) {
    if (Fails(Call::Create)) return -1;
    const int fd = host::OpenFolder(name, O_RDONLY, leaf);
    return fd >= 0 || errno != EACCES ? fd : host::OpenFolder(name, O_PATH, leaf);
}

int CreateTemp(int folder, mode_t mode, std::string& name) {
    return Fails(Call::Create) ? -1 : host::CreateTemp(folder, mode, name);
}

// The access time is set with it: a FAT entry keeps an access date, and a driver may ignore a
// modification time set alone while it reports success.
int SetModified(int fd, std::time_t when) {
    const timespec times[2] = {{when, 0}, {when, 0}};
    return faults::SetTimes(fd, times);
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

std::string DriveProblem() {
    if (fat::FatDrive* image = fat::FatDrive::Current()) return image->Problem();
    return host::FindDrive().problem;
}

std::string HostPath(std::string_view dos_name) {
    if (fat::FatDrive* image = fat::FatDrive::Current()) return image->Shown(dos_name);
    return host::LookUp(dos_name).path;
}

std::vector<EnvironmentSetting> RestartDriveVariables() {
    if (fat::FatDrive* image = fat::FatDrive::Current()) return image->RestartVariables();
    return {{.name = "VELLMORA_DRIVE", .value = HostPath("\\")}};
}

DosError DeleteDosFile(std::string_view name) {
    detail::CheckDosBreak();
    if (fat::FatDrive* image = fat::FatDrive::Current()) return image->Delete(name);
    const host::HostName file = host::LookUp(name);
    if (file.missing != 0) return file.missing;
    return unlink(file.path.c_str()) == 0 ? 0 : ErrnoToDos(errno, kAccessDenied);
}

DosFile::DosFile() = default;

DosFile::~DosFile() {
    Release();
}

void DosFile::Release() {
    if (image_file_) {
        // A file written and never closed leaves the old one as it was.
        Forget();
        image_file_->Abandon();
        image_file_.reset();
        return;
    }
    if (replacement_ && fd_ >= 0) {
        Forget();
        close(std::exchange(fd_, -1));
    }
    replacement_.reset();
    if (fd_ >= 0) Close();
}

DosError DosFile::Failed(const char* step, DosError error, const std::string& reason) {
    NoteFileFailure({.file = name_, .step = step, .reason = reason, .error = error});
    return error;
}

DosError DosFile::FailedHost(const char* step, int host_error, DosError otherwise) {
    return Failed(step, ErrnoToDos(host_error, otherwise), host::ErrnoReason(host_error));
}

void DosFile::Adopt(int fd, bool writable) {
    fd_ = fd;
    Register();
    writable_ = writable;
    write_error_ = 0;
    stamp_set_ = restamp_ = false;
}

DosError DosFile::Open(std::string_view name, Access access) {
    detail::CheckDosBreak();
    Release();
    name_ = name;
    const bool writable = access == Access::ReadWrite;
    const char* step = writable ? "opening it for reading and writing" : "opening it for reading";
    if (fat::FatDrive::Current()) return OpenOnImage(access);
    const host::HostName file = host::LookUp(name);
    if (file.missing != 0) return Failed(step, file.missing, Missing(file.missing));
    Descriptor fd(OpenRegular(Call::Open, file, writable ? O_RDWR : O_RDONLY));
    if (fd.get() < 0) return FailedHost(step, errno, kAccessDenied);
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) return FailedHost(step, errno, kAccessDenied);
    if (const char* refused = Refusal(st, writable)) return Failed(step, kAccessDenied, refused);
    Adopt(fd.release(), writable);
    return 0;
}

DosError DosFile::Create(std::string_view name) {
    detail::CheckDosBreak();
    Release();
    name_ = name;
    const char* step = "creating it";
    if (fat::FatDrive::Current()) return CreateOnImage(true);
    const host::HostName file = host::LookUp(name);
    if (file.missing != 0 && file.missing != kFileNotFound)
        return Failed(step, file.missing, Missing(file.missing));
    // Cut only once the file is known to be one that may be written.
    Descriptor fd(OpenRegular(Call::Create, file, O_RDWR | O_CREAT, 0666));
    if (fd.get() < 0) return FailedHost(step, errno, kAccessDenied);
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) return FailedHost(step, errno, kAccessDenied);
    if (const char* refused = Refusal(st, true)) return Failed(step, kAccessDenied, refused);
    if (ftruncate(fd.get(), 0) != 0) return FailedHost(step, errno, kAccessDenied);
    Adopt(fd.release(), true);
    return 0;
}

DosError DosFile::CreateThroughTemp(std::string_view name) {
    detail::CheckDosBreak();
    Release();
    name_ = name;
    const char* step = "creating its temporary file";
    if (fat::FatDrive::Current()) return CreateOnImage(false);
    const host::HostName file = host::LookUp(name);
    if (file.missing != 0 && file.missing != kFileNotFound)
        return Failed(step, file.missing, Missing(file.missing));
    // The lookup resolved the links on the way: a link to the file stays a link, and the file it
    // leads to is the one replaced.
    std::string leaf;
    Descriptor folder(OpenWritableFolder(file, leaf));
    if (folder.get() < 0) return FailedHost("opening its folder", errno, kPathNotFound);
    struct stat old {};
    const bool replacing = file.missing == 0;
    if (replacing) {
        if (fstatat(folder.get(), leaf.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0)
            return FailedHost(step, errno, kAccessDenied);
        if (const char* refused = Refusal(old, true)) return Failed(step, kAccessDenied, refused);
        // A file this user may not write (another user's) is one DOS could not create over, though
        // the folder would let a rename replace it: its bytes, which a load could not read either,
        // would be lost.
        if (faccessat(folder.get(), leaf.c_str(), W_OK, AT_EACCESS) != 0)
            return FailedHost(step, errno, kAccessDenied);
    }
    host::RemoveLeftovers(folder.get());
    // The old file's mode from the start, so that a private file is never readable by others on
    // the way; the owner may still need setting, and then the mode again, as a change of owner may
    // clear mode bits. Neither is possible on every drive (a FAT mount has one owner for all), and
    // neither is a reason to refuse the save.
    const mode_t mode = replacing ? old.st_mode & 0777 : 0666;
    std::string temp_name;
    Descriptor fd(CreateTemp(folder.get(), mode, temp_name));
    if (fd.get() < 0) return FailedHost(step, errno, kAccessDenied);
    if (replacing) {
        (void)!fchown(fd.get(), old.st_uid, old.st_gid);
        (void)!fchmod(fd.get(), mode);
    }
    replacement_ = std::make_unique<Replacement>(folder.release(), std::move(leaf),
                                                 std::move(temp_name), std::string(name));
    Adopt(fd.release(), true);
    return 0;
}

DosError DosFile::Read(void* dest, std::uint32_t count, std::uint32_t& done) {
    detail::CheckDosBreak();
    done = 0;
    if (image_file_) {
        const DosError error = image_file_->Read(static_cast<std::uint8_t*>(dest), count, done);
        return error ? ImageFailed("reading the image", error) : 0;
    }
    if (fd_ < 0) return kFileNotOpen;
    while (done < count) {
        const ssize_t n = faults::Read(fd_, static_cast<char*>(dest) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Failed("reading it", kDiskReadError, host::ErrnoReason(errno));
        if (n == 0) break;
        done += static_cast<std::uint32_t>(n);
    }
    return 0;
}

DosError DosFile::Write(const void* source, std::uint32_t count, std::uint32_t& done) {
    detail::CheckDosBreak();
    done = 0;
    if (image_file_) {
        const DosError error =
            image_file_->Write(static_cast<const std::uint8_t*>(source), count, done);
        return error ? ImageFailed("writing it", error) : 0;
    }
    if (fd_ < 0) return kFileNotOpen;
    if (!writable_) return kAccessDenied;
    while (done < count) {
        const ssize_t n = faults::Write(fd_, static_cast<const char*>(source) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const char* step = replacement_ ? "writing its temporary file" : "writing it";
            const DosError error = n < 0 ? FailedHost(step, errno, kDiskFull)
                                         : Failed(step, kDiskFull, host::ErrnoReason(ENOSPC));
            if (write_error_ == 0) write_error_ = error;
            // A replacement that failed is gone at once, not only at the close: an error exit
            // may never get that far.
            if (replacement_) replacement_->Abandon();
            return error;
        }
        done += static_cast<std::uint32_t>(n);
        restamp_ = stamp_set_;
    }
    return 0;
}

DosError DosFile::Size(std::int32_t& size) {
    detail::CheckDosBreak();
    size = 0;
    if (image_file_) {
        size = static_cast<std::int32_t>(std::min<std::uint32_t>(image_file_->Size(), INT32_MAX));
        return 0;
    }
    if (fd_ < 0) return kFileNotOpen;
    struct stat st {};
    if (fstat(fd_, &st) != 0) return FailedHost("reading its size", errno, kDiskReadError);
    size = st.st_size > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(st.st_size);
    return 0;
}

DosError DosFile::GetTime(DosDateTime& stamp) {
    detail::CheckDosBreak();
    stamp = {};
    if (image_file_) {
        stamp = image_file_->Time();
        return 0;
    }
    if (fd_ < 0) return kFileNotOpen;
    struct stat st {};
    if (fstat(fd_, &st) != 0) return FailedHost("reading its date", errno, kDiskReadError);
    stamp = PackLocalTime(st.st_mtime);
    return 0;
}

DosError DosFile::SetTime(DosDateTime stamp) {
    detail::CheckDosBreak();
    if (image_file_) {
        const DosError error = image_file_->SetTime(stamp);
        return error ? ImageFailed("setting its date", error) : 0;
    }
    if (fd_ < 0) return kFileNotOpen;
    const std::time_t when = UnpackLocalTime(stamp);
    if (SetModified(fd_, when) != 0) return FailedHost("setting its date", errno, kAccessDenied);
    stamp_ = when;
    stamp_set_ = true;
    restamp_ = false;
    return 0;
}

void DosFile::Register() {
    OpenFiles().push_back(this);
}

void DosFile::Forget() {
    auto& files = OpenFiles();
    files.erase(std::find(files.begin(), files.end(), this));
}

// No break check here: a file is also closed when its object goes away and when the run has
// ended, where nothing may end the program.
DosError DosFile::Close() {
    if (image_file_) {
        Forget();
        const std::unique_ptr<fat::FatFile> file = std::move(image_file_);
        const bool written = file->Writing();
        if (const DosError error = file->Close()) return ImageFailed("writing the image", error);
        if (written) ReplaceTogether::Placed();
        return 0;
    }
    if (fd_ < 0) return kFileNotOpen;
    Forget();
    Descriptor fd(std::exchange(fd_, -1));
    // The time was set when SetTime was called; it is set once more only when a write moved it
    // since, and that second setting cannot fail where the first succeeded.
    if (restamp_) SetModified(fd.get(), stamp_);
    DosError error = 0;
    if (replacement_) error = write_error_ != 0 ? write_error_ : replacement_->Complete(fd.get());
    if (faults::Close(fd.release()) != 0 && error == 0)
        error = FailedHost("closing it", errno, kDiskFull);
    if (replacement_) {
        if (error == 0 && !ReplaceTogether::Hold(replacement_)) error = replacement_->PutInPlace();
        replacement_.reset();
    }
    return error;
}

}  // namespace vellmora::platform
