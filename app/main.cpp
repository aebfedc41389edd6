// The program on this host: the terminal (or, without one, a screen no one sees) becomes the
// machine's screen, keyboard and mouse; the run's end becomes an exit code or the restart command.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "app/backup.h"
#include "app/command_line.h"
#include "app/failure_report.h"
#include "app/host_options.h"
#include "app/image_front.h"
#include "app/install_report.h"
#include "app/program.h"
#include "app/state.h"
#include "platform/dosfile.h"
#include "platform/machine.h"
#include "platform/restart.h"
#include "platform/restart_command.h"
#include "platform/runtime.h"
#include "platform/terminal/bring_up.h"
#include "platform/terminal/last_screen.h"
#include "platform/terminal/no_terminal.h"
#include "platform/terminal/terminal.h"

namespace {

using namespace vellmora;
using platform::terminal::Terminal;

constexpr std::uint16_t kMinCols = 80, kMinRows = 24;

// DOS splits the command tail again at every character up to 20h.
std::string CommandTail(std::span<char* const> arguments) {
    std::string tail;
    for (const char* argument : arguments) {
        if (!tail.empty()) tail += ' ';
        tail += argument;
    }
    return tail;
}

const char* RestartSetting() {
    const char* command = std::getenv("VELLMORA_RESTART");
    return command != nullptr && *command ? command : nullptr;
}

// The settings and the drive are checked before anything else happens, so that a run that cannot
// go right writes nothing and leaves the terminal alone. The restart command, checked last, is
// handed the drive that it will restart; what it could not check is told as a warning.
std::string StartProblem() {
    if (std::string problem = app::BackupSettingProblem(); !problem.empty()) return problem;
    if (std::string problem = platform::DriveProblem(); !problem.empty()) return problem;
    const char* command = RestartSetting();
    if (command == nullptr) return {};
    platform::RestartCheck check =
        platform::CheckRestartCommand(command, platform::RestartDriveVariables());
    for (const std::string& warning : check.warnings)
        std::fprintf(stderr, "vellmora: warning: %s\n", warning.c_str());
    return std::move(check.problem);
}

// What the run has to say on the host (the backup's failure, the editor's last message) once the
// terminal is back.
void PrintHostMessage() {
    if (!app::State.HostMessage.empty())
        std::fprintf(stderr, "vellmora: %s\n", app::State.HostMessage.c_str());
}

// A host option (--help and the others) ends the run at once, and so does a setting or a drive
// that cannot go right, before anything is written; empty when the run goes on.
std::optional<int> EndBeforeStart(std::span<char* const> arguments) {
    if (const std::optional<int> code = app::RunHostOption(arguments, StartProblem)) return *code;
    if (const std::string problem = StartProblem(); !problem.empty()) {
        std::fprintf(stderr, "vellmora: %s\n", problem.c_str());
        return 1;
    }
    if (const std::string warning = platform::DriveWarning(); !warning.empty())
        std::fprintf(stderr, "vellmora: warning: %s\n", warning.c_str());
    return std::nullopt;
}

// The machine on the terminal, or without one on a screen no one sees; false, with the reason on
// standard error, for a terminal too small for the screen.
bool BringUpMachine(Terminal* terminal, platform::terminal::NoTerminal& no_terminal) {
    platform::MachineConfig config;
    if (terminal == nullptr) {
        platform::PowerOn(config);
        platform::SetBackend(&no_terminal);
        no_terminal.TakeOver();
        return true;
    }
    const platform::terminal::TerminalSize size = terminal->Size();
    if (size.cols < kMinCols || size.rows < kMinRows) {
        std::fprintf(stderr,
                     "vellmora: the terminal is %ux%u; it needs at least %u columns and %u rows\n",
                     size.cols, size.rows, kMinCols, kMinRows);
        return false;
    }
    config = platform::terminal::ConfigFor(*terminal);
    platform::terminal::BringUp(*terminal, config);
    return true;
}

// The run; empty after an internal error, which puts the terminal back at once and says so.
std::optional<platform::Outcome> RunGuarded(Terminal* terminal,
                                            platform::terminal::NoTerminal& no_terminal) {
    try {
        return platform::Run(app::ProgramEntry);
    } catch (const std::exception& error) {
        if (terminal) terminal->Restore();
        no_terminal.Restore();
        std::fprintf(stderr, "vellmora: internal error: %s\n", error.what());
        return std::nullopt;
    }
}

void GiveBackScreen(Terminal* terminal, platform::terminal::NoTerminal& no_terminal,
                    const platform::Outcome& outcome) {
    if (terminal) {
        // The last screen reaches the terminal before the terminal's own screen comes back, as DOS
        // leaves it standing; without an alternate screen it stays in view.
        if (outcome.kind == platform::Outcome::Kind::Exit) terminal->Present();
        terminal->Restore();
    }
    no_terminal.Restore();
    platform::SetBackend(nullptr);
}

// What the run leaves on the host once the screen is back: its messages, then the restart
// command's run, or the last screen and the exit code.
int Finish(const platform::Outcome& outcome, const platform::terminal::NoTerminal& no_terminal) {
    PrintHostMessage();
    const char* restart = RestartSetting();
    const std::string report = app::UnknownSwitchWarnings() + app::FailureReport(outcome) +
                               app::InstallReport(outcome, restart ? restart : "");

    if (outcome.kind == platform::Outcome::Kind::Restart) {
        // Without a restart command the report names the restart and the next step.
        std::fputs(report.c_str(), stderr);
        if (restart == nullptr) return 0;
        const bool warm = outcome.reset_flag == platform::kWarmBootFlag;
        return platform::RunRestartCommand(restart, warm ? "warm" : "cold",
                                           platform::RestartDriveVariables());
    }
    if (no_terminal.Waited()) std::fputs("vellmora: the menu needs a terminal\n", stderr);
    platform::terminal::PrintLastScreen();
    // Below the screen's own last lines, which it explains.
    std::fflush(stdout);
    std::fputs(report.c_str(), stderr);
    return outcome.exit_code;
}

}  // namespace

int main(int argc, char** argv) {
    // A write past the file-size limit (ulimit -f) fails as on a full disk, with its error and the
    // run-time error exit, instead of ending the program on the spot.
    std::signal(SIGXFSZ, SIG_IGN);
    // On a disk image, the image front takes its own arguments and leaves vellmora's.
    std::span<char* const> arguments(argv + 1, argv + argc);
    if (const std::optional<int> code = app::StartOnImage(argv[0], arguments)) return *code;
    if (const std::optional<int> code = EndBeforeStart(arguments)) return *code;

    std::unique_ptr<Terminal> terminal = Terminal::Open();
    platform::terminal::NoTerminal no_terminal;
    if (!BringUpMachine(terminal.get(), no_terminal)) return 1;
    platform::SetCommandLine(CommandTail(arguments));
    const std::optional<platform::Outcome> outcome = RunGuarded(terminal.get(), no_terminal);
    if (!outcome) return 70;
    GiveBackScreen(terminal.get(), no_terminal, *outcome);
    return Finish(*outcome, no_terminal);
}
