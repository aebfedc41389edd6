#pragma once

// Making a configuration the machine's active one, and restarting the machine.

#include <string_view>

#include "platform/sha256.h"

namespace vellmora::app {

// The file exists and can be opened for reading and writing; never for an empty name.
bool FileExists(std::string_view name);

// Copies Source up to its first 1Ah to Destination, which takes over Source's date and time;
// written, when given, takes the bytes written. Returns only when the copy succeeded; every failure
// ends the program through the I/O check. While a platform::ReplaceTogether lives, the copy is put
// in place by its Commit.
void CopyStartupFile(std::string_view source, std::string_view destination,
                     platform::Sha256* written = nullptr);

// BaseName.BAT becomes \AUTOEXEC.BAT and BaseName.SYS \CONFIG.SYS, each when it exists, both or
// neither: a failure of either copy leaves both root files as they were (State.Installed says
// what stands); State.ConfigFilesFound tells whether the configuration had anything to install. The
// drive is held from the backup to the journal line (platform/drive_lock.h); when another run holds
// it for too long, the program ends with exit code 1 and nothing replaced. With VELLMORA_BACKUP,
// the root files to be replaced are backed up first (a failure ends the program with exit code 1
// before anything is replaced) and the installation is journalled (app/backup.h); State.HostMessage
// says what went wrong with either.
void InstallConfiguration(std::string_view base_name);

// Restart through the BIOS reset flag: warm skips the memory test, cold runs the full self test.
[[noreturn]] void WarmRestart();
[[noreturn]] void ColdRestart();

}  // namespace vellmora::app
