/*
 * Fills a list with the entries of one DOS folder, from the disk image when one is current and
 * otherwise from the host folder that the name leads to. The host way leaves out the dot entries
 * and stops once the list holds max. Errors of either way leave through one lambda, which notes
 * the failure and hands back its number.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string_view>

#include "platform/dosfile.h"
#include "platform/fat/fat_drive.h"
#include "platform/file_failure.h"
#include "platform/file_faults.h"
#include "platform/host_errors.h"
#include "platform/host_path.h"

namespace vellmora::platform {

DosError ListFolder(std::string_view name, std::vector<FolderEntry>& entries, std::size_t max) {
    entries.clear();
    const auto failed = [&](DosError error, std::string reason) {
        NoteFileFailure({.file = std::string(name),
                         .step = "listing the folder",
                         .reason = std::move(reason),
                         .error = error});
        return error;
    };
    if (fat::FatDrive* image = fat::FatDrive::Current()) {
        const DosError error = image->List(name, entries, max);
        return error ? failed(error, image->Reason(error)) : 0;
    }
    const host::HostName folder = host::LookUp(name);
    if (folder.missing != 0) return failed(kPathNotFound, "no such folder on the drive");
    faults::Descriptor fd(host::Open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        return failed(host::ErrnoToDos(errno, kPathNotFound), host::ErrnoReason(errno));
    DIR* listing = fdopendir(fd.get());
    if (listing == nullptr)
        return failed(host::ErrnoToDos(errno, kPathNotFound), host::ErrnoReason(errno));
    // From here the DIR owns the descriptor and closedir gives it back; without the release the
    // destructor would close it a second time.
    fd.release();
    while (entries.size() < max) {
        const dirent* entry = readdir(listing);
        if (entry == nullptr) break;
        const std::string_view entry_name = entry->d_name;
        if (entry_name == "." || entry_name == "..") continue;
        bool is_folder = entry->d_type == DT_DIR;
        // Some file systems give no type with the entry, so it is asked for by name. A link to a
        // folder counts as no folder, here as with DT_LNK.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            is_folder = fstatat(dirfd(listing), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISDIR(st.st_mode);
        }
        entries.push_back({.name = std::string(entry_name), .folder = is_folder});
    }
    closedir(listing);
    return 0;
}

}  // namespace vellmora::platform
