#include "platform/restart.h"

#include "platform/services.h"

namespace vellmora::platform {

namespace {
std::uint16_t reset_flag = 0;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsRedirection(char c) {
    return c == '<' || c == '>';
}
bool EndsWord(char c) {
    return IsBlank(c) || c == '\n' || c == ';' || c == '&' || c == '|' || c == '(' || c == ')';
}
}  // namespace

void detail::ResetRestart() {
    reset_flag = 0;
}

std::uint16_t& ResetFlag() {
    return reset_flag;
}

void JumpToResetVector() {
    throw detail::RunEnd{Outcome{Outcome::Kind::Restart, 0, reset_flag}};
}

std::string RestartCommandProblem(std::string_view command) {
    const std::string setting = "VELLMORA_RESTART ";
    const std::string argument = "the argument \"warm\" or \"cold\"";
    // The characters as the shell reads them: quoted, escaped, or plain.
    char quote = 0;
    char last = 0;            // the last character that is no blank ...
    bool last_plain = false;  // ... and stands outside quotes, not escaped
    char before_last = 0;     // the character just before it
    for (std::size_t i = 0; i < command.size(); ++i) {
        const char c = command[i];
        bool plain = false;
        if (quote == '\'') {
            if (c == '\'') quote = 0;
        } else if (c == '\\') {
            if (i + 1 == command.size())
                return setting + "ends in \"\\\", which would join " + argument +
                       " to its last word";
            last = command[++i];
            last_plain = false;
            continue;
        } else if (quote == '"') {
            if (c == '"') quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '#' && (i == 0 || EndsWord(command[i - 1]))) {
            return setting + "holds a comment (#), which would hide " + argument;
        } else {
            plain = true;
        }
        if (!IsBlank(c)) {
            last = c;
            last_plain = plain;
            before_last = i > 0 ? command[i - 1] : 0;
        }
    }
    if (quote != 0) return setting + "leaves a quote (" + quote + ") open";
    if (last == 0) return setting + "holds only blanks";
    if (!last_plain) return {};
    // "r.sh >" would write the argument's file in the current folder, and nothing would restart.
    if (IsRedirection(last) || ((last == '&' || last == '|') && IsRedirection(before_last))) {
        const std::string redirection =
            IsRedirection(last) ? std::string{last} : std::string{before_last, last};
        return setting + "ends in a redirection (\"" + redirection + "\"), which would take " +
               argument + " for a file name";
    }
    if (last == ';' || last == '&' || last == '|')
        return setting + "ends in \"" + last + "\", which would run " + argument +
               " as a command of its own";
    if (last == '\n' || last == '\r')
        return setting + "ends in a line end, which would run " + argument +
               " as a command of its own";
    return {};
}

}  // namespace vellmora::platform
