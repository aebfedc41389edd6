#pragma once

// Moving a memo's text between a file and its buffer, each in one block read or write. Every
// failure becomes a status; neither operation writes to the screen or ends the program.

#include <cstdint>
#include <string_view>

#include "memo/record.h"

namespace vellmora::memo {

enum class MemoFileStatus : std::uint8_t {
    Ok = 0,
    CannotOpen = 1,  // empty name, no such file, or not openable (a read-only file)
    BadPath = 2,     // a folder of the path does not exist
    ReadFailed = 3,  // fewer bytes arrived than the file holds
    TooLarge = 4,    // more than the buffer size less 3 bytes
    CreateFailed = 6,
    WriteFailed = 7,  // fewer bytes written than the text holds
    CloseFailed = 8,  // after a complete read or write
};

// Fills buffer with the file's bytes followed by 1Ah, ready for InitMemoText; file_size receives
// the file's size. After CannotOpen, BadPath and TooLarge the buffer holds the empty text. Lone LF
// line ends are widened to CR LF so that the text keeps its lines; a text that would then pass the
// size limit is TooLarge.
MemoFileStatus ReadMemoFile(std::uint8_t* buffer, std::uint16_t buf_size,
                            std::string_view file_name, std::int32_t& file_size);

// Writes the first TextLen bytes of the memo's buffer, the end-of-text byte included, as the file.
// The old file is replaced only once the new one is wholly on the disk, keeping its permission
// bits; after a failure it is as it was. Clears Modified on success only.
MemoFileStatus SaveMemoFile(MemoRecord& memo, std::string_view file_name);

}  // namespace vellmora::memo
