#pragma once

// A shell command line read as sh reads it, and none of it run: its simple commands with their
// assignments and words, the functions it defines, whether it is complete and what it ends in.
// Pure: an expansion is named in the word, never made, so that the caller decides what the run
// will know.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vellmora::platform {

// A piece of a word as the shell reads it.
struct WordPart {
    enum class Kind : std::uint8_t {
        Text,       // text as written, quotes removed and escapes applied
        Parameter,  // $NAME or ${NAME}: text is NAME
        Home,       // a leading ~ or ~user: text is the user, empty for one's own
        Unknown,    // made only by the run: $(...), `...`, $((...)), $1, $@, ${NAME...}
    } kind = Kind::Text;
    std::string text;
    bool quoted = false;  // inside quotes, so that its value is not split into words

    bool operator==(const WordPart&) const = default;
};

using ShellWord = std::vector<WordPart>;

struct Assignment {
    std::string name;
    ShellWord value;
};

struct SimpleCommand {
    std::size_t begin = 0, end = 0;       // the part of the line it stands in
    std::vector<Assignment> assignments;  // NAME=value before its first word
    std::vector<ShellWord> words;         // its name and arguments; redirections left out
    std::vector<int> subshells;           // the subshells it runs in, outermost first, by number
    bool redirected = false;              // it has a redirection, which the shell makes
};

// What the line ends in, which decides whether an argument added behind it joins its last command.
enum class LineEnd : std::uint8_t {
    Word,         // a simple command's word, or one of its redirections: the argument joins it
    Compound,     // a compound command's close ("fi", "done", "esac", "}", ")"): none can follow
    Operator,     // ";", "&", "&&", "|" or "||", which would make the argument a command of its own
    LineBreak,    // the same
    Redirection,  // an operator that would take the argument for a file name
    Comment,      // which would hide the argument
    Backslash,    // which would join the argument to the last word
    HereDocument,  // whose text the argument would join
    Nothing,       // blanks only
};

struct ShellLine {
    std::vector<SimpleCommand> commands;  // in the order they stand
    std::vector<std::string> functions;   // the names of the functions it defines
    std::string open;                     // what is left open, for a message; empty when none is
    std::string unexpected;               // the token that the shell cannot read where it stands
    LineEnd ends_in = LineEnd::Nothing;
    std::string last;  // the operator it ends in, for a message
};

ShellLine ReadShellLine(std::string_view line);

}  // namespace vellmora::platform
