// The DOS files of a disk image drive: the same DosFile, its operations forwarded to the FAT
// engine.

#include "platform/dosfile.h"
#include "platform/fat/fat_drive.h"
#include "platform/file_failure.h"

namespace vellmora::platform {

// Returns the number unchanged, so callers can return the result directly; the reason's words come
// from the current image drive, so one must be current.
DosError DosFile::ImageFailed(const char* step, DosError error) {
    return Failed(step, error, fat::FatDrive::Current()->Reason(error));
}

DosError DosFile::OpenOnImage(Access access) {
    fat::FatDrive& drive = *fat::FatDrive::Current();
    const bool writable = access == Access::ReadWrite;
    if (const DosError error = drive.Open(
            name_, writable ? fat::FatAccess::ReadWrite : fat::FatAccess::ReadOnly, image_file_))
        return ImageFailed(
            writable ? "opening it for reading and writing" : "opening it for reading", error);
    // Listed only after a successful open: Close and Release both call Forget, which erases this
    // object's entry and needs it to be there.
    Register();
    return 0;
}

DosError DosFile::CreateOnImage(bool cut_now) {
    fat::FatDrive& drive = *fat::FatDrive::Current();
    // Create passes true and CreateThroughTemp false; neither makes a Replacement here, so Close
    // finishes the file through image_file_ alone.
    const fat::FatFile::Cut cut = cut_now ? fat::FatFile::Cut::Now : fat::FatFile::Cut::AtClose;
    if (const DosError error = drive.Create(name_, cut, image_file_))
        return ImageFailed("creating it", error);
    Register();
    return 0;
}

}  // namespace vellmora::platform
