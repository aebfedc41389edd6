// The program on this host: the terminal (or, without one, an unseen screen) becomes the machine's
// screen, keyboard and mouse; the run's end becomes an exit code or the restart command.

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
#include "app/install_report.h"
#include "app/program.h"
#include "app/restart_command.h"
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

const char* RestartSetting() {
    const char* command = std::getenv("VELLMORA_RESTART");
    return command != nullptr && *command ? command : nullptr;
}

// The settings and the drive are checked before anything else happens, so that a run that cannot
// go right writes nothing and leaves the terminal alone. The restart command, checked last, is
// handed the drive that it will restart.
std::string StartProblem() {
    if (std::string problem = app::BackupSettingProblem(); !problem.empty()) return problem;
    if (std::string problem = platform::DriveProblem(); !problem.empty()) return problem;
    if (const char* command = RestartSetting())
        return app::RestartCommandProblem(command, platform::HostPath("\\"));
    return {};
}

// What the run has to say on the host (the backup's failure, the editor's last message) once the
// terminal is back.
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
        unseen.Start();
    }
    platform::SetCommandLine(CommandTail(argc, argv));

    platform::Outcome outcome;
    try {
        outcome = platform::Run(app::RunVellmora);
    } catch (const std::exception& error) {
        if (terminal) terminal->Restore();
        unseen.Restore();
        std::fprintf(stderr, "vellmora: internal error: %s\n", error.what());
        return 70;
    }
    if (terminal) {
        // The last screen reaches the terminal before the terminal's own screen comes back, as DOS
        // leaves it standing; without an alternate screen it stays in view.
        if (outcome.kind == platform::Outcome::Kind::Exit) terminal->Present();
        terminal->Restore();
    }
    unseen.Restore();
    platform::SetBackend(nullptr);
    PrintHostMessage();
    const char* restart = RestartSetting();
    const std::string report = app::InstallReport(outcome, restart ? restart : "");

    if (outcome.kind == platform::Outcome::Kind::Restart) {
        // Without a restart command the report names the restart and the next step.
        std::fputs(report.c_str(), stderr);
        if (restart == nullptr) return 0;
        const bool warm = outcome.reset_flag == platform::kWarmBootFlag;
        return app::RunRestartCommand(restart, warm ? "warm" : "cold", platform::HostPath("\\"));
    }
    if (unseen.Waited()) std::fputs("vellmora: the menu needs a terminal\n", stderr);
    platform::terminal::PrintLastScreen();
    // Below the screen's own last lines, which it explains.
    std::fflush(stdout);
    std::fputs(report.c_str(), stderr);
    return outcome.exit_code;
}
