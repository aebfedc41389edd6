#pragma once

// The configuration file editor's two files: loading one into its buffer, where a failure ends the
// program with the message that names the file, and saving one from its memo, where a failure
// gives that message and the editor goes on.

#include <cstdint>

#include "memo/record.h"
#include "platform/bounded_string.h"
#include "platform/drive_lock.h"

namespace vellmora::app {

// BaseName.BAT or BaseName.SYS, relative to the current directory unless the base name holds a
// drive or folder.
using ConfigFileName = platform::BoundedString<79>;

// Reads the file into buffer for InitMemo. A file that does not exist, or cannot be opened, gives
// the empty text; every other failure ends the program through FatalError.
void LoadConfigFile(std::uint8_t* buffer, std::uint16_t buffer_size, const ConfigFileName& name);

// Holds the drive for a save of the pair, so that no installation copies it, nor another editor
// saves it, half-way; waiting for another run says so on the prompt row. When the drive does not
// come free, gives the message of that failed save (empty once the drive is held), and keeps the
// reason, under the pair's first file, for the end of the run.
platform::String TakeDriveForSaving(platform::DriveLock& lock, const ConfigFileName& first);
// The saved files committed to the drive (a disk image's transaction); the write failure's
// message for the first file, or empty.
platform::String CommitSavedFiles(platform::DriveLock& lock, const ConfigFileName& first);

// Writes the memo's text as the file and clears its Modified. A failure leaves the old file whole
// and the memo as it was, and gives the message ("Error creating " and the name, ...); the text is
// empty after a save.
platform::String SaveConfigFile(memo::MemoRecord& memo, const ConfigFileName& name);

}  // namespace vellmora::app
