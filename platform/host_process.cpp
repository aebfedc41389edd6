/*
 * Builds the environment and argument arrays for a host program, then either spawns it and waits
 * for its end or replaces this process with it. Both ways turn string vectors into null-terminated
 * pointer arrays and give the program the default action for SIGXFSZ. The remaining functions
 * check a program's path and find a user's home folder, reporting failure in their results.
 */
#include "platform/host_process.h"

#include <pwd.h>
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

extern char** environ;

namespace vellmora::platform::host {
namespace {

// The pointers borrow the strings' own storage, so the vector passed in must outlive the result
// and stay unchanged. The closing null marks the end for exec.
std::vector<char*> Pointers(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (const std::string& s : strings)
        pointers.push_back(const_cast<char*>(s.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// Reads what the child writes to the pipe until it closes its end.
void ReadAll(int fd, std::string& into) {
    char buffer[512];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) into.append(buffer, static_cast<std::size_t>(n));
}

}  // namespace

std::vector<std::string> EnvironmentWith(const std::vector<EnvironmentSetting>& settings,
                                         std::span<const std::string_view> cleared) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        const std::string_view name = text.substr(0, text.find('='));
        const auto set = [&](const EnvironmentSetting& s) { return s.name == name; };
        // An inherited entry that a setting names is dropped too, so the name does not appear
        // twice. Settings are added after this filter, so a name both cleared and set ends up set.
        if (std::ranges::find(cleared, name) == cleared.end() &&
            std::ranges::none_of(settings, set))
            entries.emplace_back(text);
    }
    for (const EnvironmentSetting& setting : settings)
        entries.push_back(setting.name + "=" + setting.value);
    return entries;
}

int RunProgram(const std::string& path, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment, std::string* errors) {
    int pipe_ends[2] = {-1, -1};
    if (errors != nullptr && pipe(pipe_ends) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (errors != nullptr) {
        // The child performs these in the order added: the pipe must become its standard error
        // before the original descriptors are closed.
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
        posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, so it has to be reset explicitly.
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    std::fflush(nullptr);
    const std::vector<char*> argv = Pointers(arguments), envp = Pointers(environment);
    pid_t child = -1;
    const int failed =
        posix_spawn(&child, path.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (errors != nullptr) {
        // While this process holds a write end, the read never reaches the end of the pipe.
        // Reading comes before waiting because a child blocked on a full pipe would never exit.
        close(pipe_ends[1]);
        ReadAll(pipe_ends[0], *errors);
        close(pipe_ends[0]);
    }
    if (failed != 0) return -1;
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    // Exit status 3 gives 3; death by SIGKILL, signal 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ReplaceProgram(const std::string& path, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment) {
    const std::vector<char*> argv = Pointers(arguments), envp = Pointers(environment);
    std::fflush(nullptr);
    std::signal(SIGXFSZ, SIG_DFL);
    execve(path.c_str(), argv.data(), envp.data());
    // Taken before the signal call below, which may change errno.
    const std::string reason = std::strerror(errno);
    std::signal(SIGXFSZ, SIG_IGN);
    return reason;
}

std::string ProgramFileProblem(const std::string& path) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) return std::strerror(errno);
    // Folders can pass the X_OK test as well, hence the check for a regular file.
    if (!S_ISREG(status.st_mode) || access(path.c_str(), X_OK) != 0)
        return "is no file that can be run (an executable file)";
    return {};
}

std::optional<std::string> HomeFolder(const std::string& user) {
    if (user.empty()) {
        if (const char* home = std::getenv("HOME")) return home;
    }
    const passwd* entry = user.empty() ? getpwuid(getuid()) : getpwnam(user.c_str());
    if (entry == nullptr || entry->pw_dir == nullptr) return std::nullopt;
    return entry->pw_dir;
}

}  // namespace vellmora::platform::host
