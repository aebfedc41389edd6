/*
 * Turns SIGINT into Ctrl-Break in two steps: the handler only sets a flag, and the next Poll calls
 * CtrlBreak outside the signal handler.
 */
#include "platform/terminal/no_terminal.h"

#include "platform/runtime.h"

namespace vellmora::platform::terminal {
namespace {

volatile sig_atomic_t break_pending = 0;

void OnInterrupt(int) {
    break_pending = 1;
}

}  // namespace

void NoTerminal::TakeOver() {
    if (started_) return;
    break_pending = 0;
    struct sigaction action {};
    // An ignored SIGINT leaves started_ false, so Restore changes nothing.
    if (sigaction(SIGINT, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) return;
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    started_ = sigaction(SIGINT, &action, &previous_) == 0;
}

void NoTerminal::Restore() {
    if (!started_) return;
    started_ = false;
    sigaction(SIGINT, &previous_, nullptr);
}

void NoTerminal::Idle() {
    waited_ = true;
    Halt(1);
}

void NoTerminal::Poll() {
    if (!break_pending) return;
    // Cleared first, so that a SIGINT during CtrlBreak stays pending for the next Poll.
    break_pending = 0;
    CtrlBreak();
}

}  // namespace vellmora::platform::terminal
