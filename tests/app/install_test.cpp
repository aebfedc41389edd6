// Installing a configuration's pair as the root start-up files.

#include "app/install.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <regex>
#include <string>

#include "app/state.h"
#include "platform/file_faults.h"
#include "platform/headless/headless.h"
#include "platform/runtime.h"
#include "tests/app/drive_held.h"
#include "tests/app/run_program.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/startup_pair.h"
#include "tests/support/temp_drive.h"

namespace vellmora::app {
namespace {

using namespace std::string_literals;
using platform::Outcome;
using testing::kOldAutoexec;
using testing::kOldConfig;
using testing::RunProgram;
using testing::TempDrive;

// Installs a named pair from a temporary drive over its root start-up files and judges the result
// by what the drive then holds: bytes, modification times and the folder listing. Each test starts
// from the constructor's old pair, adds its own source files and then drives the code at one of
// two levels. Direct calls show what is copied and the found flag in the global State; RunProgram
// plays a run to its outcome, so exit codes and the text on the headless machine's screen can be
// checked too. Comparing the whole listing also catches any temporary file left behind.
class Install : public ::testing::Test {
  protected:
    Install() {
        drive.Write("AUTOEXEC.BAT", kOldAutoexec);
        drive.Write("CONFIG.SYS", kOldConfig);
    }
    TempDrive drive;
    platform::headless::Machine machine;
};

TEST_F(Install, BothFilesReplaceBothRootFiles) {
    drive.Write("GAMES.BAT", "@ECHO OFF\r\nLH MOUSE\r\n");
    drive.Write("GAMES.SYS", "DEVICE=C:\\DOS\\HIMEM.SYS\r\n");
    InstallConfiguration("GAMES");
    EXPECT_TRUE(State.ConfigFilesFound);
    EXPECT_EQ(drive.Read("AUTOEXEC.BAT"), "@ECHO OFF\r\nLH MOUSE\r\n");
    EXPECT_EQ(drive.Read("CONFIG.SYS"), "DEVICE=C:\\DOS\\HIMEM.SYS\r\n");
}

TEST_F(Install, OnlyOneFileReplacesOnlyItsRootFile) {
    drive.Write("BATONLY.BAT", "ECHO BAT\r\n");
    drive.Write("SYSONLY.SYS", "FILES=40\r\n");

    // The two installs build on each other: the second must leave the \AUTOEXEC.BAT that the first
    // one put there, not the constructor's.
    InstallConfiguration("BATONLY");
    EXPECT_TRUE(State.ConfigFilesFound);
    EXPECT_EQ(drive.Read("AUTOEXEC.BAT"), "ECHO BAT\r\n");
    EXPECT_EQ(drive.Read("CONFIG.SYS"), kOldConfig);

    InstallConfiguration("SYSONLY");
    EXPECT_TRUE(State.ConfigFilesFound);
    EXPECT_EQ(drive.Read("AUTOEXEC.BAT"), "ECHO BAT\r\n");
    EXPECT_EQ(drive.Read("CONFIG.SYS"), "FILES=40\r\n");
}

TEST_F(Install, NeitherFileChangesNothing) {
    InstallConfiguration("NONE");
    EXPECT_FALSE(State.ConfigFilesFound);
    EXPECT_EQ(drive.Read("AUTOEXEC.BAT"), kOldAutoexec);
    EXPECT_EQ(drive.Read("CONFIG.SYS"), kOldConfig);
    EXPECT_EQ(drive.Listing(), "AUTOEXEC.BAT CONFIG.SYS");
}

struct CopyCase {
    const char* name;
    // A std::string, not a char pointer, because one case has a 00h in the middle; its literals
    // need the s suffix, or the text would end after "C".
    std::string source;
    std::string copy;
};

TEST_F(Install, CopiesTheBytesBeforeTheFirstCtrlZ) {
    // The literal with the mark inside is split after \x1A because a hex escape takes in every hex
    // digit that follows, and the E and C of ECHO are two.
    const CopyCase cases[] = {
        {"plain", "ECHO A\r\nECHO B\r\n", "ECHO A\r\nECHO B\r\n"},
        {"customary end mark", "ECHO A\r\n\x1A", "ECHO A\r\n"},
        {"mark inside",
         "ECHO A\r\n\x1A"
         "ECHO B\r\n",
         "ECHO A\r\n"},
        {"lone LF, CR, 00h and high bytes", "A\nB\rC\0D\x80\xB3\xFF\r\n"s,
         "A\nB\rC\0D\x80\xB3\xFF\r\n"s},
        {"empty", "", ""},
        {"only the mark", "\x1A", ""},
        {"larger than the channel buffer", std::string(25000, 'x') + "\r\n",
         std::string(25000, 'x') + "\r\n"},
    };
    // Every case copies over the result of the one before, so a shorter copy also proves that
    // nothing of the longer old file remains.
    for (const CopyCase& c : cases) {
        drive.Write("SOURCE.BAT", c.source);
        // Made anew for each case, so the digest and size cover this copy alone.
        platform::Sha256 written;
        CopyStartupFile("SOURCE.BAT", "\\AUTOEXEC.BAT", &written);
        EXPECT_EQ(drive.Read("AUTOEXEC.BAT"), c.copy) << c.name;
        // The journal's digest is of what went to the drive, the bytes up to the 1Ah.
        EXPECT_EQ(written.Hex(), platform::Sha256Hex(c.copy)) << c.name;
        // For "mark inside" the source has 17 bytes, but the size must be 8: the mark and the 8
        // bytes after it do not count.
        EXPECT_EQ(written.Size(), std::string(c.copy).size()) << c.name;
    }
    EXPECT_EQ(drive.Listing(), "AUTOEXEC.BAT CONFIG.SYS SOURCE.BAT");  // no temporary file left
}

// Also on a driver that drops a modification time set without the access time.
TEST_F(Install, TheCopyTakesOverTheSourcesDateAndTime) {
    // 1994-06-15 13:45:31 local time: DOS keeps two-second steps, so 13:45:30.
    const std::time_t when = testing::LocalTime(1994, 6, 15, 13, 45, 31);
    drive.Write("OLD.BAT", "ECHO 1994\r\n");
    // An empty source still counts as a file to install: \CONFIG.SYS becomes empty and takes the
    // source's date.
    drive.Write("OLD.SYS", "");
    drive.SetModified("OLD.BAT", when);
    drive.SetModified("OLD.SYS", when);

    for (const bool drops_lone_time : {false, true}) {
        SCOPED_TRACE(drops_lone_time ? "driver drops a lone modification time" : "kernel");
        platform::faults::Plan driver;
        driver.drops_lone_modification_time = drops_lone_time;
        InstallConfiguration("OLD");
        // A DOS time holds seconds halved: 31 becomes 15, which reads back as 30, one second
        // before the time set. An even second would come back unchanged.
        EXPECT_EQ(drive.Modified("AUTOEXEC.BAT"), when - 1);
        EXPECT_EQ(drive.Modified("CONFIG.SYS"), when - 1);
        EXPECT_EQ(drive.Read("CONFIG.SYS"), "");
    }
}

TEST_F(Install, ABaseNameWithAFolderReadsThereAndWritesToTheRoot) {
    drive.Write("CONFIGS/NET.BAT", "NET START\r\n");
    drive.Write("CONFIGS/NET.SYS", "LASTDRIVE=Z\r\n");
    InstallConfiguration("CONFIGS\\NET");
    EXPECT_EQ(drive.Read("AUTOEXEC.BAT"), "NET START\r\n");
    EXPECT_EQ(drive.Read("CONFIG.SYS"), "LASTDRIVE=Z\r\n");
    // The folder belongs to the source names only; no root file's name may turn up beside them.
    EXPECT_FALSE(drive.Exists("CONFIGS/AUTOEXEC.BAT"));
}

TEST_F(Install, FileExistsOnlyForAFileThatOpensForWriting) {
    drive.Write("PLAIN.BAT", "x");
    drive.Write("LOCKED.BAT", "x");
    drive.MakeReadOnly("LOCKED.BAT");
    drive.MakeFolder("FOLDER.BAT");
    EXPECT_TRUE(FileExists("PLAIN.BAT"));
    // DOS names ignore case, so the lower-case spelling must find the same file.
    EXPECT_TRUE(FileExists("plain.bat"));
    EXPECT_FALSE(FileExists(""));
    // The file is there, but the answer is no, since it cannot be opened for writing.
    EXPECT_FALSE(FileExists("LOCKED.BAT"));
    EXPECT_FALSE(FileExists("FOLDER.BAT"));
    EXPECT_FALSE(FileExists("MISSING.BAT"));
    // A missing folder must give a plain no, just as a missing file does, and not an error that
    // ends the run.
    EXPECT_FALSE(FileExists("NOFOLDER\\PLAIN.BAT"));
}

// The error exit keeps its number, but the pair stays whole: \AUTOEXEC.BAT is not left as GAMES'
// over the old \CONFIG.SYS.
TEST_F(Install, AReadOnlyConfigSysEndsTheRunWithError5AndLeavesTheOldPair) {
    drive.Write("GAMES.BAT", "ECHO GAMES\r\n");
    drive.Write("GAMES.SYS", "FILES=30\r\n");
    const std::time_t old_time = testing::LocalTime(1994, 5, 31, 6, 22, 0);
    // An old, known time shows whether \AUTOEXEC.BAT was touched, even if its bytes were put back.
    drive.SetModified("AUTOEXEC.BAT", old_time);
    drive.MakeReadOnly("CONFIG.SYS");

    const Outcome outcome = RunProgram("GAMES");
    EXPECT_EQ(outcome.kind, Outcome::Kind::Exit);
    EXPECT_EQ(outcome.exit_code, 5);
    // The message fills exactly 31 columns. The address is matched only by its form, four hex
    // digits on each side of the colon.
    EXPECT_TRUE(std::regex_match(machine.Chars(1, 6, 31),
                                 std::regex(R"(Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\.)")))
        << machine.Row(6);
    EXPECT_EQ(drive.Read("AUTOEXEC.BAT"), kOldAutoexec);
    EXPECT_EQ(drive.Modified("AUTOEXEC.BAT"), old_time);
    EXPECT_EQ(drive.Read("CONFIG.SYS"), kOldConfig);
    EXPECT_EQ(drive.Listing(), "AUTOEXEC.BAT CONFIG.SYS GAMES.BAT GAMES.SYS");
}

TEST_F(Install, AMissingSourceFolderIsNotFoundAtAll) {
    const Outcome outcome = RunProgram("NOWHERE\\GAMES");
    // Exit status 1 with the ordinary message, not a runtime error: the missing folder is treated
    // like a pair with neither file.
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(machine.Chars(1, 6, 30), "Configuration files not found.");
}

// A copy that fails part of the way (here: the file size limit stands in for a full disk) ends the
// run with a DOS error and leaves the old start-up file as it was, with no temporary file beside
// it.
TEST_F(Install, AFailedCopyLeavesTheOldDestinationWhole) {
    drive.Write("BIG.BAT", std::string(40000, 'x'));
    // The limit lives only inside the lambda, so it is lifted before the checks below. At 16384
    // bytes it stops the 40000-byte copy part of the way.
    const Outcome outcome = [] {
        const testing::FileSizeLimit full_disk(16384);
        return RunProgram("BIG");
    }();

    EXPECT_EQ(outcome.kind, Outcome::Kind::Exit);
    // Which DOS error comes out is left open; the test asks only for a nonzero status and a
    // three-digit runtime error.
    EXPECT_NE(outcome.exit_code, 0);
    EXPECT_TRUE(std::regex_search(machine.Row(6), std::regex(R"(^Runtime error \d{3} at )")))
        << machine.Row(6);
    EXPECT_EQ(drive.Read("AUTOEXEC.BAT"), kOldAutoexec);
    EXPECT_EQ(drive.Listing(), "AUTOEXEC.BAT BIG.BAT CONFIG.SYS");
}

// Another run holds the drive: the installation says so below the banner, waits, and installs once
// the drive is free.
TEST_F(Install, WaitsWhileAnotherRunHoldsTheDrive) {
    drive.Write("GAMES.BAT", "@ECHO GAMES\r\n");
    // Declared outside the lambda because WhileTheDriveIsHeld returns the time waited, not the
    // run's outcome.
    Outcome outcome;
    const auto waited =
        WhileTheDriveIsHeld(std::chrono::milliseconds(300), [&] { outcome = RunProgram("GAMES"); });
    // Only a lower bound: a slow machine may take longer, but a shorter time would mean the run
    // did not wait for the drive.
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_EQ(outcome.kind, Outcome::Kind::Restart);
    std::string waiting = "Waiting for another Vellmora to finish with this drive...";
    // Row gives the full 80 columns, so the 57 characters of the message are padded with 23 spaces
    // before the comparison.
    waiting.resize(80, ' ');
    EXPECT_EQ(machine.Row(6), waiting);
    EXPECT_EQ(drive.Read("AUTOEXEC.BAT"), "@ECHO GAMES\r\n");
    EXPECT_EQ(drive.Listing(), "AUTOEXEC.BAT CONFIG.SYS GAMES.BAT");
}

}  // namespace
}  // namespace vellmora::app
