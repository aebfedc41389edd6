#include "platform/terminal/signal_guard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace vellmora::platform::terminal {
namespace {

// How the run goes on after the signal: its first frame out, input looked for a while later (a
// run with no screen), or the guard disarmed.
enum class After { FirstFrame, InputLaterPolled, Disarmed };

struct Ending {
    int status = 0;
    termios modes{};  // the terminal's modes once the child is gone
};

// A child arms the guard on a pseudo-terminal, sends itself a real-time signal before its first
// frame, then goes on as after says.
Ending RealTimeSignalBefore(After after) {
    Ending ending;
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return ending;
    const int tty = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    const int sig = SIGRTMIN + 2;
    const pid_t child = fork();
    if (child == 0) {
        ArmSignalGuard(tty, "");
        raise(sig);
        sigset_t pending;
        sigpending(&pending);
        if (!sigismember(&pending, sig)) _exit(3);  // taken before its handler was there
        switch (after) {
            case After::FirstFrame:
                GuardRealTimeSignals(GuardMoment::FirstFrameOut);
                break;
            case After::InputLaterPolled:
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                GuardRealTimeSignals(GuardMoment::InputPolled);
                break;
            case After::Disarmed:
                DisarmSignalGuard();
                break;
        }
        _exit(0);  // the signal was lost
    }
    waitpid(child, &ending.status, 0);
    tcgetattr(tty, &ending.modes);
    close(tty);
    close(master);
    return ending;
}

TEST(SignalGuard, ARealTimeSignalBeforeTheFirstFrameWaitsAndThenEndsTheProgramAsItWould) {
    for (const After after : {After::FirstFrame, After::InputLaterPolled, After::Disarmed}) {
        const Ending ending = RealTimeSignalBefore(after);
        SCOPED_TRACE(static_cast<int>(after));
        ASSERT_TRUE(WIFSIGNALED(ending.status)) << "exit status " << WEXITSTATUS(ending.status);
        EXPECT_EQ(WTERMSIG(ending.status), SIGRTMIN + 2);
        // Raw mode had turned these off: the terminal was put back on the way out.
        EXPECT_TRUE(ending.modes.c_lflag & ICANON);
        EXPECT_TRUE(ending.modes.c_lflag & ECHO);
    }
}

}  // namespace
}  // namespace vellmora::platform::terminal
