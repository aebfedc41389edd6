#include "platform/command_check.h"

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string_view>

#include "platform/host_files.h"
#include "platform/host_process.h"

namespace vellmora::platform::restart {
namespace {

constexpr char kSudoers[] = "/etc/sudoers";

// The commands of the shell itself (dash's), which need no file.
constexpr std::string_view kBuiltins[] = {
    ".",       ":",        "[",      "alias", "bg",      "break", "cd",     "chdir",
    "command", "continue", "echo",   "eval",  "exec",    "exit",  "export", "false",
    "fg",      "getopts",  "hash",   "jobs",  "kill",    "local", "printf", "pwd",
    "read",    "readonly", "return", "set",   "shift",   "test",  "times",  "trap",
    "true",    "type",     "ulimit", "umask", "unalias", "unset", "wait"};

// Where the shell looks without a PATH, and where a program started by another (env -i) does.
constexpr std::string_view kShellDefaultPath =
    "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
constexpr std::string_view kExecDefaultPath = "/bin:/usr/bin";

}  // namespace

// A program that users put before the command it starts, and the options it reads first.
struct Wrapper {
    std::string_view name;
    std::string_view flags;          // short options without an argument
    std::string_view with_argument;  // short options that take the next word (or the rest)
    std::span<const std::string_view> long_with_argument;
    bool assignments = false;  // NAME=value words before the command
    int operands = 0;          // words between the options and the command (a duration)
};

constexpr std::string_view kEnvLong[] = {"--unset", "--chdir", "--split-string"};
constexpr std::string_view kNiceLong[] = {"--adjustment"};
constexpr std::string_view kTimeoutLong[] = {"--signal", "--kill-after"};
constexpr std::string_view kSudoLong[] = {
    "--user",   "--group", "--close-from", "--chdir",           "--host",
    "--prompt", "--role",  "--type",       "--command-timeout", "--other-user"};

constexpr Wrapper kWrappers[] = {
    // name, flags, with_argument, long_with_argument, assignments, operands
    {"env", "i0v", "uCS", kEnvLong, true, 0},
    {"nohup", "", "", {}, false, 0},
    {"command", "pvV", "", {}, false, 0},
    {"exec", "", "", {}, false, 0},
    {"nice", "0123456789", "n", kNiceLong, false, 0},
    {"timeout", "v", "sk", kTimeoutLong, false, 1},
    {"sudo", "AbEHnPSiKksBN", "ugCDhprtTU", kSudoLong, true, 0},
};

namespace {

std::string BaseName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(path.substr(slash == std::string_view::npos ? 0 : slash + 1));
}

// A word's fields as the run will make them; nothing when one only the run can give. An unquoted
// parameter's value is split at blanks, as the shell splits it.
std::optional<std::vector<std::string>> Fields(const ShellWord& word, const Scope& scope) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (const WordPart& part : word) {
        quoted = quoted || part.quoted;
        switch (part.kind) {
            case WordPart::Kind::Unknown:
                return std::nullopt;
            case WordPart::Kind::Text:
                fields.back() += part.text;
                break;
            case WordPart::Kind::Home:
                fields.back() += host::HomeFolder(part.text).value_or("~" + part.text);
                break;
            case WordPart::Kind::Parameter: {
                const std::string value = scope.Variable(part.text).value_or("");
                if (part.quoted) {
                    fields.back() += value;
                    break;
                }
                std::size_t at = 0;
                while (at < value.size()) {
                    const std::size_t blank = value.find_first_of(" \t\n", at);
                    fields.back() += value.substr(at, blank - at);
                    if (blank == std::string::npos) break;
                    at = value.find_first_not_of(" \t\n", blank);
                    if (at == std::string::npos) break;
                    fields.emplace_back();
                }
            }
        }
    }
    if (fields.size() == 1 && fields[0].empty() && !quoted) fields.clear();
    return fields;
}

std::string Joined(const ShellWord& word, const Scope& scope) {
    std::string text;
    for (const std::string& field : Fields(word, scope).value_or(std::vector<std::string>{}))
        text += (text.empty() ? "" : " ") + field;
    return text;
}

// The secure path of sudo's own configuration; the user's PATH when it sets none; nothing when
// the configuration cannot be read (it is for root alone, as a rule).
std::optional<std::string> SudoPath(const std::string& own_path) {
    const std::optional<std::string> text = SystemFileText(kSudoers);
    if (!text) return std::nullopt;
    return SecurePath(*text).value_or(own_path);
}

// Whether the shell would expand a pattern in the word (*, ? or [ outside quotes).
bool HasPattern(const ShellWord& word) {
    return std::ranges::any_of(word, [](const WordPart& part) {
        return part.kind == WordPart::Kind::Text && !part.quoted &&
               part.text.find_first_of("*?[") != std::string::npos;
    });
}

}  // namespace

std::optional<std::string> Scope::Variable(const std::string& name) const {
    if (const auto found = variables.find(name); found != variables.end()) return found->second;
    if (const char* value = std::getenv(name.c_str())) return value;
    return std::nullopt;
}

bool CommandCheck::Assign(const Assignment& assignment) {
    const std::optional<std::vector<std::string>> value = Fields(assignment.value, scope_);
    if (!value && assignment.name == "PATH") {
        Problem("sets PATH by a substitution, which cannot be checked before the run");
        return false;
    }
    std::string joined;
    for (const std::string& field : value.value_or(std::vector<std::string>{}))
        joined += field;
    if (!value) plain_ = false;
    assigned_.push_back({.name = assignment.name, .value = joined});
    if (assignment.name == "PATH") {
        path_ = joined;
        own_path_ = true;
    }
    return true;
}

void CommandCheck::Check(const SimpleCommand& command) {
    path_ = scope_.Variable("PATH");
    plain_ = !command.redirected && std::ranges::none_of(command.words, HasPattern);
    for (const Assignment& assignment : command.assignments)
        if (!Assign(assignment)) return;
    if (command.words.empty()) {
        // Assignments alone stay for the commands after them.
        for (const Assignment& assignment : command.assignments)
            scope_.variables[assignment.name] = Joined(assignment.value, scope_);
        return;
    }
    for (const ShellWord& word : command.words) {
        const std::optional<std::vector<std::string>> fields = Fields(word, scope_);
        if (!fields) {
            words_.emplace_back();
            plain_ = false;
        }
        for (const std::string& field : fields.value_or(std::vector<std::string>{}))
            words_.emplace_back(field);
    }
    std::size_t at = 0;
    while (at < words_.size() && CheckWord(at)) {
        const std::string& word = *words_[at];
        const auto wrapper = std::ranges::find(kWrappers, word, &Wrapper::name);
        if (wrapper == std::end(kWrappers)) break;
        const std::optional<std::size_t> next = PastWrapper(*wrapper, at + 1);
        if (!next) break;
        at = *next;
    }
    words_.clear();
}

// Checks the command word at at; false when nothing behind it is to be checked.
bool CommandCheck::CheckWord(std::size_t at) {
    if (!words_[at]) {
        Problem(
            "runs a command made by a substitution ($(...), `...`, $1), which cannot be "
            "checked before the run; name the command itself");
        return false;
    }
    const std::string& word = *words_[at];
    if (std::ranges::find(scope_.aliases, word) != scope_.aliases.end()) {
        Problem("runs " + word +
                ", an alias that it makes itself, which the shell does not know while it reads "
                "the value; name the command itself");
        return false;
    }
    if (std::ranges::find(line_.functions, word) != line_.functions.end()) return false;
    const std::string program = Runnable(word);
    if (!problem_.empty()) return false;
    if (BaseName(word) == kDosBoxRestart) NoteDosBox(at, program);
    if (word == "cd" || word == "chdir") {
        std::size_t to = at + 1;  // past its options, -L and -P, which name no folder
        while (to < words_.size() && (words_[to] == "-L" || words_[to] == "-P"))
            ++to;
        ChangeFolder(to < words_.size() ? &words_[to] : nullptr);
    } else {
        NoteSettings(at);
    }
    return true;
}

void CommandCheck::NoteDosBox(std::size_t at, const std::string& program) {
    names_dosbox_ = true;
    if (at != 0 || !plain_ || program.empty()) return;
    dosbox_start_ = ProgramStart{.path = program, .arguments = {}, .settings = assigned_};
    for (const std::optional<std::string>& argument : words_)
        dosbox_start_->arguments.push_back(*argument);
}

// What the builtins that set names (alias, export, readonly) leave for the commands after them.
void CommandCheck::NoteSettings(std::size_t at) {
    const std::string& builtin = *words_[at];
    if (builtin != "alias" && builtin != "export" && builtin != "readonly") return;
    for (std::size_t i = at + 1; i < words_.size(); ++i) {
        if (!words_[i]) continue;
        const std::size_t equals = words_[i]->find('=');
        if (equals == std::string::npos) continue;
        const std::string name = words_[i]->substr(0, equals);
        if (builtin == "alias")
            scope_.aliases.push_back(name);
        else
            scope_.variables[name] = words_[i]->substr(equals + 1);
    }
}

// The index of the command that the wrapper runs, behind its options; nothing when it runs none
// that can be checked.
std::optional<std::size_t> CommandCheck::PastWrapper(const Wrapper& wrapper, std::size_t at) {
    while (at < words_.size() && words_[at]) {
        const std::string& word = *words_[at];
        if (word == "--") {
            ++at;
            break;
        }
        if (WrapperSetting(wrapper, word)) {
            ++at;
            continue;
        }
        if (word.size() < 2 || word[0] != '-') break;
        ++at;
        if (!TakeOptions(wrapper, word, at)) return std::nullopt;
    }
    return WrappedCommand(wrapper, at + static_cast<std::size_t>(wrapper.operands));
}

// NAME=value before the command (env, sudo), and env's "-", which empties the environment.
bool CommandCheck::WrapperSetting(const Wrapper& wrapper, const std::string& word) {
    if (wrapper.name == "env" && word == "-") {
        path_.reset();
        return true;
    }
    if (!wrapper.assignments || word.starts_with('-') || word.find('=') == std::string::npos)
        return false;
    if (word.starts_with("PATH=")) {
        path_ = word.substr(5);
        own_path_ = true;
    }
    return true;
}

// The options of one word ("-n5", "-iu NAME", "--signal=KILL"), the next word taken where one
// wants an argument; false when the command behind them cannot be checked.
bool CommandCheck::TakeOptions(const Wrapper& wrapper, const std::string& word, std::size_t& at) {
    const auto next = [&] { return at < words_.size() ? words_[at++] : std::nullopt; };
    if (word.starts_with("--")) {
        const std::size_t equals = word.find('=');
        const std::string option = word.substr(0, equals);
        const bool takes = std::ranges::find(wrapper.long_with_argument, option) !=
                           wrapper.long_with_argument.end();
        if (equals != std::string::npos)
            return TakeOption(wrapper, option, word.substr(equals + 1), at);
        const std::optional<std::string> value = takes ? next() : std::nullopt;
        return TakeOption(wrapper, option, value, at);
    }
    for (std::size_t i = 1; i < word.size(); ++i) {
        const std::string option = {'-', word[i]};
        if (wrapper.with_argument.find(word[i]) != std::string_view::npos) {
            const std::optional<std::string> value =
                i + 1 < word.size() ? word.substr(i + 1) : next();
            return TakeOption(wrapper, option, value, at);
        }
        if (wrapper.flags.find(word[i]) == std::string_view::npos) return true;  // the run tells
        if (!TakeOption(wrapper, option, std::nullopt, at)) return false;
    }
    return true;
}

// What an option does to the lookup of the command behind it, the words behind it starting at at;
// false when it cannot be checked.
bool CommandCheck::TakeOption(const Wrapper& wrapper, const std::string& option,
                              const std::optional<std::string>& value, std::size_t at) {
    if (wrapper.name == "env") {
        const bool unset = option == "-u" || option == "--unset";
        if (option == "-i" || option == "--ignore-environment" || (unset && value == "PATH"))
            path_.reset();
        if (option == "-S" || option == "--split-string") return SplitString(value, at);
    } else if (wrapper.name == "command") {
        if (option == "-p") path_ = std::string(kShellDefaultPath);
        if (option == "-v" || option == "-V") return false;  // it only tells what runs
    }
    return true;
}

// env -S splits its string at blanks into the words of the command it starts, which stand before
// the words behind it; a string that env would read quotes, escapes or variables in is not
// checked.
bool CommandCheck::SplitString(const std::optional<std::string>& value, std::size_t at) {
    if (!value || value->find_first_of("'\"\\$") != std::string::npos) {
        Problem("runs env -S with a string whose command cannot be checked before the run");
        return false;
    }
    std::vector<std::optional<std::string>> split;
    for (std::size_t start = value->find_first_not_of(" \t"); start != std::string::npos;) {
        const std::size_t end = value->find_first_of(" \t", start);
        split.emplace_back(value->substr(start, end - start));
        start = value->find_first_not_of(" \t", end);
    }
    words_.insert(words_.begin() + static_cast<std::ptrdiff_t>(at), split.begin(), split.end());
    return true;
}

// The command at at, behind the wrapper: looked up where the wrapper looks it up.
std::optional<std::size_t> CommandCheck::WrappedCommand(const Wrapper& wrapper, std::size_t at) {
    if (at >= words_.size()) return std::nullopt;
    if (wrapper.name == "env" && !path_) {
        path_ = std::string(kExecDefaultPath);
        own_path_ = true;
    }
    if (wrapper.name == "sudo") {
        const std::optional<std::string> secure = SudoPath(path_.value_or(""));
        if (!secure) {
            warnings_.push_back("VELLMORA_RESTART runs " + words_[at].value_or("a command") +
                                " through sudo, which looks it up on its own secure path, and " +
                                kSudoers +
                                ", which sets it, cannot be read: the command is not "
                                "checked");
            return std::nullopt;
        }
        path_ = *secure;
        own_path_ = true;
    }
    return at;
}

// A relative path after "cd" is looked for where it went; "cd -" and a folder made by a
// substitution are known only to the run.
void CommandCheck::ChangeFolder(const std::optional<std::string>* to) {
    if (to == nullptr) {
        scope_.folder = host::HomeFolder("");
    } else if (!*to || **to == "-") {
        scope_.folder.reset();
    } else if ((*to)->starts_with('/') || (scope_.folder && scope_.folder->empty())) {
        scope_.folder = **to;
    } else if (scope_.folder) {
        scope_.folder = *scope_.folder + "/" + **to;
    }
}

// The path of the program that word names, checked; empty for a builtin, or when it cannot run.
std::string CommandCheck::Runnable(const std::string& word) {
    const std::string names = "names " + word + ", which ";
    if (word.find('/') != std::string::npos) {
        if (!scope_.folder) return {};  // relative to a folder that only the run knows
        const std::string path =
            word.starts_with('/') || scope_.folder->empty() ? word : *scope_.folder + "/" + word;
        if (const std::string problem = host::ProgramFileProblem(path); !problem.empty()) {
            Problem(names + (problem.starts_with("is ") ? problem : "cannot run: " + problem));
            return {};
        }
        return path;
    }
    if (std::ranges::find(kBuiltins, word) != std::end(kBuiltins)) return {};
    const std::string path = path_.value_or(std::string(kShellDefaultPath));
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t end = path.find(':', at);
        if (end == std::string::npos) end = path.size();
        const std::string found = (end == at ? "." : path.substr(at, end - at)) + "/" + word;
        if (host::ProgramFileProblem(found).empty()) return found;
        at = end + 1;
    }
    Problem(names + "is neither a command on " +
            (own_path_ ? "the PATH it is given (" + path + ")" : std::string("PATH")) +
            " nor a shell builtin");
    return {};
}

std::optional<std::string> SecurePath(std::string_view sudoers) {
    constexpr std::string_view kSecurePath = "secure_path=";
    std::optional<std::string> path;
    while (!sudoers.empty()) {
        const std::size_t end = sudoers.find('\n');
        const std::string_view line = sudoers.substr(0, end);
        sudoers.remove_prefix(end == std::string_view::npos ? sudoers.size() : end + 1);
        const std::size_t at = line.find(kSecurePath);
        if (at == std::string_view::npos || !line.starts_with("Defaults")) continue;
        std::string value(line.substr(at + kSecurePath.size()));
        if (value.starts_with('"'))
            value = value.substr(1, value.find('"', 1) - 1);
        else
            value = value.substr(0, value.find_first_of(" \t,"));
        path = value;
    }
    return path;
}

}  // namespace vellmora::platform::restart
