// The program on this host: the terminal (or, without one, an unseen screen) becomes the machine's
// screen, keyboard and mouse; the run's end becomes an exit code or the restart command.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "app/program.h"
#include "platform/machine.h"
#include "platform/restart.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/unseen.h"

namespace {

using namespace vellmora;
using platform::terminal::Terminal;

constexpr std::uint16_t kMinCols = 80, kMinRows = 24, kMaxSide = 255;

// DOS splits the command tail again at every character up to 20h.
std::string CommandTail(int argc, char** argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    return tail;
}

bool NoColorAsked() {
    const char* value = std::getenv("NO_COLOR");
    return value != nullptr && *value != '\0';
}

// What stays on the terminal after the end, as the last screen stays on DOS: the rows down to the
// cursor's, without colours and trailing blanks. The cursor's row ends the text, so whatever the
// shell writes next stands where DOS would have written it.
void PrintLastScreen() {
    std::string text;
    const std::uint8_t last = platform::WhereYAbs();
    for (std::uint8_t row = 1; row <= last; ++row) {
        std::string line;
        std::uint16_t used = 0;
        for (std::uint16_t col = 1; col <= platform::ScreenCols(); ++col) {
            const platform::Cell cell = platform::ReadCell(static_cast<std::uint8_t>(col), row);
            line += platform::terminal::Glyph(cell.ch);
            if (cell.ch != ' ' && cell.ch != 0x00) used = static_cast<std::uint16_t>(line.size());
        }
        line.resize(used);
        if (row < last || !line.empty()) text += line + '\n';
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// VELLMORA_RESTART takes the program's place with one argument, "warm" or "cold". The value is a
// command line of its own; the argument is handed over as "$1" and never parsed by the shell.
int Restart(bool warm) {
    const char* kind = warm ? "warm" : "cold";
    if (const char* command = std::getenv("VELLMORA_RESTART"); command != nullptr && *command) {
        const std::string script = std::string(command) + " \"$@\"";
        std::fflush(nullptr);
        execl("/bin/sh", "sh", "-c", script.c_str(), "sh", kind, static_cast<char*>(nullptr));
        std::perror("vellmora: VELLMORA_RESTART");
        return 127;
    }
    std::fprintf(stderr, "vellmora: %s restart\n", kind);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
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
        config.cols = std::min(size.cols, kMaxSide);
        config.rows = std::min(size.rows, kMaxSide);
        const bool colour = !NoColorAsked() && Terminal::HasColours();
        config.video_mode = colour ? 3 : 7;
        config.mouse_present = Terminal::TakesSgrMouse();
    }

    platform::StartMachine(config);
    platform::SetCommandLine(CommandTail(argc, argv));
    if (terminal) {
        platform::SetBackend(terminal.get());
        terminal->Start(config.video_mode == 7 ? platform::terminal::Palette::Mono
                                               : platform::terminal::Palette::Colour);
    } else {
        platform::SetBackend(&unseen);
    }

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

    if (outcome.kind == platform::Outcome::Kind::Restart) {
        return Restart(outcome.reset_flag == platform::kWarmBootFlag);
    }
    PrintLastScreen();
    return outcome.exit_code;
}
