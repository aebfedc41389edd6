#pragma once

// The terminal put back whatever ends the program: while the guard is armed, every signal whose
// default action ends the process (SIGTERM, SIGHUP, SIGPIPE, a crash such as SIGSEGV, ...)
// restores the terminal's modes and leaves the program's screen, and the process then ends as the
// signal would have ended it; SIGINT (Ctrl-Break), SIGWINCH and a stop from outside (SIGTSTP)
// leave a flag for the program and wake its wait. The handlers' rules: they allocate nothing and
// call only async-signal-safe functions, they save and restore errno, and they never wait for a
// terminal that reads nothing: what is written on the way out is kLeave, as much of it as the
// terminal takes at once. SIGKILL cannot be caught: after it, `reset` repairs the terminal.
//
// There is one terminal, so there is one guard; its state is the process's.

#include <string_view>

namespace vellmora::platform::terminal {

// Everything the program changed, in reverse: mouse off, colours, cursor shape and visibility,
// paste and autowrap, then the terminal's own screen back.
constexpr std::string_view kLeave =
    "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[0m\x1b[0 q\x1b[?25h\x1b[?2004l\x1b[?7h"
    "\x1b[?1049l";

// Takes the terminal on fd: raw mode, the descriptor non-blocking, the handlers installed. enter
// is written again, after a stop, to bring the program's screen back.
void ArmSignalGuard(int fd, std::string_view enter);
// The real-time signals are held blocked by ArmSignalGuard until this gives them their handlers:
// once the first frame is out, or, when input is looked for (as every DOS call looks for a
// Ctrl-Break), once they have been held for a millisecond. A signal sent meanwhile is taken then.
enum class GuardMoment { FirstFrameOut, InputPolled };
void GuardRealTimeSignals(GuardMoment moment);
// The handlers as they were before ArmSignalGuard, after PutBack. Safe to call more than once.
void DisarmSignalGuard();

// The terminal's modes back, and as much of kLeave as it takes at once where the program's screen
// is up; never waits. Async-signal-safe.
void PutBack();

// The program's screen is up (enter was written): the way out must leave it.
bool ScreenEntered();
void SetScreenEntered(bool entered);

// What the handlers left for the program since it last asked.
struct Signalled {
    bool ctrl_break = false;
    bool resized = false;
    bool resumed = false;  // from a stop: the terminal was the shell's, its modes and reports reset
};
Signalled TakeSignalled();
// Something waits that a slow terminal must not keep waiting.
bool SignalWaiting();

// The descriptor that becomes readable when a handler ran, -1 without one; DrainWake empties it.
int WakeDescriptor();
void DrainWake();

// Writes what the terminal takes now and drops it from data; true when that was all of it.
// Async-signal-safe.
bool WriteWhatFits(int fd, std::string_view& data);

// The end of the program by sig, as its default action ends it, the terminal put back first.
// Async-signal-safe.
[[noreturn]] void EndBySignal(int sig);

}  // namespace vellmora::platform::terminal
