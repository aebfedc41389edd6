#pragma once

// The backend without a terminal: the screen is kept but never shown, nothing is ever typed. A run
// that waits for input cannot go on, so it ends there with exit code 1 (the program tells why); a
// run that never waits (direct mode) works as in a terminal, so scripts can use it: SIGINT is
// Ctrl-Break as there, which ends a copy at its next DOS call with exit code 255.

#include <csignal>

#include "platform/backend.h"

namespace vellmora::platform::terminal {

class NoTerminal final : public Backend {
  public:
    // SIGINT becomes Ctrl-Break, unless the program was started with it ignored (a background
    // job), which keeps it so. Only one NoTerminal is taken over at a time.
    void TakeOver();
    // SIGINT as TakeOver found it. Safe to call more than once.
    void Restore();

    void Idle() override;
    void Poll() override;

    // The run waited for input, and ended for that.
    bool Waited() const { return waited_; }

  private:
    bool waited_ = false;
    bool started_ = false;
    struct sigaction previous_ {};
};

}  // namespace vellmora::platform::terminal
