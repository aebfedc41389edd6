// The program on this host: the terminal (or, without one, an unseen screen) becomes the machine's
// screen, keyboard and mouse; the run's end becomes an exit code or the restart command.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "app/backup.h"
#include "app/host_options.h"
#include "app/program.h"
#include "app/state.h"
#include "platform/dosfile.h"
#include "platform/machine.h"
#include "platform/restart.h"
#include "platform/runtime.h"
#include "platform/terminal/bring_up.h"
#include "platform/terminal/last_screen.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/unseen.h"

namespace {

using namespace vellmora;
using platform::terminal::Terminal;

constexpr std::uint16_t kMinCols = 80, kMinRows = 24;

// DOS splits the command tail again at every character up to 20h.
std::string CommandTail(int argc, char** argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    return tail;
}

// VELLMORA_RESTART takes the program's place with one argument, "warm" or "cold". The value is a
// command line of its own; the argument is handed over as "$1" and never parsed by the shell. The
// command finds the drive the files went to in VELLMORA_DRIVE, also when the program found the
// drive itself, so that a restart that starts an emulator on it never has to guess.
int Restart(bool warm) {
    const char* kind = warm ? "warm" : "cold";
    if (const char* command = std::getenv("VELLMORA_RESTART"); command != nullptr && *command) {
        const std::string script = std::string(command) + " \"$@\"";
        setenv("VELLMORA_DRIVE", platform::HostPath("\\").c_str(), 1);
        std::fflush(nullptr);
        std::signal(SIGXFSZ, SIG_DFL);  // the command gets the signals as the program found them
        execl("/bin/sh", "sh", "-c", script.c_str(), "sh", kind, static_cast<char*>(nullptr));
        std::perror("vellmora: VELLMORA_RESTART");
        return 127;
    }
    std::fprintf(stderr, "vellmora: %s restart\n", kind);
    return 0;
}

// The settings and the drive are checked before anything else happens, so that a run that cannot
// go right writes nothing and leaves the terminal alone.
std::string StartProblem() {
    if (const char* command = std::getenv("VELLMORA_RESTART"); command != nullptr && *command) {
        if (std::string problem = platform::RestartCommandProblem(command); !problem.empty())
            return problem;
    }
    if (std::string problem = app::BackupSettingProblem(); !problem.empty()) return problem;
    return platform::DriveProblem();
}

// What the run has to say on the host (the backup's failure) once the terminal is back.
void PrintHostMessage() {
    if (!app::State.HostMessage.empty())
        std::fprintf(stderr, "vellmora: %s\n", app::State.HostMessage.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    // A write past the file-size limit (ulimit -f) fails as on a full disk, with its error and the
    // run-time error exit, instead of ending the program on the spot.
    std::signal(SIGXFSZ, SIG_IGN);
    if (const std::optional<int> code = app::RunHostOption(std::span(argv + 1, argv + argc)))
        return *code;
    if (const std::string problem = StartProblem(); !problem.empty()) {
        std::fprintf(stderr, "vellmora: %s\n", problem.c_str());
        return 1;
    }
    if (const std::string warning = platform::DriveWarning(); !warning.empty())
        std::fprintf(stderr, "vellmora: warning: %s\n", warning.c_str());

    platform::MachineConfig config;
    std::unique_ptr<Terminal> terminal = Terminal::Open();
    platform::terminal::Unseen unseen;
    if (terminal) {
        const platform::terminal::TerminalSize size = terminal->Size();
        if (size.cols < kMinCols || size.rows < kMinRows) {
            std::fprintf(stderr,
                         "vellmora: the terminal is %ux%u; it needs at least %u columns and %u "
                         "rows\n",
                         size.cols, size.rows, kMinCols, kMinRows);
            return 1;
        }
        config = platform::terminal::ConfigFor(*terminal);
        platform::terminal::StartMachineOn(*terminal, config);
    } else {
        platform::StartMachine(config);
        platform::SetBackend(&unseen);
    }
    platform::SetCommandLine(CommandTail(argc, argv));

    platform::Outcome outcome;
    try {
        outcome = platform::Run(app::RunVellmora);
    } catch (const std::exception& error) {
        if (terminal) terminal->Restore();
        std::fprintf(stderr, "vellmora: internal error: %s\n", error.what());
        return 70;
    }
    if (terminal) {
        // The last screen reaches the terminal before the terminal's own screen comes back, as DOS
        // leaves it standing; without an alternate screen it stays in view.
        if (outcome.kind == platform::Outcome::Kind::Exit) terminal->Present();
        terminal->Restore();
    }
    platform::SetBackend(nullptr);
    PrintHostMessage();

    if (outcome.kind == platform::Outcome::Kind::Restart) {
        return Restart(outcome.reset_flag == platform::kWarmBootFlag);
    }
    if (unseen.Waited()) std::fputs("vellmora: the menu needs a terminal\n", stderr);
    platform::terminal::PrintLastScreen();
    return outcome.exit_code;
}
