#pragma once

// Folders and files of the host outside the DOS drive, named by host paths as the user gives them:
// where the backups of the start-up files are kept. Each operation answers why it failed, in a
// message that names the path and gives the host's reason, or an empty string when it succeeded.
// None of them follows a link in the last component of a name, nor waits on a pipe or a device
// found where a file should be: such a name is refused at once.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_types.h"

namespace vellmora::platform {

bool IsHostFolder(const std::string& path);
// The last component of path is a link.
bool IsHostLink(const std::string& path);
// Something of that name is there, whatever it is.
bool HostNameTaken(const std::string& path);

// Makes a new folder in parent named stem, or stem-2, stem-3 and so on while the name is taken;
// made is the name it got. Only its owner may read it.
std::string MakeNewHostFolder(const std::string& parent, std::string_view stem, std::string& made);

// Flushes the folder's list of names to the disk, so that the files just written in it are found
// after a crash.
std::string SyncHostFolder(const std::string& path);

// Appends text to the file, making it when it is missing, and flushes it to the disk; a failure
// leaves the file as it was. Empty text only tells whether that can be done.
std::string AppendToHostFile(const std::string& path, std::string_view text);

// Takes back what a failed backup made: a file, a file or a folder once it is empty. Best effort.
void RemoveHostFile(const std::string& path);
void RemoveEmptyHostFile(const std::string& path);
void RemoveEmptyHostFolder(const std::string& path);

// The names of the folders in path (not of links to folders), in no particular order.
std::string ListHostFolders(const std::string& path, std::vector<std::string>& names);

// The whole text of one of the system's own files (the mount table, a device's number in sysfs,
// sudo's configuration), links followed; nothing when it cannot be opened or read.
std::optional<std::string> SystemFileText(const char* path);

// A regular file of the host, read or written a piece at a time, so that its size never matters
// to memory. A new file that is not finished is removed when the object goes away.
class HostFile {
  public:
    HostFile() = default;
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;
    ~HostFile();

    // Opens a file that is there to be read. missing tells a file that is not there (the answer is
    // then empty) from one that cannot be read; a file of more than limit bytes is refused.
    std::string OpenToRead(const std::string& path, std::uint64_t limit, bool& missing);
    // Makes a new file (never over one that is there), for its owner only.
    std::string CreateNew(const std::string& path);

    // Up to count bytes; done is 0 at the end.
    std::string Read(void* dest, std::size_t count, std::size_t& done);
    // Appends the bytes. Zeros that fill whole blocks of the file system are left as holes rather
    // than written, so that a sparse file copied through here takes no more of the disk than its
    // source did.
    std::string Write(std::string_view bytes);
    // A new file gets the DOS date and time given, is flushed to the disk and closed.
    std::string Finish(DosDateTime stamp);

    // The file's modification time as a DOS date and time.
    DosDateTime Stamp() const { return stamp_; }

  private:
    int fd_ = -1;
    std::string path_;
    bool made_ = false;  // a new file, not yet finished
    DosDateTime stamp_;
    std::uint64_t written_ = 0;   // the length of a new file, holes included
    std::size_t hole_block_ = 0;  // its file system's block: the smallest hole it keeps
    bool ends_in_hole_ = false;   // its length is still to be set
};

}  // namespace vellmora::platform
