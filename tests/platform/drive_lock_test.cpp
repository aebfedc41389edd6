// One writer of the drive at a time: the drive's lock is had at once when it is free, waited for a
// bounded time while another holds it, and let go by the kernel when its holder dies; its file
// goes with the lock, and a lock file that is no regular file is refused.

#include "platform/drive_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/temp_drive.h"

namespace vellmora::platform {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;
using ::vellmora::testing::ReadFile;
using ::vellmora::testing::TempDrive;

constexpr milliseconds kShort{200};

int Elapsed(Clock::time_point since) {
    return static_cast<int>(std::chrono::duration_cast<milliseconds>(Clock::now() - since).count());
}

TEST(DriveLock, IsHadAtOnceWhenFreeAndItsFileGoesWithIt) {
    TempDrive drive;
    drive.Write("AUTOEXEC.BAT", "@ECHO OFF\r\n");
    int waits = 0;
    {
        DriveLock lock;
        EXPECT_EQ(lock.Take(kShort, [&] { ++waits; }), "");
        EXPECT_TRUE(drive.Exists(kDriveLockName));
    }
    EXPECT_EQ(waits, 0);
    EXPECT_EQ(drive.Listing(), "AUTOEXEC.BAT");

    // A run killed while it held the drive left its file: the next takes it over and removes it.
    drive.Write(kDriveLockName, "");
    {
        DriveLock lock;
        EXPECT_EQ(lock.Take(kShort, [&] { ++waits; }), "");
    }
    EXPECT_EQ(waits, 0);
    EXPECT_EQ(drive.Listing(), "AUTOEXEC.BAT");
}

TEST(DriveLock, ASecondHolderWaitsABoundedTimeThenSaysWhy) {
    TempDrive drive;
    DriveLock first;
    ASSERT_EQ(first.Take(kShort, [] {}), "");

    int waits = 0;
    const Clock::time_point start = Clock::now();
    DriveLock second;
    EXPECT_EQ(second.Take(kShort, [&] { ++waits; }),
              "another vellmora is writing to this drive and was not done within 200 ms");
    EXPECT_GE(Elapsed(start), 200);
    EXPECT_LT(Elapsed(start), 2000);
    EXPECT_EQ(waits, 1);                        // the message is given once, when the wait begins
    EXPECT_TRUE(drive.Exists(kDriveLockName));  // still the first one's
}

TEST(DriveLock, AWaitEndsAsSoonAsTheHolderIsDone) {
    TempDrive drive;
    auto first = std::make_unique<DriveLock>();
    ASSERT_EQ(first->Take(kShort, [] {}), "");
    // Timed from before the holder's sleep begins, so that a late start of this thread cannot
    // make the wait look shorter than the holder held on.
    const Clock::time_point start = Clock::now();
    std::thread holder([&] {
        std::this_thread::sleep_for(milliseconds(300));
        first.reset();
    });
    int waits = 0;
    DriveLock second;
    EXPECT_EQ(second.Take(std::chrono::seconds(10), [&] { ++waits; }), "");
    holder.join();
    EXPECT_GE(Elapsed(start), 300);
    EXPECT_LT(Elapsed(start), 3000);
    EXPECT_EQ(waits, 1);
    EXPECT_TRUE(drive.Exists(kDriveLockName));  // now the second one's, under the same name
}

TEST(DriveLock, TheKernelLetsGoWhenTheHolderDies) {
    TempDrive drive;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DriveLock lock;
        const char taken = lock.Take(kShort, [] {}).empty() ? 'y' : 'n';
        (void)!write(ready[1], &taken, 1);
        pause();
        _exit(0);
    }
    char taken = 0;
    ASSERT_EQ(read(ready[0], &taken, 1), 1);
    ASSERT_EQ(taken, 'y');
    DriveLock while_alive;
    EXPECT_NE(while_alive.Take(milliseconds(50), [] {}), "");
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);

    const Clock::time_point start = Clock::now();
    DriveLock after;
    EXPECT_EQ(after.Take(kShort, [] {}), "");
    EXPECT_LT(Elapsed(start), 100);
}

TEST(DriveLock, ALockFileThatIsNoRegularFileIsRefusedAtOnce) {
    TempDrive drive;
    drive.Write("TARGET.TXT", "kept");
    const fs::path lock_file = drive.Path(kDriveLockName);
    struct Case {
        const char* name;
        std::string failure;
    } cases[] = {
        {"a link", "cannot lock the drive: " + lock_file.string() + " is a link"},
        {"a dangling link", "cannot lock the drive: " + lock_file.string() + " is a link"},
        {"a FIFO", "cannot lock the drive: " + lock_file.string() + " is no regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(lock_file);
        const std::string name = c.name;
        if (name == "a link") fs::create_symlink(drive.Path("TARGET.TXT"), lock_file);
        if (name == "a dangling link") fs::create_symlink(drive.Path("NOWHERE"), lock_file);
        if (name == "a FIFO") {
            ASSERT_EQ(mkfifo(lock_file.c_str(), 0600), 0);
        }
        const Clock::time_point start = Clock::now();
        DriveLock lock;
        EXPECT_EQ(lock.Take(kShort, [] {}), c.failure);
        EXPECT_LT(Elapsed(start), 100);
    }
    EXPECT_EQ(ReadFile(drive.Path("TARGET.TXT")), "kept");
    EXPECT_FALSE(drive.Exists("NOWHERE"));
    EXPECT_TRUE(fs::is_fifo(lock_file));  // refused, not removed
}

}  // namespace
}  // namespace vellmora::platform
