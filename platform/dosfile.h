#pragma once

// DOS files on the host: untyped files with block reads and writes, and text channels with a
// caller's buffer. Every operation reports a DOS error number (0 for success) and never ends the
// program; callers that must stop on failure pass the number to IOCheck.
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

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace vellmora::platform {

using DosError = std::uint16_t;

inline constexpr DosError kFileNotFound = 2;
inline constexpr DosError kPathNotFound = 3;
inline constexpr DosError kTooManyOpenFiles = 4;
inline constexpr DosError kAccessDenied = 5;
inline constexpr DosError kInvalidHandle = 6;
inline constexpr DosError kInsufficientMemory = 8;
inline constexpr DosError kDiskReadError = 100;
inline constexpr DosError kDiskFull = 101;
inline constexpr DosError kFileNotOpen = 103;
inline constexpr DosError kFileNotOpenForInput = 104;
inline constexpr DosError kFileNotOpenForOutput = 105;

// Access asked for when an existing file is opened. ReadWrite is what FileExists and the memo
// loader ask for, so a file with the read-only attribute (no owner write bit, also for root)
// cannot be opened that way.
enum class Access : std::uint8_t { ReadOnly, ReadWrite };

// How a create treats an existing file. InPlace cuts it to length 0 at once, as DOS does.
// ThroughTemp writes a temporary file in the same folder and puts it in the file's place at a
// successful close, keeping the old file's permission bits, so a failure part of the way leaves the
// old file whole: a write that failed, a failed flush to the disk or rename, or an object destroyed
// before its close all remove the temporary file. The temporary file has the old file's mode
// from the start, and no name at all where the file system allows (so a kill leaves nothing);
// elsewhere a later replacement in the folder removes what a killed one left. Both refuse a
// read-only file or a folder with error 5 at the create.
enum class Replace : std::uint8_t { InPlace, ThroughTemp };

// The packed DOS date and time of a directory entry, in two-second steps of local time.
struct DosDateTime {
    std::uint16_t time = 0;  // hour << 11 | minute << 5 | second / 2
    std::uint16_t date = 0;  // (year - 1980) << 9 | month << 5 | day
    friend constexpr bool operator==(const DosDateTime&, const DosDateTime&) = default;
};

// Why the drive cannot be used, or empty when it can: the current folder cannot be reached, the
// folder VELLMORA_DRIVE names is none, or without that setting, the file system of the current
// folder is no DOS drive and its mount point holds no AUTOEXEC.BAT or CONFIG.SYS (so that the
// host's own "/" is never taken for the drive). While there is a reason, every name is a missing
// path (3).
std::string DriveProblem();

// A warning for a drive that VELLMORA_DRIVE sets on a mount whose driver loses DOS names
// (fusefat), to be shown before anything is written; empty for every other drive.
std::string DriveWarning();

// The host path that a DOS name stands for (the case-insensitive lookup applied to every existing
// component). Exposed for tests and messages.
std::string HostPath(std::string_view dos_name);

namespace detail {
// The run has ended: DOS closes every file the program left open. A replacement that was never
// closed is abandoned, so the file it was to replace stays as it was.
void CloseAllFiles();
}  // namespace detail

// An untyped file. A file still open when the object goes away is closed; an uncommitted
// ThroughTemp create is removed then, so an error exit leaves the old file whole. Opening or
// creating through an object that holds an open file closes that one first.
class DosFile {
  public:
    DosFile() = default;
    DosFile(const DosFile&) = delete;
    DosFile& operator=(const DosFile&) = delete;
    ~DosFile();

    // Only regular files open: a folder or a device gives error 5.
    DosError Open(std::string_view name, Access access);
    DosError Create(std::string_view name, Replace replace = Replace::InPlace);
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
    // Closes; for a ThroughTemp create this flushes the data to the disk and renames. A failure of
    // the flush or the rename is the close's failure; after a failed write the old file stays and
    // the close reports that write's failure.
    DosError Close();
    bool IsOpen() const { return fd_ >= 0; }

  private:
    friend void detail::CloseAllFiles();
    void Release();
    void Adopt(int fd, bool writable);
    void Forget();
    void RemoveTemp();
    void EndReplacement();

    int fd_ = -1;
    bool writable_ = false;     // opened with write access
    DosError write_error_ = 0;  // the first failed write, which keeps a temporary file out of place
    bool stamp_set_ = false;    // SetTime gave the file a time ...
    bool restamp_ = false;      // ... and a write has changed it since
    std::time_t stamp_ = 0;
    // A ThroughTemp create, until its close: the folder it writes in (-1 when none is made), the
    // name it replaces there, and its temporary file's name there (empty while that file has none).
    int folder_ = -1;
    std::string name_;
    std::string temp_name_;
    bool Replacing() const { return folder_ >= 0; }
};

// A text channel over a caller's buffer. Reading ends at the physical end of the file and at the
// first 1Ah byte; CR and LF pass unchanged and writing adds no 1Ah. The first failure is kept
// (Error) and makes later reads and writes do nothing; Close reports it.
class TextFile {
  public:
    TextFile() = default;
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // The buffer serves the channels opened after this; without one (or with size 0) the channel
    // uses a small buffer of its own.
    void SetBuffer(std::uint8_t* buffer, std::uint16_t size);

    // Both close a channel that is still open first, and start a channel's life: Error is 0 again,
    // or the open's failure.
    DosError Reset(std::string_view name);  // open for reading, read-only access
    DosError Rewrite(std::string_view name, Replace replace = Replace::InPlace);

    // True at the physical end of the file or when the next unread byte is 1Ah.
    bool Eof();
    // The next byte; 1Ah at the end of the text.
    std::uint8_t ReadChar();
    // Reads one line into dest of at most max characters: the characters up to, not including,
    // the next CR or 1Ah or the end, stopping after max; then skips the rest of the line up to and
    // including its CR and one LF directly behind it. At a 1Ah or the end nothing is skipped.
    // Returns the number of characters stored.
    std::uint8_t ReadLine(char* dest, std::uint8_t max);
    template <typename Bounded>
    void ReadLine(Bounded& field) {
        char line[255];
        field.assign({line, ReadLine(line, static_cast<std::uint8_t>(Bounded::capacity))});
    }

    void WriteChar(std::uint8_t ch);

    DosError GetTime(DosDateTime& stamp) { return file_.GetTime(stamp); }
    DosError SetTime(DosDateTime stamp) { return file_.SetTime(stamp); }

    // Writes out what the buffer still holds, closes, and returns the first failure of the
    // channel's life (a read or write failure kept from before, or the close's own).
    DosError Close();
    DosError Error() const { return error_; }

  private:
    enum class Mode : std::uint8_t { Closed, Reading, Writing };
    DosError Start(DosError opened, Mode mode);
    bool Ready(Mode wanted);
    int Peek();
    bool Fill();
    void Flush();

    DosFile file_;
    std::uint8_t* buffer_ = nullptr;
    std::uint16_t size_ = 0;
    std::uint16_t pos_ = 0;  // next byte to read, or bytes waiting to be written
    std::uint16_t end_ = 0;  // bytes in the buffer when reading
    Mode mode_ = Mode::Closed;
    bool at_end_ = false;  // the file has no more bytes to give
    DosError error_ = 0;
    std::array<std::uint8_t, 128> own_buffer_{};  // used until SetBuffer gives one
};

}  // namespace vellmora::platform
