#pragma once

// The memo editor's entry point for editing.

#include <string_view>

#include "keycmd/commands.h"
#include "memo/record.h"

namespace vellmora::memo {

// Edits the memo (set up by InitMemo) in its window until an exit command arrives and returns it:
// mcExit, or one of the caller's exit commands kFirstCallerExit to kLastCallerExit. Commands come
// first from the command string, then from the keyboard through MemoKeyTable. In the command
// string each byte is a command code; a byte 1 opens and closes a literal run, whose bytes are
// typed as characters; a 0 outside a run, or the string's end, hands over to the keyboard. A
// read-only call refuses the commands of ReadOnlyCommands. At the end the text is whole in the
// buffer, Modified tells whether it differs from what was loaded or saved, and the record keeps the
// cursor and the view for the next call.
keycmd::CommandCode EditMemo(MemoRecord& m, bool read_only, std::string_view commands = {});

}  // namespace vellmora::memo
