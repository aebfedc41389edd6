#include "platform/terminal/signal_guard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace vellmora::platform::terminal {
namespace {

enum class After { FirstFrame, Disarmed };

struct Ending {
    int status = 0;
    termios modes{};  // the terminal's modes once the child is gone
};

// A child arms the guard on a pseudo-terminal, sends itself a real-time signal before its first
// frame, then either puts its first frame out or disarms the guard.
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
        if (after == After::FirstFrame)
            GuardRealTimeSignals();
        else
            DisarmSignalGuard();
        _exit(0);  // the signal was lost
    }
    waitpid(child, &ending.status, 0);
    tcgetattr(tty, &ending.modes);
    close(tty);
    close(master);
    return ending;
}

TEST(SignalGuard, ARealTimeSignalBeforeTheFirstFrameWaitsAndThenEndsTheProgramAsItWould) {
    for (const After after : {After::FirstFrame, After::Disarmed}) {
        const Ending ending = RealTimeSignalBefore(after);
        SCOPED_TRACE(after == After::FirstFrame ? "first frame out" : "guard disarmed");
        ASSERT_TRUE(WIFSIGNALED(ending.status)) << "exit status " << WEXITSTATUS(ending.status);
        EXPECT_EQ(WTERMSIG(ending.status), SIGRTMIN + 2);
        // Raw mode had turned these off: the terminal was put back on the way out.
        EXPECT_TRUE(ending.modes.c_lflag & ICANON);
        EXPECT_TRUE(ending.modes.c_lflag & ECHO);
    }
}

}  // namespace
}  // namespace vellmora::platform::terminal
