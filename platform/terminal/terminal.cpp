#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "platform/mouse.h"
#include "platform/screen.h"
#include "platform/temp_file.h"
#include "platform/terminal/too_small.h"

namespace vellmora::platform::terminal {
namespace {

// Alternate screen, autowrap off (a cell in the last column must not scroll), bracketed paste where
// the terminal has it, cursor hidden until a frame places it.
constexpr std::string_view kEnter = "\x1b[?1049h\x1b[?7l\x1b[?2004h\x1b[?25l";
constexpr std::string_view kEnterWithoutPaste = "\x1b[?1049h\x1b[?7l\x1b[?25l";
// The sequences that set each of Terminal::MouseReports, with SGR reports: nothing, button-event
// tracking (presses, releases and the drags between), any-event tracking (every move as well).
// Terminals keep one tracking mode, which a reset of either turns off.
constexpr std::string_view kMouseReports[] = {
    "\x1b[?1006l\x1b[?1003l\x1b[?1002l",
    "\x1b[?1003l\x1b[?1002h\x1b[?1006h",
    "\x1b[?1003h\x1b[?1006h",
};
// Everything the program changed, in reverse: mouse off, colours, cursor shape and visibility,
// paste and autowrap, then the terminal's own screen back.
constexpr std::string_view kLeave =
    "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[0m\x1b[0 q\x1b[?25h\x1b[?2004l\x1b[?7h"
    "\x1b[?1049l";

// A terminal can lose a release (or send garbage that looks like a press); a held button that has
// sent no report for this long counts as let go, so that it never holds the program up.
constexpr int kReleaseWaitMs = 1000;

// Every signal whose default action ends the process, other than SIGINT (Ctrl-Break), and the
// real-time ones after them. SIGKILL cannot be caught: after it, `reset` repairs the terminal.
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

template <typename Action>
void ForEachEndingSignal(Action action) {
    for (int sig : kEndingSignals)
        action(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        action(sig);
}

// What the signal handlers need, kept where they can reach it without the object.
struct SignalState {
    int fd = -1;
    int fd_flags = -1;  // the descriptor's status flags as TakeOver found them
    termios saved{};
    volatile sig_atomic_t raw = 0;      // the terminal is in raw mode
    volatile sig_atomic_t entered = 0;  // the program's screen is up
    volatile sig_atomic_t break_pending = 0;
    volatile sig_atomic_t resized = 0;
    volatile sig_atomic_t resumed = 0;
    int wake[2] = {-1, -1};  // the handlers wake a waiting Idle through this pipe
    std::string_view enter = kEnter;
};

SignalState state;
struct sigaction previous[NSIG];
bool instance = false;

// The descriptor is non-blocking while the program runs, so that no write can hold the program
// when the terminal reads nothing (a stalled connection, a stopped emulator, XOFF); it goes back
// as it was with the terminal's modes, for the shell may share it.
void SetNonBlocking(bool on) {
    if (state.fd_flags >= 0)
        fcntl(state.fd, F_SETFL, on ? state.fd_flags | O_NONBLOCK : state.fd_flags);
}

// Writes what the terminal takes now and drops it from data; true when that was all of it.
// Async-signal-safe.
bool WriteWhatFits(int fd, std::string_view& data) {
    while (!data.empty()) {
        const ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void DrainWake() {
    char buffer[64];
    while (state.wake[0] >= 0 && read(state.wake[0], buffer, sizeof buffer) > 0) {
    }
}

// What a handler left for the program, which a slow terminal must not keep waiting.
bool SignalWaiting() {
    return state.break_pending || state.resized || state.resumed;
}

// Writes data whole, waiting while the terminal is slow to take it; gives up (false) when a signal
// asks for the program, or the terminal is gone.
bool WriteGivingWay(int fd, std::string_view data) {
    while (!WriteWhatFits(fd, data)) {
        if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
        if (SignalWaiting()) return false;
        pollfd fds[2] = {{fd, POLLOUT, 0}, {state.wake[0], POLLIN, 0}};
        if (poll(fds, 2, -1) > 0 && (fds[1].revents & POLLIN)) DrainWake();
    }
    return true;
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

// Async-signal-safe, and never waits, so that a terminal that reads nothing cannot hold up the
// end: the terminal's modes first, then as much of the way back from the program's screen as the
// terminal takes at once.
void PutBack() {
    if (state.raw) tcsetattr(state.fd, TCSANOW, &state.saved);
    state.raw = 0;
    std::string_view leave = kLeave;
    if (state.entered) WriteWhatFits(state.fd, leave);
    state.entered = 0;
    SetNonBlocking(false);
}

void Wake() {
    const int saved_errno = errno;
    const char byte = 0;
    if (state.wake[1] >= 0) (void)!write(state.wake[1], &byte, 1);
    errno = saved_errno;
}

// Every end by a signal comes here: what must be undone first, then the signal's own end, whatever
// its disposition was. Async-signal-safe.
[[noreturn]] void EndBySignal(int sig) {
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

void Install(int sig, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(sig, &action, &previous[sig]);
}

// A signal that the program was started with ignored (nohup, a file-size limit taken as a full
// disk) ends nothing, so it stays ignored.
void InstallEnding(int sig) {
    struct sigaction current {};
    if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
        previous[sig] = current;
        return;
    }
    Install(sig, EndBySignal, SA_RESETHAND | SA_NODEFER);
}

int MillisecondsSince(std::chrono::steady_clock::time_point then) {
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - then);
    return static_cast<int>(std::min<std::chrono::milliseconds::rep>(waited.count(), 1'000'000));
}

}  // namespace

std::unique_ptr<Terminal> Terminal::Open() {
    if (instance || !isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return nullptr;
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return nullptr;
    instance = true;
    return std::unique_ptr<Terminal>(new Terminal(fd, ProfileFromEnvironment()));
}

Terminal::~Terminal() {
    Restore();
    close(fd_);
    instance = false;
}

TerminalSize Terminal::Size() const {
    winsize ws{};
    if (ioctl(fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return {80, 25};
    return {ws.ws_col, ws.ws_row};
}

void Terminal::TakeOver() {
    if (started_) return;
    started_ = true;
    renderer_ = Renderer(features_);
    size_ = Size();
    state.fd = fd_;
    state.enter = features_.bracketed_paste ? kEnter : kEnterWithoutPaste;
    state.break_pending = 0;
    state.resized = 0;
    state.resumed = 0;
    if (pipe2(state.wake, O_CLOEXEC | O_NONBLOCK) != 0) state.wake[0] = state.wake[1] = -1;
    state.fd_flags = fcntl(fd_, F_GETFL);
    SetNonBlocking(true);
    if (tcgetattr(fd_, &state.saved) == 0) {
        const termios raw_mode = RawMode(state.saved);
        if (tcsetattr(fd_, TCSANOW, &raw_mode) == 0) state.raw = 1;
    }
    ForEachEndingSignal(InstallEnding);
    Install(SIGINT, OnInterrupt, SA_RESTART);
    Install(SIGWINCH, OnResize, SA_RESTART);
    Install(SIGTSTP, OnStop, SA_RESTART);
    last_byte_ = Clock::now();
}

void Terminal::Restore() {
    if (!started_) return;
    started_ = false;
    // The way back waits for a slow terminal, as a frame does; PutBack then writes what is left of
    // it only when that was given up.
    if (state.entered && WriteGivingWay(fd_, kLeave)) state.entered = 0;
    PutBack();
    ForEachEndingSignal([](int sig) { sigaction(sig, &previous[sig], nullptr); });
    for (int sig : {SIGINT, SIGWINCH, SIGTSTP})
        sigaction(sig, &previous[sig], nullptr);
    for (int& end : state.wake) {
        if (end >= 0) close(end);
        end = -1;
    }
    mouse_reports_ = MouseReports::Off;
}

void Terminal::Idle() {
    HandleSignals();
    Present();
    // While the screen does not fit, the machine waits: what is typed meanwhile is kept for it.
    while (!Fits()) {
        Read(WaitLimit());
        HandleSignals();
        Present();
    }
    if (backlog_.Deliver(Backlog::Releases::Deliver)) return;
    Read(WaitLimit());
    HandleSignals();
    if (backlog_.Deliver(Backlog::Releases::Deliver)) return;
    if (MouseAwaitsRelease() && MillisecondsSince(last_mouse_report_) >= kReleaseWaitMs)
        MouseQuiet();
}

void Terminal::Poll() {
    HandleSignals();
    Read(0);
    if (Fits()) backlog_.Deliver(Backlog::Releases::Hold);
}

bool Terminal::Fits() const {
    return size_.cols >= ScreenCols() && size_.rows >= ScreenRows();
}

// Idle waits for input for ever, unless an escape sequence waits for its rest or a held button for
// its release.
int Terminal::WaitLimit() const {
    int limit = -1;
    auto until = [&](int delay_ms, Clock::time_point since) {
        const int left = std::max(0, delay_ms - MillisecondsSince(since));
        limit = limit < 0 ? left : std::min(limit, left);
    };
    if (decoder_.Pending()) until(decoder_.esc_delay_ms(), last_byte_);
    if (MouseAwaitsRelease()) until(kReleaseWaitMs, last_mouse_report_);
    return limit;
}

void Terminal::HandleSignals() {
    if (state.break_pending) {
        state.break_pending = 0;
        backlog_.Break();
    }
    if (state.resized || state.resumed) {
        if (state.resumed) mouse_reports_ = MouseReports::Off;
        state.resized = 0;
        state.resumed = 0;
        size_ = Size();
        renderer_.Invalidate();
    }
}

void Terminal::Present() {
    if (!started_) return;
    const bool fits = Fits();
    if (fits)
        TakeScreen();
    else
        screen_ = TooSmallFrame(size_.cols, size_.rows, ScreenCols(), ScreenRows());

    frame_.clear();
    if (!state.entered) {
        frame_ += state.enter;
        state.entered = 1;
        renderer_.Invalidate();
    }
    // Mouse reports are asked for only while the program listens to the mouse, so that the
    // terminal's own selection works everywhere else; every move is reported while the pointer is
    // shown, so that it follows the mouse. A screen that does not fit takes no clicks.
    const MouseReports wanted = !fits || !MousePresent()  ? MouseReports::Off
                                : MouseVisible()          ? MouseReports::Motion
                                : MouseHandlerInstalled() ? MouseReports::Buttons
                                                          : MouseReports::Off;
    if (wanted != mouse_reports_) {
        frame_ += kMouseReports[static_cast<std::size_t>(wanted)];
        mouse_reports_ = wanted;
    }
    frame_ += renderer_.Render(screen_, size_.cols, size_.rows);
    last_frame_bytes_ = frame_.size();
    // A frame given up leaves the terminal showing part of it: the next one is drawn whole.
    if (!WriteGivingWay(fd_, frame_)) renderer_.Invalidate();
}

// The video buffer as the user sees it (pointer included), and the cursor.
void Terminal::TakeScreen() {
    Frame& frame = screen_;
    frame.cols = ScreenCols();
    frame.rows = ScreenRows();
    frame.cells.resize(std::size_t{frame.cols} * frame.rows);
    for (std::uint16_t row = 1; row <= frame.rows; ++row) {
        for (std::uint16_t col = 1; col <= frame.cols; ++col) {
            frame.cells[std::size_t{row - 1u} * frame.cols + (col - 1u)] =
                DisplayedCell(static_cast<std::uint8_t>(col), static_cast<std::uint8_t>(row));
        }
    }
    frame.cursor_col = WhereXAbs();
    frame.cursor_row = WhereYAbs();
    frame.shape = GetCursorShape();
}

// Reads while the backlog has room; the rest waits in the terminal's buffer until it has.
void Terminal::Read(int timeout_ms) {
    // A full backlog has thousands of keys to hand over before it reads again, and without a wait
    // there is nothing to poll for: the handlers' flags are seen without the pipe.
    if (backlog_.Full() && timeout_ms == 0) return;
    pollfd fds[2] = {{backlog_.Full() ? -1 : fd_, POLLIN, 0}, {state.wake[0], POLLIN, 0}};
    if (poll(fds, 2, timeout_ms) < 0) return;  // a signal: its flag is handled by the caller
    if (fds[1].revents & POLLIN) DrainWake();
    std::vector<InputEvent> events;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        char buffer[4096];
        while (!backlog_.Full()) {
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
            // The terminal is gone (hung up, closed): no key can come again, so the program ends
            // as a hang-up ends it, also when SIGHUP was ignored (nohup) or blocked.
            if (n <= 0) EndBySignal(SIGHUP);
            decoder_.Add(std::string_view(buffer, static_cast<std::size_t>(n)), events);
            last_byte_ = Clock::now();
            Take(events);
        }
    }
    if (decoder_.Pending()) decoder_.Timeout(MillisecondsSince(last_byte_), events);
    Take(events);
}

void Terminal::Take(std::vector<InputEvent>& events) {
    if (std::any_of(events.begin(), events.end(),
                    [](const InputEvent& e) { return e.kind == InputEvent::Kind::Mouse; })) {
        last_mouse_report_ = Clock::now();
    }
    backlog_.Add(events);
    events.clear();
}

}  // namespace vellmora::platform::terminal
