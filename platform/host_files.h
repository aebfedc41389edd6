#pragma once

// Folders and files of the host outside the DOS drive, named by host paths as the user gives them:
// where the backups of the start-up files are kept. Each operation answers why it failed, in a
// message that names the path and gives the host's reason, or an empty string when it succeeded.
// None of them follows a link in the last component of a name it writes.

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_types.h"

namespace vellmora::platform {

bool IsHostFolder(const std::string& path);
bool IsHostFile(const std::string& path);

// Makes a new folder in parent named stem, or stem-2, stem-3 and so on while the name is taken;
// made is the name it got. Only its owner may read it.
std::string MakeNewHostFolder(const std::string& parent, std::string_view stem, std::string& made);

// Writes a new file (never over one that is there), which carries the DOS date and time given,
// and flushes it to the disk.
std::string WriteNewHostFile(const std::string& path, std::string_view bytes, DosDateTime stamp);

// Flushes the folder's list of names to the disk, so that the files just written in it are found
// after a crash.
std::string SyncHostFolder(const std::string& path);

std::string ReadHostFile(const std::string& path, std::string& bytes, DosDateTime& stamp);

// Appends text to the file, making it when it is missing, and flushes it to the disk; a failure
// leaves the file as it was. Empty text only tells whether that can be done.
std::string AppendToHostFile(const std::string& path, std::string_view text);

// Takes back what a failed backup made: a file, and a folder once it is empty. Best effort.
void RemoveHostFile(const std::string& path);
void RemoveEmptyHostFolder(const std::string& path);

// The names of the folders in path, in no particular order.
std::string ListHostFolders(const std::string& path, std::vector<std::string>& names);

}  // namespace vellmora::platform
