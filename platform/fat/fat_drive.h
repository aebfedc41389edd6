#pragma once

// Private to the DOS file layer: the FAT volume of a disk image as the drive of the run, once
// OpenImageDrive has made it so: where the DOS file services and the drive lock turn for it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dosfile.h"
#include "platform/fat/fat_file.h"
#include "platform/image/disk_image.h"
#include "platform/image/volume.h"

namespace vellmora::platform::fat {

class FatDrive {
  public:
    // The image drive of this run, or nullptr on a host folder.
    static FatDrive* Current();

    FatDrive(std::unique_ptr<image::DiskImage> disk, const image::VolumePlace& place,
             const FatLayout& layout);

    // Every operation on a name starts here, and so with no reason of an earlier failure left.
    FatName LookUp(std::string_view dos_name) {
        volume_.TakeFailure();
        return LookUpFat(volume_, folder_, dos_name);
    }
    DosError Open(std::string_view dos_name, FatAccess access, std::unique_ptr<FatFile>& file);
    DosError Create(std::string_view dos_name, FatFile::Cut cut, std::unique_ptr<FatFile>& file);
    DosError Delete(std::string_view dos_name);

    DosError SetFolder(std::string_view dos_folder);
    // The entries of a folder, at most max, as ListFolder gives them.
    DosError List(std::string_view dos_folder, std::vector<FolderEntry>& entries, std::size_t max);

    // Why the volume must not be written where this run will write it; checked once.
    const std::string& Problem();
    // The image and the DOS name, as messages show a file of the drive: "dos.img:\GAMES\A.BAT";
    // the image alone for the root.
    std::string Shown(std::string_view dos_name);
    std::vector<EnvironmentSetting> RestartVariables() const;
    // Why an operation failed with error, for the user: the image's or the volume's own reason
    // when it gave one, else what DOS's number means here.
    std::string Reason(DosError error);

    // The span of the drive lock: one transaction of the image.
    std::string Begin(std::chrono::milliseconds patience, const std::function<void()>& waiting);
    enum class End : std::uint8_t { Commit, RollBack };
    std::string Finish(End end);

  private:
    DosError RefuseReadOnly();

    std::unique_ptr<image::DiskImage> disk_;
    image::VolumePlace place_;
    Volume volume_;
    std::uint32_t folder_ = 0;     // the current folder
    std::string folder_name_;      // its DOS name, "\\" for the root
    bool in_transaction_ = false;  // the image's lock held, so that what was read stays true
    bool checked_ = false;
    std::string problem_;
};

// Makes drive the run's drive (nullptr: the host folder again).
void UseDrive(std::unique_ptr<FatDrive> drive);

}  // namespace vellmora::platform::fat
