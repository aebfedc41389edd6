#include "platform/terminal/signal_guard.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <initializer_list>

#include "platform/temp_file.h"

namespace vellmora::platform::terminal {
namespace {

// Every signal whose default action ends the process, other than SIGINT (Ctrl-Break) and the
// real-time ones.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2,
    SIGPIPE,   SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// The signals the program itself answers while it runs.
constexpr int kProgramSignals[] = {SIGINT, SIGWINCH, SIGTSTP};

template <typename Action>
void ForEachRealTimeSignal(Action action) {
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        action(sig);
}

// What the handlers need, kept where they can reach it without an object.
struct GuardState {
    int fd = -1;
    int fd_flags = -1;  // the descriptor's status flags as the guard found them
    termios saved{};
    volatile sig_atomic_t raw = 0;      // the terminal is in raw mode
    volatile sig_atomic_t entered = 0;  // the program's screen is up
    volatile sig_atomic_t break_pending = 0;
    volatile sig_atomic_t resized = 0;
    volatile sig_atomic_t resumed = 0;
    int wake = -1;  // the handlers wake a waiting program through this counter
    std::string_view enter;
    bool armed = false;
    // The real-time signals wait blocked for their handlers until the first frame is out: the
    // ones this holds, which were not blocked before.
    sigset_t held{};
    bool holding = false;
    std::chrono::steady_clock::time_point held_since;
};

GuardState state;
struct sigaction previous[NSIG];

// The descriptor is non-blocking while the program runs, so that no write can hold the program
// when the terminal reads nothing (a stalled connection, a stopped emulator, XOFF); it goes back
// as it was with the terminal's modes, for the shell may share it.
void SetNonBlocking(bool on) {
    if (state.fd_flags >= 0)
        fcntl(state.fd, F_SETFL, on ? state.fd_flags | O_NONBLOCK : state.fd_flags);
}

termios RawMode(termios mode) {
    mode.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                           ICRNL | IXON | IXOFF);
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    mode.c_cflag = (mode.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    return mode;
}

void Wake() {
    const int saved_errno = errno;
    const std::uint64_t one = 1;
    if (state.wake >= 0) (void)!write(state.wake, &one, sizeof one);
    errno = saved_errno;
}

void OnInterrupt(int) {
    state.break_pending = 1;
    Wake();
}

void OnResize(int) {
    state.resized = 1;
    Wake();
}

// Stopped from outside (the terminal's own Ctrl-Z is a key while the program runs): the terminal
// is the shell's until the program continues.
void OnStop(int) {
    const int saved_errno = errno;
    const bool was_entered = state.entered != 0;
    PutBack();
    raise(SIGSTOP);
    SetNonBlocking(true);
    termios raw_mode = RawMode(state.saved);
    tcsetattr(state.fd, TCSANOW, &raw_mode);
    state.raw = 1;
    if (was_entered) {
        std::string_view enter = state.enter;
        WriteWhatFits(state.fd, enter);
        state.entered = 1;
    }
    state.resumed = 1;
    Wake();
    errno = saved_errno;
}

// Installs handler for sig in one call, which also tells what was there before.
void Install(int sig, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(sig, &action, &previous[sig]);
}

// A signal that the program was started with ignored (nohup, a file-size limit taken as a full
// disk) ends nothing, so it is put back ignored (the signals are blocked meanwhile: one sent in
// between is then dropped as ignored).
void InstallEnding(int sig) {
    Install(sig, EndBySignal, SA_RESETHAND | SA_NODEFER);
    if (previous[sig].sa_handler == SIG_IGN) sigaction(sig, &previous[sig], nullptr);
}

}  // namespace

void ArmSignalGuard(int fd, std::string_view enter) {
    if (state.armed) return;
    state.armed = true;
    state.fd = fd;
    state.enter = enter;
    state.break_pending = 0;
    state.resized = 0;
    state.resumed = 0;
    state.wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    state.fd_flags = fcntl(fd, F_GETFL);
    SetNonBlocking(true);
    if (tcgetattr(fd, &state.saved) == 0) {
        const termios raw_mode = RawMode(state.saved);
        if (tcsetattr(fd, TCSANOW, &raw_mode) == 0) state.raw = 1;
    }
    sigset_t all, was;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &was);
    for (int sig : kEndingSignals)
        InstallEnding(sig);
    sigset_t holding = was;
    sigemptyset(&state.held);
    ForEachRealTimeSignal([&](int sig) {
        if (!sigismember(&was, sig)) sigaddset(&state.held, sig);
        sigaddset(&holding, sig);
    });
    state.holding = true;
    state.held_since = std::chrono::steady_clock::now();
    sigprocmask(SIG_SETMASK, &holding, nullptr);
    Install(SIGINT, OnInterrupt, SA_RESTART);
    Install(SIGWINCH, OnResize, SA_RESTART);
    Install(SIGTSTP, OnStop, SA_RESTART);
}

// Thirty-odd system calls that the first screen need not wait for: a real-time signal is rarely
// sent, and one sent meanwhile waits blocked and is taken as soon as its handler is there. A run
// that shows no screen for a while (an installation from the command line) is guarded within a
// millisecond all the same, when it next looks for input (a DOS call's look for Ctrl-Break).
void GuardRealTimeSignals(GuardMoment moment) {
    if (!state.holding) return;
    if (moment == GuardMoment::InputPolled &&
        std::chrono::steady_clock::now() - state.held_since < std::chrono::milliseconds(1))
        return;
    state.holding = false;
    ForEachRealTimeSignal(InstallEnding);
    sigprocmask(SIG_UNBLOCK, &state.held, nullptr);
}

void DisarmSignalGuard() {
    if (!state.armed) return;
    state.armed = false;
    PutBack();
    for (int sig : kEndingSignals)
        sigaction(sig, &previous[sig], nullptr);
    // Held until now, a real-time signal ends the program as it would have, the terminal back.
    if (state.holding) {
        state.holding = false;
        sigprocmask(SIG_UNBLOCK, &state.held, nullptr);
    } else {
        ForEachRealTimeSignal([](int sig) { sigaction(sig, &previous[sig], nullptr); });
    }
    for (int sig : kProgramSignals)
        sigaction(sig, &previous[sig], nullptr);
    if (state.wake >= 0) close(state.wake);
    state.wake = -1;
}

// The terminal's modes first, then as much of the way back from the program's screen as the
// terminal takes at once.
void PutBack() {
    if (state.raw) tcsetattr(state.fd, TCSANOW, &state.saved);
    state.raw = 0;
    std::string_view leave = kLeave;
    if (state.entered) WriteWhatFits(state.fd, leave);
    state.entered = 0;
    SetNonBlocking(false);
}

bool ScreenEntered() {
    return state.entered != 0;
}

void SetScreenEntered(bool entered) {
    state.entered = entered ? 1 : 0;
}

Signalled TakeSignalled() {
    Signalled taken{state.break_pending != 0, state.resized != 0, state.resumed != 0};
    if (taken.ctrl_break) state.break_pending = 0;
    if (taken.resized) state.resized = 0;
    if (taken.resumed) state.resumed = 0;
    return taken;
}

bool SignalWaiting() {
    return state.break_pending || state.resized || state.resumed;
}

int WakeDescriptor() {
    return state.wake;
}

void DrainWake() {
    std::uint64_t count;
    if (state.wake >= 0) (void)!read(state.wake, &count, sizeof count);
}

bool WriteWhatFits(int fd, std::string_view& data) {
    while (!data.empty()) {
        const ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// What must be undone first (the temporary file of a copy, the terminal), then the signal's own
// end, whatever its disposition was.
void EndBySignal(int sig) {
    host::RemoveLinkedTempFile();
    PutBack();
    signal(sig, SIG_DFL);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, sig);
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    raise(sig);
    _exit(128 + sig);
}

}  // namespace vellmora::platform::terminal
