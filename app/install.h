#pragma once

// Making a configuration the machine's active one, and restarting the machine.

#include <string_view>

namespace vellmora::app {

// Set by every InstallConfiguration: whether the configuration had anything to install.
extern bool ConfigFilesFound;

// The file exists and can be opened for reading and writing; never for an empty name.
bool FileExists(std::string_view name);

// Copies Source up to its first 1Ah to Destination, which takes over Source's date and time.
// Returns only when the copy succeeded; every failure ends the program through the I/O check.
void CopyStartupFile(std::string_view source, std::string_view destination);

// BaseName.BAT becomes \AUTOEXEC.BAT and BaseName.SYS \CONFIG.SYS, each when it exists.
void InstallConfiguration(std::string_view base_name);

// Restart through the BIOS reset flag: warm skips the memory test, cold runs the full self test.
[[noreturn]] void WarmRestart();
[[noreturn]] void ColdRestart();

}  // namespace vellmora::app
