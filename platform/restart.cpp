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

namespace {

constexpr const char* kSetting = "VELLMORA_RESTART ";
constexpr const char* kArgument = "the argument \"warm\" or \"cold\"";

// The command's characters as the shell reads them (quoted, escaped, or plain), up to its end.
struct CommandEnd {
    std::string problem;      // found on the way: a backslash at the end, a comment
    char quote = 0;           // a quote left open
    char last = 0;            // the last character that is no blank ...
    bool last_plain = false;  // ... and stands outside quotes, not escaped
    char before_last = 0;     // the character just before it
};

CommandEnd ReadToEnd(std::string_view command) {
    CommandEnd end;
    for (std::size_t i = 0; i < command.size(); ++i) {
        const char c = command[i];
        bool plain = false;
        if (end.quote == '\'') {
            if (c == '\'') end.quote = 0;
        } else if (c == '\\') {
            if (i + 1 == command.size()) {
                end.problem = std::string("ends in \"\\\", which would join ") + kArgument +
                              " to its last word";
                return end;
            }
            end.last = command[++i];
            end.last_plain = false;
            continue;
        } else if (end.quote == '"') {
            if (c == '"') end.quote = 0;
        } else if (c == '\'' || c == '"') {
            end.quote = c;
        } else if (c == '#' && (i == 0 || EndsWord(command[i - 1]))) {
            end.problem = std::string("holds a comment (#), which would hide ") + kArgument;
            return end;
        } else {
            plain = true;
        }
        if (!IsBlank(c)) {
            end.last = c;
            end.last_plain = plain;
            end.before_last = i > 0 ? command[i - 1] : 0;
        }
    }
    return end;
}

// A plain last character that would take the argument away from the command.
std::string LastCharacterProblem(char last, char before_last) {
    // "r.sh >" would write the argument's file in the current folder, and nothing would restart.
    if (IsRedirection(last) || ((last == '&' || last == '|') && IsRedirection(before_last))) {
        const std::string redirection =
            IsRedirection(last) ? std::string{last} : std::string{before_last, last};
        return "ends in a redirection (\"" + redirection + "\"), which would take " + kArgument +
               " for a file name";
    }
    if (last == ';' || last == '&' || last == '|')
        return std::string("ends in \"") + last + "\", which would run " + kArgument +
               " as a command of its own";
    if (last == '\n' || last == '\r')
        return std::string("ends in a line end, which would run ") + kArgument +
               " as a command of its own";
    return {};
}

std::string CommandProblem(std::string_view command) {
    const CommandEnd end = ReadToEnd(command);
    if (!end.problem.empty()) return end.problem;
    if (end.quote != 0) return std::string("leaves a quote (") + end.quote + ") open";
    if (end.last == 0) return "holds only blanks";
    if (!end.last_plain) return {};
    return LastCharacterProblem(end.last, end.before_last);
}

}  // namespace

std::string RestartCommandProblem(std::string_view command) {
    const std::string problem = CommandProblem(command);
    return problem.empty() ? problem : kSetting + problem;
}

}  // namespace vellmora::platform
