#include "app/restart_command.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "app/shell_word.h"
#include "platform/dosfile.h"
#include "platform/restart.h"

extern char** environ;

namespace vellmora::app {
namespace {

constexpr char kShell[] = "/bin/sh";
constexpr std::string_view kDosBoxRestart = "vellmora-dosbox";

// The argument reaches the command as "$1" and is never read by the shell as code.
std::string Script(std::string_view command) {
    return std::string(command) + " \"$@\"";
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The variables that a restart command learns the restart from; only those given reach it, not
// what this process was started with (a VELLMORA_DRIVE beside an image drive's VELLMORA_IMAGE).
constexpr std::string_view kRestartVariables[] = {"VELLMORA_RESTART_KIND", "VELLMORA_DRIVE",
                                                  "VELLMORA_IMAGE", "VELLMORA_IMAGE_VOLUME"};

bool IsRestartVariable(std::string_view entry) {
    const std::string_view name = entry.substr(0, entry.find('='));
    return std::ranges::find(kRestartVariables, name) != std::end(kRestartVariables);
}

// The environment of this process, with the restart's variables as given.
std::vector<std::string> Environment(const std::vector<platform::EnvironmentSetting>& restart) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!IsRestartVariable(*entry)) entries.emplace_back(*entry);
    }
    for (const platform::EnvironmentSetting& setting : restart)
        entries.push_back(setting.name + "=" + setting.value);
    return entries;
}

// Runs the shell with arguments, and the restart's variables as given; gives its exit status
// (128 + n for signal n, -1 when it could not start). Its standard error goes to errors when one
// is given, else through.
int RunShell(std::vector<std::string> arguments,
             const std::vector<platform::EnvironmentSetting>& restart, std::string* errors) {
    int pipe_ends[2] = {-1, -1};
    if (errors != nullptr && pipe(pipe_ends) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (errors != nullptr) {
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
        posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
    }
    // The command gets the signals as the program found them (it ignores SIGXFSZ itself).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    arguments.insert(arguments.begin(), "sh");
    std::fflush(nullptr);
    std::vector<std::string> environment = Environment(restart);
    const std::vector<char*> argv = Pointers(arguments), envp = Pointers(environment);
    pid_t child = -1;
    const int failed = posix_spawn(&child, kShell, &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (errors != nullptr) {
        close(pipe_ends[1]);
        char buffer[512];
        ssize_t n;
        while ((n = read(pipe_ends[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0) errors->append(buffer, static_cast<std::size_t>(n));
        close(pipe_ends[0]);
    }
    if (failed != 0) return -1;
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The shell reads the whole line as it will at the restart, and runs none of it.
std::string SyntaxProblem(std::string_view command) {
    std::string errors;
    if (RunShell({"-n", "-c", Script(command)}, {}, &errors) == 0) return {};
    while (!errors.empty() && errors.back() == '\n')
        errors.pop_back();
    return "VELLMORA_RESTART is no command line that the shell can read: " + errors;
}

std::string RunnableProblem(const std::string& word) {
    const std::string setting = "VELLMORA_RESTART names " + word + ", ";
    if (word.find('/') != std::string::npos) {
        struct stat status;
        if (stat(word.c_str(), &status) != 0)
            return setting + "which cannot run: " + std::strerror(errno);
        if (!S_ISREG(status.st_mode) || access(word.c_str(), X_OK) != 0)
            return setting + "which is no file that can be run (an executable file)";
        return {};
    }
    // The shell's own lookup, as at the restart: its builtins, then PATH.
    if (RunShell({"-c", "command -v -- \"$1\" >/dev/null", "sh", word}, {}, nullptr) == 0)
        return {};
    return setting + "which is neither a command on PATH nor a shell builtin";
}

bool IsDosBoxRestart(std::string_view word) {
    const std::size_t slash = word.rfind('/');
    return word.substr(slash == std::string_view::npos ? 0 : slash + 1) == kDosBoxRestart;
}

}  // namespace

std::string RestartCommandProblem(std::string_view command,
                                  const std::vector<platform::EnvironmentSetting>& drive) {
    if (std::string problem = platform::RestartCommandProblem(command); !problem.empty())
        return problem;
    if (std::string problem = SyntaxProblem(command); !problem.empty()) return problem;
    const CommandWord first = FirstCommandWord(command);
    if (first.kind == CommandWord::Kind::None) return "VELLMORA_RESTART names no command to run";
    if (first.kind == CommandWord::Kind::Substitution)
        return "VELLMORA_RESTART's command is made by a substitution ($(...), `...`, $1), which "
               "cannot be checked before the run; name the command itself";
    if (std::string problem = RunnableProblem(first.word); !problem.empty()) return problem;
    // Its own checks (DOSBox there, a display, a configuration file that can be read) belong
    // before the files change, and are no step that a user can forget.
    if (!IsDosBoxRestart(first.word)) return {};
    const int status = RunShell({"-c", Script(command), "sh", "--check"}, drive, nullptr);
    if (status == 0) return {};
    return "VELLMORA_RESTART cannot start DOSBox: " + std::string(kDosBoxRestart) +
           " --check ended with status " + std::to_string(status);
}

int RunRestartCommand(std::string_view command, std::string_view kind,
                      std::vector<platform::EnvironmentSetting> drive) {
    drive.push_back({.name = "VELLMORA_RESTART_KIND", .value = std::string(kind)});
    std::vector<std::string> environment = Environment(drive);
    std::vector<std::string> arguments = {"sh", "-c", Script(command), "sh", std::string(kind)};
    const std::vector<char*> argv = Pointers(arguments), envp = Pointers(environment);
    std::fflush(nullptr);
    std::signal(SIGXFSZ, SIG_DFL);  // the command gets the signals as the program found them
    execve(kShell, argv.data(), envp.data());
    std::perror("vellmora: VELLMORA_RESTART");
    return 127;
}

}  // namespace vellmora::app
