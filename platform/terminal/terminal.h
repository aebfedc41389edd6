#pragma once

// The backend for a real terminal: termios raw mode on /dev/tty, input through the decoder, the
// video buffer through the renderer, and the terminal put back at every end: a normal end
// (Restore), and every signal that ends the process (signal_guard.h). SIGINT is Ctrl-Break. The
// machine's screen keeps its start-up size: after a resize (SIGWINCH) it is drawn whole at the top
// left of a terminal large enough for it, the rest blank; a smaller terminal shows what it lacks
// instead, and the machine waits, its keys kept, until the screen fits again. Ctrl-C, Ctrl-Z,
// Ctrl-S, Ctrl-Q and Ctrl-\ reach the program as keys, because the terminal's signal and
// flow-control keys are off while it runs.
//
// Only one terminal backend exists at a time.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/terminal/abilities.h"
#include "platform/terminal/backlog.h"
#include "platform/terminal/decoder.h"
#include "platform/terminal/renderer.h"

namespace vellmora::platform::terminal {

struct TerminalSize {
    std::uint16_t cols = 0;
    std::uint16_t rows = 0;
};

class Terminal final : public Backend {
  public:
    // The terminal of standard input and output, or nullptr when either is not a terminal.
    static std::unique_ptr<Terminal> Open();
    ~Terminal() override;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // The terminal's size, asked when it was opened and again after each resize.
    TerminalSize Size() const { return size_; }
    // What the terminal can do, from the environment when it was opened.
    const TerminalAbilities& Abilities() const { return abilities_; }

    // Takes the terminal over: raw mode and the signal handlers. The program's screen replaces the
    // terminal's (alternate screen, cursor, mouse reports) at the first frame, so a run that never
    // waits for input leaves the terminal's screen as it was.
    void TakeOver();
    // Puts the terminal back as TakeOver found it. Safe to call more than once.
    void Restore();

    void Idle() override;
    void Poll() override;

    // Shows the video buffer as it now is (Idle does this before it waits).
    void Present() override;

    // The bytes written for the last frame.
    std::size_t LastFrameBytes() const { return last_frame_bytes_; }

  private:
    Terminal(int fd, const TerminalAbilities& abilities)
        : fd_(fd), abilities_(abilities), renderer_(abilities) {}

    using Clock = std::chrono::steady_clock;

    TerminalSize AskSize() const;
    void HandleSignals();
    // The machine's screen fits on the terminal; while it does not, a message stands in its place.
    bool Fits() const;
    void TakeScreen();
    int WaitLimit() const;
    void Read(int timeout_ms);
    // Decoded input into the backlog; events is left empty.
    void Take(std::vector<InputEvent>& events);

    // What the terminal is asked to report of the mouse.
    enum class MouseReports : std::uint8_t { Off, Buttons, Motion };

    int fd_;
    bool started_ = false;
    TerminalAbilities abilities_;
    Renderer renderer_;
    TerminalSize size_;
    MouseReports mouse_reports_ = MouseReports::Off;
    Decoder decoder_{EscDelayFromEnvironment()};
    Backlog backlog_;  // decoded input not yet handed to the machine
    Clock::time_point last_byte_;
    Clock::time_point last_mouse_report_;
    std::size_t last_frame_bytes_ = 0;
    Frame screen_;       // what the terminal is to show, taken at each frame
    std::string frame_;  // the modes a frame sets before its own bytes, written with them
};

}  // namespace vellmora::platform::terminal
