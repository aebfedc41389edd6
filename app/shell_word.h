#pragma once

// The first command word of a shell command line, as sh will read it, without running anything.

#include <string>
#include <string_view>

namespace vellmora::app {

struct CommandWord {
    enum class Kind {
        Word,          // word holds the command's name or path
        None,          // the line names no command (only assignments, or an operator first)
        Substitution,  // the word is made by a substitution ($(...), `...`, $1): unknown until run
    } kind = Kind::None;
    std::string word;
};

// Leading assignments (NAME=value) are passed over; quotes and backslashes are removed, and
// $NAME, ${NAME} and a leading "~" are expanded from the environment, as the shell expands them.
CommandWord FirstCommandWord(std::string_view command);

}  // namespace vellmora::app
