// A signal that ends the program in the middle of a save, at every host call of it, the rename
// included: the file is its old bytes when the signal came before the rename and the new ones
// after it, never anything between. A named temporary file that a kill leaves (a drive without
// unnamed files) is gone after the next save in the folder; on a terminal, the name an unnamed
// file gets just before its rename is taken back by the handler.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "memo/files.h"
#include "memo/record.h"
#include "platform/file_faults.h"
#include "platform/host_features.h"
#include "platform/terminal/bring_up.h"
#include "platform/terminal/terminal.h"
#include "tests/reliability/fault_table.h"
#include "tests/support/host_features.h"
#include "tests/support/temp_drive.h"

namespace vellmora::memo {
namespace {

using platform::faults::Call;
using platform::faults::Fault;
using platform::faults::Plan;
using ::vellmora::testing::Describe;
using ::vellmora::testing::MakesUnnamedFiles;
using ::vellmora::testing::OnePastTheLast;

const std::string kOld = "OLD\r\n\x1A";
const std::string kNew = "NEW TEXT\r\n\x1A";

MemoFileStatus Save(const std::string& text) {
    std::vector<std::uint8_t> buffer(text.begin(), text.end());
    MemoRecord m;
    InitMemoText(m, static_cast<std::uint16_t>(buffer.size()), buffer.data());
    return SaveMemoFile(m, "GAMES.BAT");
}

void SaveEndedBy(const Fault& fault) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    const Plan plan({fault});
    Save(kNew);
    _exit(plan.AllFired() ? 1 : 2);  // the signal let the save go on
}

// The save in a child that the signal meets at the fault's call, with the signal's default action
// (as where the program runs without a terminal).
int SaveMetBy(const Fault& fault) {
    const pid_t child = fork();
    if (child == 0) {
        std::signal(fault.signal, SIG_DFL);
        SaveEndedBy(fault);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// The same with the program's terminal taken over, its handlers in place, on a pseudo-terminal
// that is the child's own controlling terminal.
int SaveOnATerminalMetBy(const Fault& fault) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        const int tty = open(ptsname(master), O_RDWR);
        if (tty < 0 || dup2(tty, STDIN_FILENO) < 0 || dup2(tty, STDOUT_FILENO) < 0) _exit(3);
        const std::unique_ptr<platform::terminal::Terminal> terminal =
            platform::terminal::Terminal::Open();
        if (!terminal) _exit(3);
        platform::terminal::BringUp(*terminal, platform::terminal::ConfigFor(*terminal));
        SaveEndedBy(fault);
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(master);
    return status;
}

struct Step {
    Fault at;
    bool replaced;  // the new file is in place when the signal comes
    bool leaves_temp;
};

TEST(SaveSignals, AtEveryCallTheFileIsOldOrNewAndNothingStaysForLong) {
    const struct {
        bool unnamed;
        std::vector<Step> steps;
    } modes[] = {
        {false,
         {
             {{.call = Call::Create, .nth = 1}, false, false},  // the folder
             {{.call = Call::Create, .nth = 2}, false, false},  // the temporary file
             {{.call = Call::Write, .nth = 1}, false, true},
             {{.call = Call::Flush, .nth = 1}, false, true},
             {{.call = Call::Close, .nth = 1}, false, true},
             {{.call = Call::Rename, .nth = 1}, false, true},
             {{.call = Call::Flush, .nth = 2}, true, false},  // the folder, after the rename
         }},
        {true,
         {
             {{.call = Call::Create, .nth = 1}, false, false},
             {{.call = Call::Create, .nth = 2}, false, false},
             {{.call = Call::Write, .nth = 1}, false, false},
             {{.call = Call::Flush, .nth = 1}, false, false},
             {{.call = Call::Rename, .nth = 1}, false, false},  // the name it gets first
             {{.call = Call::Close, .nth = 1}, false, true},
             {{.call = Call::Rename, .nth = 2}, false, true},
             {{.call = Call::Flush, .nth = 2}, true, false},
         }},
    };
    const int signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGABRT, SIGKILL, SIGUSR1};
    const ::vellmora::testing::HostFeaturesSaved features;
    const std::filesystem::path drives = std::filesystem::temp_directory_path();
    for (const auto& mode : modes) {
        if (mode.unnamed && !MakesUnnamedFiles(drives)) continue;
        platform::host::HostFeatures().unnamed_temp = mode.unnamed;
        std::vector<Fault> faults;
        for (const Step& step : mode.steps) {
            faults.push_back(step.at);
            for (const int sig : signals) {
                Fault fault = step.at;
                fault.signal = sig;
                const std::string what = Describe(fault) + (mode.unnamed ? ", unnamed" : ", named");
                ::vellmora::testing::TempDrive drive;
                drive.Write("GAMES.BAT", kOld);
                const int status = SaveMetBy(fault);
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig)
                    << what << ": status " << status;
                EXPECT_EQ(drive.Read("GAMES.BAT"), step.replaced ? kNew : kOld) << what;
                if (step.leaves_temp) {
                    EXPECT_THAT(drive.Listing(),
                                ::testing::MatchesRegex("GAMES.BAT VM[0-9A-Z]{6}\\.TMP"))
                        << what;
                } else {
                    EXPECT_EQ(drive.Listing(), "GAMES.BAT") << what;
                }
                EXPECT_EQ(Save(kOld + "AGAIN"), MemoFileStatus::Ok) << what;
                EXPECT_EQ(drive.Listing(), "GAMES.BAT") << what;
            }
        }
        for (const Fault& past : OnePastTheLast(faults)) {
            ::vellmora::testing::TempDrive drive;
            const Plan plan({past});
            EXPECT_EQ(Save(kNew), MemoFileStatus::Ok);
            EXPECT_FALSE(plan.AllFired()) << "the steps leave out " << Describe(past);
        }
    }
}

TEST(SaveSignals, OnATerminalAFileNamedForItsRenameIsTakenBackByTheHandler) {
    const std::filesystem::path drives = std::filesystem::temp_directory_path();
    if (!MakesUnnamedFiles(drives)) GTEST_SKIP() << drives << " makes no unnamed files";
    const Fault named_until_renamed[] = {
        {.call = Call::Close, .nth = 1},   // the name it got before its close
        {.call = Call::Rename, .nth = 2},  // ... and before the rename
    };
    const int signals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGUSR1};
    for (const Fault& step : named_until_renamed) {
        for (const int sig : signals) {
            Fault fault = step;
            fault.signal = sig;
            const std::string what = Describe(fault);
            ::vellmora::testing::TempDrive drive;
            drive.Write("GAMES.BAT", kOld);
            const int status = SaveOnATerminalMetBy(fault);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig)
                << what << ": status " << status;
            EXPECT_EQ(drive.Read("GAMES.BAT"), kOld) << what;
            EXPECT_EQ(drive.Listing(), "GAMES.BAT") << what;
        }
    }
}

}  // namespace
}  // namespace vellmora::memo
