#pragma once

// The two standard hooks the program installs: the status line, drawn before every command, and
// the error message, shown until a key is pressed.

#include <cstdint>

#include "memo/record.h"

namespace vellmora::memo {

// Rewrites the 80-character status template with the memo's line, column, buffer use, modes and
// modified mark, and writes it on StatusRow in StatusAttr; on a wider screen the rest of the row is
// blanked in StatusAttr.
void ShowMemoStatus(const MemoRecord& m);

// Shows the message for code on MessageRow in MessageAttr, discards the keys already typed, waits
// for one key through MemoKeyReader, consumes it and blanks the row again.
void ShowMemoError(const MemoRecord& m, std::uint16_t code);

// Discards the keys already typed, so that none typed before a message takes it away unseen, then
// waits for one key through MemoKeyReader and consumes it.
void AwaitKey();

}  // namespace vellmora::memo
