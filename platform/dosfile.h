#pragma once

// DOS files on the host: untyped files with block reads and writes (the text channels over them
// are in text_file.h). Every operation reports a DOS error number (0 for success) and never ends
// the program; callers that must stop on failure pass the number to IOCheck.
//
// Names: the first 79 characters are used, up to a NUL; "\" and "/" separate folders; a leading
// "\" starts at the drive root (VELLMORA_DRIVE, or the mount point of the current directory); a
// drive letter and colon in front name the current drive; a component that does not exist under
// its exact name is found case-insensitively, as on a FAT drive; a component with bytes from 80h up
// that is not found so is looked for again with those bytes as their CP437 characters in UTF-8 (as
// a card mounted with iocharset=utf8 shows them); a new file is created under the name as written,
// or in that UTF-8 form when it holds such bytes. Every name is resolved beneath the drive root: a
// host link that stays inside is followed, and whatever leads out of the drive (".." at the root, a
// link to a place outside) is a missing path (3), for reading and for writing alike. (When the
// current directory lies outside the drive, relative names are resolved beneath the current
// directory in the same way.)

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_types.h"
#include "platform/replacement.h"

namespace vellmora::platform {

// Access asked for when an existing file is opened. ReadWrite is what FileExists and the memo
// loader ask for, so a file with the read-only attribute (no owner write bit, also for root)
// cannot be opened that way.
enum class Access : std::uint8_t { ReadOnly, ReadWrite };

// Why the drive cannot be used, or empty when it can: the current folder cannot be reached, the
// folder VELLMORA_DRIVE names is none, or without that setting, the file system of the current
// folder is no DOS drive and its mount point holds no AUTOEXEC.BAT or CONFIG.SYS (so that the
// host's own "/" is never taken for the drive). While there is a reason, every name is a missing
// path (3).
std::string DriveProblem();

// A warning for a drive that VELLMORA_DRIVE sets on a mount whose driver loses DOS names
// (fusefat), to be shown before anything is written; empty for every other drive.
std::string DriveWarning();

// Whether the drive's root is a mount point of its own: a card or an image to be put back in the
// PC, rather than a folder that an emulator runs as its C: drive.
bool DriveIsMountPoint();

// The host path that a DOS name stands for (the case-insensitive lookup applied to every existing
// component). Exposed for tests and messages.
std::string HostPath(std::string_view dos_name);

// A setting of the environment that a host program is started with.
struct EnvironmentSetting {
    std::string name;
    std::string value;
};

// What the restart command learns of the drive from its environment: on a folder, VELLMORA_DRIVE
// naming the drive's root; on a disk image, VELLMORA_IMAGE (the image's canonical path) and
// VELLMORA_IMAGE_VOLUME (its partition's number as fdisk numbers it, or @@BYTES, the volume's
// offset), and no VELLMORA_DRIVE.
std::vector<EnvironmentSetting> RestartDriveVariables();

// An entry of a folder as DOS lists it (find first, find next).
struct FolderEntry {
    std::string name;  // as the drive spells it
    bool folder = false;
};
// The entries of the folder a DOS name stands for ("." for the current one), without "." and
// "..", in the drive's order, at most max of them; a DOS error (noted, file_failure.h) when it is
// no folder that can be read.
DosError ListFolder(std::string_view name, std::vector<FolderEntry>& entries, std::size_t max);

namespace fat {
class FatFile;
}

// Removes a file, whatever its attributes (the program's own undo of a file it has just written);
// a folder is refused (5).
DosError DeleteDosFile(std::string_view name);

namespace detail {
// The run has ended: DOS closes every file the program left open. A replacement that was never
// closed is abandoned, so the file it was to replace stays as it was.
void CloseAllFiles();
}  // namespace detail

// An untyped file. A file still open when the object goes away is closed; an uncommitted
// CreateThroughTemp is removed then, so an error exit leaves the old file whole. Opening or
// creating through an object that holds an open file closes that one first. Every failure is
// noted with its reason (file_failure.h).
class DosFile {
  public:
    DosFile();
    DosFile(const DosFile&) = delete;
    DosFile& operator=(const DosFile&) = delete;
    ~DosFile();

    // Only regular files open: a folder or a device gives error 5.
    DosError Open(std::string_view name, Access access);
    // Both refuse a read-only file or a folder with error 5. Create cuts an existing file to
    // length 0 at once, as DOS does.
    DosError Create(std::string_view name);
    // Writes a temporary file in the same folder and puts it in the file's place at a successful
    // close, keeping the old file's permission bits, so a failure part of the way leaves the old
    // file whole: a write that failed, a failed flush to the disk or rename, or an object
    // destroyed before its close all remove the temporary file. The temporary file has the old
    // file's mode from the start, and no name at all where the file system allows (so a kill
    // leaves nothing); elsewhere a later replacement in the folder removes what a killed one left.
    DosError CreateThroughTemp(std::string_view name);
    // Reads up to count bytes; done is how many arrived (fewer only at the end of the file).
    DosError Read(void* dest, std::uint32_t count, std::uint32_t& done);
    // Writes count bytes; done is how many were written. When the disk is full, done is less than
    // count and the result is 101.
    DosError Write(const void* source, std::uint32_t count, std::uint32_t& done);
    DosError Size(std::int32_t& size);
    DosError GetTime(DosDateTime& stamp);
    // Sets the modification time at once, also through a read-only handle, and keeps it through
    // later writes: the file carries it when it is closed, as DOS records it then.
    DosError SetTime(DosDateTime stamp);
    // Closes; after CreateThroughTemp this flushes the data to the disk and renames (or, while a
    // ReplaceTogether lives, hands the complete file to it). A failure of the flush or the rename
    // is the close's failure; after a failed write the old file stays and the close reports that
    // write's failure.
    DosError Close();
    bool IsOpen() const { return fd_ >= 0 || image_file_ != nullptr; }

  private:
    friend void detail::CloseAllFiles();
    DosError Failed(const char* step, DosError error, const std::string& reason);
    DosError FailedHost(const char* step, int host_error, DosError otherwise);
    void Release();
    void Adopt(int fd, bool writable);
    void Forget();
    void Register();  // into DOS's table of open files
    // The same operations on a file of a disk image drive (dosfile_image.cpp).
    DosError OpenOnImage(Access access);
    DosError CreateOnImage(bool cut_now);
    DosError ImageFailed(const char* step, DosError error);

    std::string name_;  // as the program gave it, for the failures' notes
    int fd_ = -1;
    bool writable_ = false;     // opened with write access
    DosError write_error_ = 0;  // the first failed write, which keeps a temporary file out of place
    bool stamp_set_ = false;    // SetTime gave the file a time ...
    bool restamp_ = false;      // ... and a write has changed it since
    std::time_t stamp_ = 0;
    std::unique_ptr<Replacement> replacement_;  // after CreateThroughTemp, until the close
    std::unique_ptr<fat::FatFile> image_file_;  // on a disk image drive, in place of fd_
};

// Replacements that go in place together or not at all: the two start-up files of a pair, of
// which one without the other would boot one configuration's AUTOEXEC.BAT over another's
// CONFIG.SYS. While the object lives, the close of a CreateThroughTemp file hands the complete file
// (flushed to the disk, its time set) to it instead of putting it in place; Commit puts them in
// place in the order they were closed, and when one of them fails, puts those already in place
// back as they were (bytes, date and mode) and returns that failure. An object that goes away
// uncommitted (an error exit, Ctrl-Break) removes what it holds, so nothing is replaced. One at a
// time.
class ReplaceTogether {
  public:
    ReplaceTogether();
    ReplaceTogether(const ReplaceTogether&) = delete;
    ReplaceTogether& operator=(const ReplaceTogether&) = delete;
    ~ReplaceTogether();

    DosError Commit();
    // Whether the index-th file handed over (from 0) is in place now: after a Commit that failed,
    // only one that could not be put back.
    bool InPlace(std::size_t index) const;

  private:
    friend class DosFile;
    // Takes a complete replacement over when an object lives; false when none does.
    static bool Hold(std::unique_ptr<Replacement>& replacement);
    // A file of a disk image drive went in place at its close: the image's transaction, not this
    // object, keeps the pair together there (an error exit rolls the whole of it back).
    static void Placed();
    static ReplaceTogether* active_;

    std::vector<std::unique_ptr<Replacement>> held_;
    std::vector<bool> in_place_;
};

}  // namespace vellmora::platform
