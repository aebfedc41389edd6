/*
 * Serves DOS file requests from a FAT volume inside a disk image. One FatDrive at a time is the
 * drive of the process: OpenImageDrive installs it, and the functions at the end of the file reach
 * it through FatDrive::Current. An operation resolves its name with LookUp against the current
 * folder, then works on the shared Volume or hands over to FatFile. Begin and Finish bracket a
 * transaction of the image; between them Open trusts what the Volume holds, and outside them it
 * makes the Volume forget first. An error code is turned into words by Reason, which must be asked
 * before the next LookUp drops the stored text.
 */
#include "platform/fat/fat_drive.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/fat/fat_check.h"
#include "platform/fat/fat_names.h"
#include "platform/host_names.h"
#include "platform/image/open_volume.h"
#include "platform/image_drive.h"

namespace vellmora::platform::fat {
namespace {

// The holder is empty until UseDrive fills it, and that null is how callers learn that the run
// works on a host folder.
std::unique_ptr<FatDrive>& TheDrive() {
    static std::unique_ptr<FatDrive> drive;
    return drive;
}

constexpr std::uint8_t kDeleted = 0xE5;

// The folder as DOS keeps the current one, whatever way it was named ("/boot/", "..\BOOT"): from
// the root, each name as its entry has it, "\" between them. A relative name starts at current.
std::string ShownFolder(std::string_view current, std::string_view dos_folder) {
    if (dos_folder.size() >= 2 && dos_folder[1] == ':') dos_folder.remove_prefix(2);
    std::vector<std::string> names;
    if (!dos_folder.starts_with('\\') && !dos_folder.starts_with('/')) {
        for (const std::string_view name : host::Components(current, "\\"))
            names.emplace_back(name);
    }
    // With current "\GAMES", the name "..\BOOT" starts as {GAMES}, loses it to "..", gains BOOT
    // and gives "\BOOT". A ".." at the root stays at the root, and a component that yields no
    // short name adds nothing.
    for (const std::string_view component : host::Components(dos_folder, "\\/")) {
        if (component == "..") {
            if (!names.empty()) names.pop_back();
        } else if (const std::optional<ShortName> name = ToShortName(component)) {
            names.push_back(ShownName(*name));
        }
    }
    std::string shown;
    for (const std::string& name : names)
        shown += "\\" + name;
    return shown.empty() ? "\\" : shown;
}

}  // namespace

FatDrive* FatDrive::Current() {
    return TheDrive().get();
}

// The drive held before is destroyed here, so pointers obtained from Current, and files that still
// refer to its volume, must not be used afterwards.
void UseDrive(std::unique_ptr<FatDrive> drive) {
    TheDrive() = std::move(drive);
}

// The volume refers to *disk_, not to the parameter, which is already moved from. This relies on
// disk_ being declared before volume_: it is built first and destroyed last.
FatDrive::FatDrive(std::unique_ptr<image::DiskImage> disk, const image::VolumePlace& place,
                   const FatLayout& layout)
    : disk_(std::move(disk)),
      place_(place),
      volume_(*disk_, place.offset, layout),
      folder_name_("\\") {}

// As a host folder this user cannot write: what would write there fails on its own.
DosError FatDrive::RefuseReadOnly() {
    if (disk_->Writable()) return 0;
    return volume_.Refuse(kAccessDenied, disk_->CanonicalPath() +
                                             " cannot be written (a read-only image, or its "
                                             "folder cannot take the undo journal)");
}

DosError FatDrive::Open(std::string_view dos_name, FatAccess access,
                        std::unique_ptr<FatFile>& file) {
    // Outside a transaction another run may have written the volume since it was last read.
    if (!in_transaction_) volume_.Forget();
    // The file keeps a pointer to volume_, so it must not outlive this drive.
    return FatFile::Open(volume_, LookUp(dos_name), access, file);
}

DosError FatDrive::Create(std::string_view dos_name, FatFile::Cut cut,
                          std::unique_ptr<FatFile>& file) {
    // Checked before the lookup, because LookUp clears the failure text and the refusal's own
    // reason has to survive until Reason is called.
    if (const DosError refused = RefuseReadOnly()) return refused;
    return FatFile::Create(volume_, LookUp(dos_name), cut, file);
}

DosError FatDrive::Delete(std::string_view dos_name) {
    if (const DosError refused = RefuseReadOnly()) return refused;
    const FatName name = LookUp(dos_name);
    if (name.missing != 0) return name.missing;
    const DirEntry& entry = name.found->entry;
    if (name.root || entry.IsFolder()) return kAccessDenied;
    std::vector<std::uint32_t> chain;
    std::string fault;
    const std::uint32_t first = entry.FirstCluster(volume_.Layout().kind);
    // An empty file may own no cluster; its chain then stays empty. Otherwise the limit is one
    // cluster above what the size needs, so that an empty file that does hold a cluster can be
    // deleted: with 2048-byte clusters, size 0 allows 1 and size 5000 allows 4.
    if (first != kFreeCluster) {
        const std::uint32_t cluster_bytes = volume_.Layout().ClusterBytes();
        if (const DosError error = volume_.Chain(
                first, (std::uint64_t{entry.Size()} + cluster_bytes - 1) / cluster_bytes + 1, chain,
                fault))
            return error;
    }
    // As DOS deletes: the entry marked, its long name (if any) left as it is, the chain freed.
    DirEntry gone = entry;
    gone.bytes[0] = kDeleted;
    // The entry goes before the chain, so that a stop between the steps leaves clusters that no
    // entry names rather than an entry whose clusters are free for another file.
    if (const DosError error = WriteEntry(volume_, name.found->slot, gone)) return error;
    if (const DosError error = volume_.Free(chain)) return error;
    return volume_.WriteFat();
}

DosError FatDrive::SetFolder(std::string_view dos_folder) {
    const FatName name = LookUp(dos_folder);
    // A missing last component is a missing folder here, so the file error becomes the path error.
    if (name.missing != 0) return name.missing == kFileNotFound ? kPathNotFound : name.missing;
    if (!name.root && !name.found->entry.IsFolder()) return kPathNotFound;
    // Nothing is changed until the name has passed every test, so a failed call leaves the current
    // folder as it was. Folder number and shown name must change together: lookups use the one,
    // messages and Problem the other.
    folder_ = name.root ? 0 : name.found->entry.Folder(volume_.Layout());
    folder_name_ = ShownFolder(folder_name_, dos_folder);
    // The check covers the current folder's chains, so its result does not hold for another
    // folder.
    checked_ = false;
    return 0;
}

DosError FatDrive::List(std::string_view dos_folder, std::vector<FolderEntry>& entries,
                        std::size_t max) {
    entries.clear();
    const FatName name = LookUp(dos_folder);
    if (name.missing != 0) return name.missing == kFileNotFound ? kPathNotFound : name.missing;
    if (!name.root && !name.found->entry.IsFolder()) return kPathNotFound;
    const std::uint32_t folder = name.root ? 0 : name.found->entry.Folder(volume_.Layout());
    return ForEachEntry(volume_, folder, [&](const FoundEntry& found) {
        // No DOS short name starts with a dot, so the first byte is enough to tell these two.
        if (found.entry.bytes[0] == '.') return true;  // "." and ".."
        entries.push_back(
            {.name = ShownName(found.entry.Name()), .folder = found.entry.IsFolder()});
        return entries.size() < max;
    });
}

const std::string& FatDrive::Problem() {
    // The result is kept, an empty one included, until SetFolder moves elsewhere; the check walks
    // chains and FAT copies and is too costly to repeat for each file.
    if (!checked_) {
        problem_ = CheckBeforeWriting(volume_, folder_, folder_name_);
        if (!problem_.empty()) problem_ = disk_->CanonicalPath() + ": " + problem_;
        checked_ = true;
    }
    return problem_;
}

std::string FatDrive::Shown(std::string_view dos_name) {
    // The root stands for the volume, which the image names.
    if (dos_name == "\\") return disk_->CanonicalPath();
    std::string name(dos_name);
    // The root's name already ends in a backslash and other folders' names do not, so one is added
    // only for the latter.
    if (!name.starts_with('\\'))
        name.insert(0, folder_name_.ends_with('\\') ? folder_name_ : folder_name_ + "\\");
    return disk_->CanonicalPath() + ":" + name;
}

std::vector<EnvironmentSetting> FatDrive::RestartVariables() const {
    return {{.name = "VELLMORA_IMAGE", .value = disk_->CanonicalPath()},
            {.name = "VELLMORA_IMAGE_VOLUME", .value = image::VolumeName(place_)}};
}

std::string FatDrive::Reason(DosError error) {
    // Taking the text also clears it: a second call for the same error gives the general wording
    // below.
    if (std::string reason = volume_.TakeFailure(); !reason.empty()) return reason;
    switch (error) {
        case kFileNotFound:
            return "no such file";
        case kPathNotFound:
            return "no such folder on the drive, or a name DOS cannot hold";
        case kAccessDenied:
            return "a folder, a file with the read-only attribute, or a full root folder";
        case kDiskFull:
            return "no free cluster left on the volume";
        default:
            return "the volume cannot be read there";
    }
}

std::string FatDrive::Begin(std::chrono::milliseconds patience,
                            const std::function<void()>& waiting) {
    // A host folder this user cannot write takes no lock either; the writes fail on their own.
    if (!disk_->Writable()) return {};
    std::string failure = disk_->Begin(patience, waiting);
    // Another run may have written the volume since it was last read.
    volume_.Forget();
    // Set only when the image's transaction really began. On a read-only image it stays false, so
    // each Open reads the volume afresh.
    in_transaction_ = failure.empty();
    return failure;
}

std::string FatDrive::Finish(End end) {
    // What the volume holds may describe changes that a rollback is about to undo, and after
    // either ending other runs may write again.
    volume_.Forget();
    in_transaction_ = false;
    return end == End::Commit ? disk_->Commit() : disk_->RollBack();
}

}  // namespace vellmora::platform::fat

namespace vellmora::platform {

std::string OpenImageDrive(const std::string& path, const VolumeChoice& choice, LeftJournal left) {
    image::OpenedVolume opened;
    if (std::string failure = image::OpenVolume(path, choice, opened, left); !failure.empty())
        return failure;
    // Reached only when the volume opened, so a failure leaves the drive in use untouched. The new
    // drive starts in its root folder.
    fat::UseDrive(
        std::make_unique<fat::FatDrive>(std::move(opened.disk), opened.place, opened.layout));
    return {};
}

std::uint16_t SetImageFolder(std::string_view dos_folder) {
    fat::FatDrive* drive = fat::FatDrive::Current();
    return drive ? drive->SetFolder(dos_folder) : kPathNotFound;
}

// The result is empty without an image drive and also when the listing fails, so a caller cannot
// tell either from a folder without subfolders.
std::vector<std::string> ImageFolders(std::string_view dos_folder) {
    std::vector<std::string> names;
    std::vector<FolderEntry> entries;
    fat::FatDrive* drive = fat::FatDrive::Current();
    if (!drive || drive->List(dos_folder, entries, SIZE_MAX) != 0) return names;
    for (const FolderEntry& entry : entries) {
        if (entry.folder) names.push_back(entry.name);
    }
    return names;
}

bool OnImageDrive() {
    return fat::FatDrive::Current() != nullptr;
}

}  // namespace vellmora::platform
