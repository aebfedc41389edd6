#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "platform/mouse.h"
#include "platform/screen.h"
#include "platform/terminal/signal_guard.h"
#include "platform/terminal/too_small.h"

namespace vellmora::platform::terminal {
namespace {

// Alternate screen, autowrap off (a cell in the last column must not scroll), bracketed paste where
// the terminal has it, cursor hidden until a frame places it.
constexpr std::string_view kEnter = "\x1b[?1049h\x1b[?7l\x1b[?2004h\x1b[?25l";
constexpr std::string_view kEnterWithoutPaste = "\x1b[?1049h\x1b[?7l\x1b[?25l";
std::string_view Enter(const TerminalAbilities& abilities) {
    return abilities.bracketed_paste ? kEnter : kEnterWithoutPaste;
}
// The sequences that set each of Terminal::MouseReports, with SGR reports: nothing, button-event
// tracking (presses, releases and the drags between), any-event tracking (every move as well).
// Terminals keep one tracking mode, which a reset of either turns off.
constexpr std::string_view kMouseReports[] = {
    "\x1b[?1006l\x1b[?1003l\x1b[?1002l",
    "\x1b[?1003l\x1b[?1002h\x1b[?1006h",
    "\x1b[?1003h\x1b[?1006h",
};

// A terminal can lose a release (or send garbage that looks like a press); a held button that has
// sent no report for this long counts as let go, so that it never holds the program up.
constexpr int kReleaseWaitMs = 1000;

bool instance = false;

// Writes data whole, waiting while the terminal is slow to take it; gives up (false) when a signal
// asks for the program, or the terminal is gone.
bool WriteGivingWay(int fd, std::string_view data) {
    while (!WriteWhatFits(fd, data)) {
        if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
        if (SignalWaiting()) return false;
        pollfd fds[2] = {{fd, POLLOUT, 0}, {WakeDescriptor(), POLLIN, 0}};
        if (poll(fds, 2, -1) > 0 && (fds[1].revents & POLLIN)) DrainWake();
    }
    return true;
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
    std::unique_ptr<Terminal> terminal(new Terminal(fd, ProfileFromEnvironment()));
    terminal->size_ = terminal->AskSize();
    return terminal;
}

Terminal::~Terminal() {
    Restore();
    close(fd_);
    instance = false;
}

TerminalSize Terminal::AskSize() const {
    winsize ws{};
    if (ioctl(fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return {80, 25};
    return {ws.ws_col, ws.ws_row};
}

void Terminal::TakeOver() {
    if (started_) return;
    started_ = true;
    renderer_ = Renderer(abilities_);
    ArmSignalGuard(fd_, Enter(abilities_));
    last_byte_ = Clock::now();
}

void Terminal::Restore() {
    if (!started_) return;
    started_ = false;
    // The way back waits for a slow terminal, as a frame does; PutBack then writes what is left of
    // it only when that was given up.
    if (ScreenEntered() && WriteGivingWay(fd_, kLeave)) SetScreenEntered(false);
    DisarmSignalGuard();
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
    GuardRealTimeSignals(GuardMoment::InputPolled);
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
    const Signalled signalled = TakeSignalled();
    if (signalled.ctrl_break) backlog_.Break();
    if (signalled.resized || signalled.resumed) {
        if (signalled.resumed) mouse_reports_ = MouseReports::Off;
        size_ = AskSize();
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
    if (!ScreenEntered()) {
        frame_ += Enter(abilities_);
        SetScreenEntered(true);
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
    const std::string_view bytes = renderer_.Render(screen_, size_.cols, size_.rows, frame_);
    last_frame_bytes_ = bytes.size();
    // A frame given up leaves the terminal showing part of it: the next one is drawn whole.
    if (!WriteGivingWay(fd_, bytes)) renderer_.Invalidate();
    GuardRealTimeSignals(GuardMoment::FirstFrameOut);
}

// The video buffer as the user sees it (pointer included), and the cursor.
void Terminal::TakeScreen() {
    Frame& frame = screen_;
    frame.cols = ScreenCols();
    frame.rows = ScreenRows();
    const std::size_t count = std::size_t{frame.cols} * frame.rows;
    const std::span<const Cell> video = VideoCells();
    // Cells have default values, which keeps the vector's own copy from a memmove where it
    // allocates: it is sized first and copied into.
    frame.cells.resize(count);
    std::copy_n(video.begin(), std::min(count, video.size()), frame.cells.begin());
    if (MouseVisible() && MouseX() >= 1 && MouseX() <= frame.cols && MouseY() >= 1 &&
        MouseY() <= frame.rows) {
        frame.cells[std::size_t{MouseY() - 1u} * frame.cols + (MouseX() - 1u)] =
            DisplayedCell(MouseX(), MouseY());
    }
    frame.cursor_col = WhereXAbs();
    frame.cursor_row = WhereYAbs();
    frame.shape = GetCursorShape();
}

// Reads while the backlog has room; the rest waits in the terminal's buffer until it has.
void Terminal::Read(int timeout_ms) {
    // A full backlog has thousands of keys to hand over before it reads again, and without a wait
    // there is nothing to poll for: the handlers' flags are seen without the wake counter.
    if (backlog_.Full() && timeout_ms == 0) return;
    pollfd fds[2] = {{backlog_.Full() ? -1 : fd_, POLLIN, 0}, {WakeDescriptor(), POLLIN, 0}};
    if (poll(fds, 2, timeout_ms) < 0) return;  // a signal: its flag is handled by the caller
    if (fds[1].revents & POLLIN) DrainWake();
    std::vector<InputEvent> events;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        char buffer[4096];
        while (!backlog_.Full()) {
            // A Ctrl-Break from outside empties the keys typed before it: taken before each read,
            // it leaves those typed behind it, also when the poll woke for both at once.
            HandleSignals();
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
