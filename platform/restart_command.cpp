#include "platform/restart_command.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

#include "platform/command_check.h"
#include "platform/host_process.h"
#include "platform/shell_line.h"

namespace vellmora::platform {
namespace {

constexpr char kShell[] = "/bin/sh";
constexpr std::string_view kSetting = "VELLMORA_RESTART ";
constexpr std::string_view kArgument = "the argument \"warm\" or \"cold\"";

// The variables that a restart command learns the restart from; only those given reach it, not
// what this process was started with (a VELLMORA_DRIVE beside an image drive's VELLMORA_IMAGE).
constexpr std::string_view kRestartVariables[] = {"VELLMORA_RESTART_KIND", "VELLMORA_DRIVE",
                                                  "VELLMORA_IMAGE", "VELLMORA_IMAGE_VOLUME"};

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
std::string DosBoxProblem(const std::string& script,
                          const std::optional<restart::ProgramStart>& alone,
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
    return std::string(kSetting) + "cannot start DOSBox: " + std::string(restart::kDosBoxRestart) +
           " --check ended with status " + std::to_string(status);
}

// What the value's words see of the restart's own variables: the drive's, and of the two kinds
// warm, which stands for either; not those of this process.
restart::Scope RestartScope(const std::vector<EnvironmentSetting>& drive) {
    restart::Scope scope;
    for (std::string_view name : kRestartVariables)
        scope.variables[std::string(name)] = std::nullopt;
    for (const EnvironmentSetting& setting : drive)
        scope.variables[setting.name] = setting.value;
    scope.variables["VELLMORA_RESTART_KIND"] = "warm";
    return scope;
}

}  // namespace

RestartCheck CheckRestartCommand(std::string_view command,
                                 const std::vector<EnvironmentSetting>& drive) {
    RestartCheck check;
    const ShellLine line = ReadShellLine(command);
    if (const std::string problem = FormProblem(line); !problem.empty()) {
        check.problem = std::string(kSetting) + problem;
        return check;
    }
    std::map<std::vector<int>, restart::Scope> scopes;
    scopes[{}] = RestartScope(drive);
    bool names_dosbox = false;
    std::optional<restart::ProgramStart> alone;
    for (const SimpleCommand& simple : line.commands) {
        if (!scopes.contains(simple.subshells)) {
            std::vector<int> parent = simple.subshells;
            while (!parent.empty() && !scopes.contains(parent))
                parent.pop_back();
            scopes[simple.subshells] = scopes[parent];
        }
        std::string problem;
        restart::CommandCheck one(line, scopes[simple.subshells], problem, check.warnings);
        one.Check(simple);
        names_dosbox = names_dosbox || one.NamesDosBox();
        if (line.commands.size() == 1 && line.functions.empty()) alone = one.DosBoxStart();
        if (!problem.empty()) {
            check.problem = std::string(kSetting) + problem;
            return check;
        }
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
