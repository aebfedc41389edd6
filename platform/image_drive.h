#pragma once

// A disk image as the drive: the FAT volume of a raw image (or of a partition of it) read and
// written in place by the platform's own FAT engine, behind the same DOS file services as a host
// folder. Once it is open, every DOS name of the run is looked up on the volume, and each
// transaction (the span the drive lock is held) goes into the image through its undo journal.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vellmora::platform {

// Which volume of the disk the user asked for: a partition as fdisk numbers them (1-4 primary,
// 5 on the logical ones in chain order), or the byte offset of IMAGE@@OFFSET, or neither (the
// first FAT partition in that order, or the disk itself when it is unpartitioned).
struct VolumeChoice {
    int partition = 0;         // 0: none asked
    std::uint64_t offset = 0;  // with has_offset
    bool has_offset = false;
};

// What opening an image does with the undo journal that a run cut short mid-write left beside it.
enum class LeftJournal : std::uint8_t {
    RollBack,  // puts the image back as it was and says so, as every run does
    Refuse,    // gives it as the reason, and the image is only read: for answers that never write
};

// Makes the volume of the image at path that choice names the drive of this run, with its root as
// the current folder, after a journal left beside the image is dealt with as left says. Returns
// why the image cannot be the drive (one line for the user), or empty.
std::string OpenImageDrive(const std::string& path, const VolumeChoice& choice,
                           LeftJournal left = LeftJournal::RollBack);

// Makes a folder of the open image drive (a DOS path from its root, "\\GAMES") the current one,
// where the catalogue is read. A missing folder is error 3 as DOS gives it; the answer is a DOS
// error number, 0 when it is done.
std::uint16_t SetImageFolder(std::string_view dos_folder);

// The names (8.3, as DOS shows them) of the folders in a folder of the open image drive; empty
// when there is no such folder.
std::vector<std::string> ImageFolders(std::string_view dos_folder);

// True once OpenImageDrive has succeeded.
bool OnImageDrive();

}  // namespace vellmora::platform
