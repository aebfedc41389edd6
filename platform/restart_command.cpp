#include "platform/restart_command.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include "platform/host_process.h"
#include "platform/shell_line.h"

namespace vellmora::platform {
namespace {

constexpr char kShell[] = "/bin/sh";
constexpr std::string_view kSetting = "VELLMORA_RESTART ";
constexpr std::string_view kArgument = "the argument \"warm\" or \"cold\"";
constexpr std::string_view kDosBoxRestart = "vellmora-dosbox";
constexpr char kSudoers[] = "/etc/sudoers";

// The variables that a restart command learns the restart from; only those given reach it, not
// what this process was started with (a VELLMORA_DRIVE beside an image drive's VELLMORA_IMAGE).
const std::vector<std::string_view> kRestartVariables = {"VELLMORA_RESTART_KIND", "VELLMORA_DRIVE",
                                                         "VELLMORA_IMAGE", "VELLMORA_IMAGE_VOLUME"};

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

// A program that users put before the command it starts, and the options it reads first.
struct Wrapper {
    std::string_view name;
    std::string_view flags;          // short options without an argument
    std::string_view with_argument;  // short options that take the next word (or the rest)
    std::vector<std::string_view> long_with_argument;
    bool assignments = false;  // NAME=value words before the command
    int operands = 0;          // words between the options and the command (a duration)
};

const Wrapper kWrappers[] = {
    // name, flags, with_argument, long_with_argument, assignments, operands
    {"env", "i0v", "uCS", {"--unset", "--chdir", "--split-string"}, true, 0},
    {"nohup", "", "", {}, false, 0},
    {"command", "pvV", "", {}, false, 0},
    {"exec", "", "", {}, false, 0},
    {"nice", "0123456789", "n", {"--adjustment"}, false, 0},
    {"timeout", "v", "sk", {"--signal", "--kill-after"}, false, 1},
    {"sudo",
     "AbEHnPSiKksBN",
     "ugCDhprtTU",
     {"--user", "--group", "--close-from", "--chdir", "--host", "--prompt", "--role", "--type",
      "--command-timeout", "--other-user"},
     true,
     0},
};

std::string BaseName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(path.substr(slash == std::string_view::npos ? 0 : slash + 1));
}

// What the commands before one have set where it runs: in a subshell, what its parent had.
struct Scope {
    std::map<std::string, std::optional<std::string>> variables;  // set, or unset
    std::optional<std::string> folder = "";  // relative to this one's; unknown after "cd -"
    std::vector<std::string> aliases;

    std::optional<std::string> Variable(const std::string& name) const {
        if (const auto found = variables.find(name); found != variables.end()) return found->second;
        if (const char* value = std::getenv(name.c_str())) return value;
        return std::nullopt;
    }
};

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
    std::ifstream sudoers(kSudoers);
    if (!sudoers) return std::nullopt;
    const std::string text{std::istreambuf_iterator<char>(sudoers), {}};
    return detail::SecurePath(text).value_or(own_path);
}

// Whether the shell would expand a pattern in the word (*, ? or [ outside quotes).
bool HasPattern(const ShellWord& word) {
    return std::ranges::any_of(word, [](const WordPart& part) {
        return part.kind == WordPart::Kind::Text && !part.quoted &&
               part.text.find_first_of("*?[") != std::string::npos;
    });
}

// A program started as the shell would start it: its path, its arguments (its name first) and
// the settings of its environment.
struct ProgramStart {
    std::string path;
    std::vector<std::string> arguments;
    std::vector<EnvironmentSetting> settings;
};

// One simple command's check: the command it runs, looked up as the shell and the wrappers
// before it will look it up.
class CommandCheck {
  public:
    CommandCheck(const ShellLine& line, Scope& scope, RestartCheck& check)
        : line_(line), scope_(scope), check_(check) {}

    void Check(const SimpleCommand& command);
    bool NamesDosBox() const { return names_dosbox_; }
    // vellmora-dosbox as the command itself, with what the shell would start it with, when the
    // platform can start it so too: no wrapper, no redirection, no pattern to expand.
    const std::optional<ProgramStart>& DosBoxStart() const { return dosbox_start_; }

  private:
    bool Assign(const Assignment& assignment);
    bool CheckWord(std::size_t at);
    std::optional<std::size_t> PastWrapper(const Wrapper& wrapper, std::size_t at);
    std::string Runnable(const std::string& word);
    void ChangeFolder(const std::optional<std::string>* to);
    void Problem(const std::string& text) {
        if (check_.problem.empty()) check_.problem = std::string(kSetting) + text;
    }

    const ShellLine& line_;
    Scope& scope_;
    RestartCheck& check_;
    std::vector<std::optional<std::string>> words_;  // nothing: a word only the run can give
    std::optional<std::string> path_;                // the PATH the command is looked up on
    bool own_path_ = false;                          // ... which it was given itself
    std::vector<EnvironmentSetting> assigned_;       // its own assignments, made
    bool plain_ = false;  // no redirection, and no word that the run or a pattern makes
    bool names_dosbox_ = false;
    std::optional<ProgramStart> dosbox_start_;
};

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
    if (BaseName(word) == kDosBoxRestart) {
        names_dosbox_ = true;
        if (at == 0 && plain_ && !program.empty()) {
            dosbox_start_ = ProgramStart{.path = program, .arguments = {}, .settings = assigned_};
            for (const std::optional<std::string>& argument : words_)
                dosbox_start_->arguments.push_back(*argument);
        }
    }
    if (word == "cd" || word == "chdir") {
        ChangeFolder(at + 1 < words_.size() ? &words_[at + 1] : nullptr);
    } else if (word == "alias" || word == "export" || word == "readonly") {
        for (std::size_t i = at + 1; i < words_.size(); ++i) {
            if (!words_[i]) continue;
            const std::size_t equals = words_[i]->find('=');
            if (equals == std::string::npos) continue;
            const std::string name = words_[i]->substr(0, equals);
            if (word == "alias")
                scope_.aliases.push_back(name);
            else
                scope_.variables[name] = words_[i]->substr(equals + 1);
        }
    }
    return true;
}

// The index of the command that the wrapper runs, behind its options; nothing when it runs none
// that can be checked.
std::optional<std::size_t> CommandCheck::PastWrapper(const Wrapper& wrapper, std::size_t at) {
    const std::string_view name = wrapper.name;
    while (at < words_.size() && words_[at]) {
        const std::string& word = *words_[at];
        if (word == "--") {
            ++at;
            break;
        }
        if (wrapper.assignments && word.find('=') != std::string::npos && word[0] != '-') {
            if (word.starts_with("PATH=")) {
                path_ = word.substr(5);
                own_path_ = true;
            }
            ++at;
            continue;
        }
        if (name == "env" && word == "-") {
            path_.reset();
            ++at;
            continue;
        }
        if (word.size() < 2 || word[0] != '-') break;
        ++at;
        if (word.starts_with("--")) {
            const std::string option = word.substr(0, word.find('='));
            const bool takes = std::ranges::find(wrapper.long_with_argument, option) !=
                               wrapper.long_with_argument.end();
            const std::optional<std::string> value =
                word.find('=') != std::string::npos
                    ? std::optional<std::string>(word.substr(word.find('=') + 1))
                : takes && at < words_.size() ? words_[at++]
                                              : std::nullopt;
            if (option == "--ignore-environment" || (option == "--unset" && value == "PATH"))
                path_.reset();
            if (option == "--split-string") {
                Problem("runs env --split-string, whose command cannot be checked before the run");
                return std::nullopt;
            }
            continue;
        }
        for (std::size_t i = 1; i < word.size(); ++i) {
            const char option = word[i];
            if (wrapper.with_argument.find(option) != std::string_view::npos) {
                const std::optional<std::string> value =
                    i + 1 < word.size()  ? std::optional<std::string>(word.substr(i + 1))
                    : at < words_.size() ? words_[at++]
                                         : std::nullopt;
                if (name == "env" && option == 'u' && value == "PATH") path_.reset();
                if (name == "env" && option == 'S') {
                    Problem("runs env -S, whose command cannot be checked before the run");
                    return std::nullopt;
                }
                break;
            }
            if (wrapper.flags.find(option) == std::string_view::npos) break;
            if (name == "env" && option == 'i') path_.reset();
            if (name == "command" && option == 'p') path_ = std::string(kShellDefaultPath);
            if (name == "command" && (option == 'v' || option == 'V')) return std::nullopt;
        }
    }
    at += static_cast<std::size_t>(wrapper.operands);
    if (at >= words_.size()) return std::nullopt;
    if (name == "env" && !path_) {
        path_ = std::string(kExecDefaultPath);
        own_path_ = true;
    }
    if (name == "sudo") {
        const std::optional<std::string> secure = SudoPath(path_.value_or(""));
        if (!secure) {
            check_.warnings.push_back(
                "VELLMORA_RESTART runs " + words_[at].value_or("a command") +
                " through sudo, which looks it up on its own secure path, and " + kSudoers +
                ", which sets it, cannot be read: the command is not checked");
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

// Why the value cannot take the argument behind it, or be read at all; empty when it can.
std::string FormProblem(const ShellLine& line) {
    if (!line.open.empty()) return "leaves " + line.open + " open";
    if (!line.unexpected.empty())
        return "is no command line that the shell can read: \"" + line.unexpected +
               "\" cannot stand where it does";
    const std::string argument(kArgument);
    switch (line.ends_in) {
        case LineEnd::Word:
            if (std::ranges::all_of(line.commands, [](auto& c) { return c.words.empty(); }))
                return "names no command to run";
            if (!line.commands.back().words.empty()) return {};
            return "ends in a command without a name, which would make " + argument + " its name";
        case LineEnd::Compound:
            return {};
        case LineEnd::Operator:
            return "ends in \"" + line.last + "\", which would run " + argument +
                   " as a command of its own";
        case LineEnd::LineBreak:
            return "ends in a line end, which would run " + argument + " as a command of its own";
        case LineEnd::Redirection:
            return "ends in a redirection (\"" + line.last + "\"), which would take " + argument +
                   " for a file name";
        case LineEnd::Comment:
            return "ends in a comment (#), which would hide " + argument;
        case LineEnd::Backslash:
            return "ends in \"\\\", which would join " + argument + " to its last word";
        case LineEnd::HereDocument:
            return "ends in a here-document, whose text " + argument + " would join";
        case LineEnd::Nothing:
            return "holds only blanks";
    }
    return {};
}

// The argument reaches the command as "$1" and is never read by the shell as code; a value that
// ends in a compound command has it as "$1" all the same.
std::string Script(std::string_view command, const ShellLine& line) {
    return std::string(command) + (line.ends_in == LineEnd::Word ? " \"$@\"" : "");
}

int RunShell(const std::vector<std::string>& arguments, const std::vector<EnvironmentSetting>& set,
             std::string* errors) {
    return host::RunProgram(kShell, arguments, host::EnvironmentWith(set, kRestartVariables),
                            errors);
}

// The settings given, each after the ones it overrides, as a command's own assignments override
// what the shell was given.
std::vector<EnvironmentSetting> Overridden(std::vector<EnvironmentSetting> settings,
                                           const std::vector<EnvironmentSetting>& by) {
    for (const EnvironmentSetting& setting : by) {
        std::erase_if(settings,
                      [&](const EnvironmentSetting& s) { return s.name == setting.name; });
        settings.push_back(setting);
    }
    return settings;
}

// Its own checks (DOSBox there, a display, a configuration file that can be read) belong before
// the files change, and are no step that a user can forget. Named alone, it is started as the
// shell would start it, without the shell in between.
std::string DosBoxProblem(const std::string& script, const std::optional<ProgramStart>& alone,
                          const std::vector<EnvironmentSetting>& drive) {
    int status = 0;
    if (alone) {
        std::vector<std::string> arguments = alone->arguments;
        arguments.push_back("--check");
        status = host::RunProgram(
            alone->path, arguments,
            host::EnvironmentWith(Overridden(drive, alone->settings), kRestartVariables), nullptr);
    } else {
        status = RunShell({"sh", "-c", script, "sh", "--check"}, drive, nullptr);
    }
    if (status == 0) return {};
    return std::string(kSetting) + "cannot start DOSBox: " + std::string(kDosBoxRestart) +
           " --check ended with status " + std::to_string(status);
}

}  // namespace

std::optional<std::string> detail::SecurePath(std::string_view sudoers) {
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

RestartCheck CheckRestartCommand(std::string_view command,
                                 const std::vector<EnvironmentSetting>& drive) {
    RestartCheck check;
    const ShellLine line = ReadShellLine(command);
    if (const std::string problem = FormProblem(line); !problem.empty()) {
        check.problem = std::string(kSetting) + problem;
        return check;
    }
    std::map<std::vector<int>, Scope> scopes;
    bool names_dosbox = false;
    std::optional<ProgramStart> alone;
    for (const SimpleCommand& simple : line.commands) {
        if (!scopes.contains(simple.subshells)) {
            std::vector<int> parent = simple.subshells;
            while (!parent.empty() && !scopes.contains(parent))
                parent.pop_back();
            scopes[simple.subshells] = scopes[parent];
        }
        CommandCheck one(line, scopes[simple.subshells], check);
        one.Check(simple);
        names_dosbox = names_dosbox || one.NamesDosBox();
        if (line.commands.size() == 1 && line.functions.empty()) alone = one.DosBoxStart();
        if (!check.problem.empty()) return check;
    }
    if (names_dosbox) check.problem = DosBoxProblem(Script(command, line), alone, drive);
    return check;
}

int RunRestartCommand(std::string_view command, std::string_view kind,
                      std::vector<EnvironmentSetting> drive) {
    drive.push_back({.name = "VELLMORA_RESTART_KIND", .value = std::string(kind)});
    const std::string script = Script(command, ReadShellLine(command));
    const std::string reason =
        host::ReplaceProgram(kShell, {"sh", "-c", script, "sh", std::string(kind)},
                             host::EnvironmentWith(drive, kRestartVariables));
    std::fprintf(stderr, "vellmora: VELLMORA_RESTART: %s\n", reason.c_str());
    return 127;
}

}  // namespace vellmora::platform
