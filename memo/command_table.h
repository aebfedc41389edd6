#pragma once

// The memo editor's commands as data: one row per command code, with the command's name, the
// routine that carries it out and whether it changes the text or its modes (the commands a
// read-only memo refuses). The edit loop dispatches through this table alone.

#include <string_view>

#include "keycmd/commands.h"
#include "memo/edit_state.h"

namespace vellmora::memo {

using CommandHandler = void (*)(EditState& edit);

struct CommandRow {
    keycmd::CommandCode code;
    std::string_view name;
    CommandHandler handler;  // none: the command is taken care of where it is read
    bool changes_text;       // changes the text or its modes
};

// The row for code: the caller-defined exit commands share mcExit's row; a code with no row of its
// own (0 among them) has none.
const CommandRow* FindCommand(keycmd::CommandCode code);

}  // namespace vellmora::memo
