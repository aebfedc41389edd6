#pragma once

// The configuration file editor's two files: loading one into its buffer and saving one from its
// memo, each failure ending the program with the message that names the file.

#include <cstdint>

#include "memo/record.h"
#include "platform/bounded_string.h"

namespace vellmora::app {

// BaseName.BAT or BaseName.SYS, relative to the current directory unless the base name holds a
// drive or folder.
using ConfigFileName = platform::BoundedString<79>;

// Reads the file into buffer for InitMemo. A file that does not exist, or cannot be opened, gives
// the empty text; every other failure ends the program through FatalError.
void LoadConfigFile(std::uint8_t* buffer, std::uint16_t buffer_size, const ConfigFileName& name);

// Writes the memo's text as the file and clears its Modified; a failure ends the program through
// FatalError, leaving the old file whole.
void SaveConfigFile(memo::MemoRecord& memo, const ConfigFileName& name);

}  // namespace vellmora::app
