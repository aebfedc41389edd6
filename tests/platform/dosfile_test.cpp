#include "platform/dosfile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_features.h"
#include "platform/runtime.h"
#include "platform/text_file.h"
#include "tests/support/create_ways.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/host_features.h"
#include "tests/support/temp_drive.h"

namespace vellmora::platform {
namespace {

namespace fs = std::filesystem;
using ::vellmora::testing::CreateWay;
using ::vellmora::testing::FileSizeLimit;
using ::vellmora::testing::kCreateWays;
using ::vellmora::testing::LocalTime;
using ::vellmora::testing::OpenDescriptors;
using namespace std::string_literals;
using namespace std::string_view_literals;

class DosFileTest : public ::testing::Test {
  protected:
    // Only the root is made canonical, because the relative part may name a file that does not
    // exist, and fs::canonical throws on that. An empty part returns the root as it is, since root
    // / "" would end in a slash.
    std::string Host(std::string_view relative) const {
        const fs::path root = fs::canonical(drive.root());
        return (relative.empty() ? root : root / relative).string();
    }
    fs::perms Mode(std::string_view relative) const {
        return fs::status(drive.Path(relative)).permissions();
    }

    vellmora::testing::HostFeaturesSaved features_;
    // The tests count on this folder being both drive C: and the current folder: "AUTOEXEC.BAT"
    // and "C:\..." both lead into it. Listing gives the names in its root, sorted and separated by
    // blanks, without what is inside folders.
    vellmora::testing::TempDrive drive;
};

// One Read from the current position. The files read here are far shorter than 70000 bytes, so a
// short count is the normal result and sets the length; at the end of the file the result is
// empty.
std::string ReadAll(DosFile& file) {
    std::string bytes(70000, '\0');
    std::uint32_t done = 0;
    EXPECT_EQ(file.Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()), done), 0);
    bytes.resize(done);
    return bytes;
}

// --- Names
// ----------------------------------------------------------------------------------------

TEST_F(DosFileTest, NamesAreFoundWhateverTheirCase) {
    drive.Write("autoexec.bat", "");
    drive.Write("games/DOOM.BAT", "");
    drive.Write("Games2/Deep/Mixed.Txt", "");
    struct Case {
        // A view and not a char pointer, so that the row with a NUL passes all its 17 characters
        // to HostPath. As a plain literal it would be cut at the NUL before the call and would
        // test nothing.
        std::string_view dos_name;
        const char* host;
    } cases[] = {
        {"\\AUTOEXEC.BAT", "autoexec.bat"},
        {"C:\\GAMES\\doom.bat", "games/DOOM.BAT"},
        {"c:/Games/Doom.Bat", "games/DOOM.BAT"},
        {"AUTOEXEC.BAT", "autoexec.bat"},
        {"games2\\DEEP\\mixed.txt", "Games2/Deep/Mixed.Txt"},
        {".\\GAMES\\.\\DOOM.BAT", "games/DOOM.BAT"},
        {"GAMES\\..\\AUTOEXEC.BAT", "autoexec.bat"},
        {"GAMES\\\\DOOM.BAT", "games/DOOM.BAT"},
        {"AUTOEXEC.BAT\0.OLD"sv, "autoexec.bat"},  // a DOS name ends at its NUL
        {"GAMES\\NEW.BAT", "games/NEW.BAT"},  // not there: the folder found, the name as written
        {"\\", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostPath(c.dos_name), Host(c.host)) << "DOS name " << c.dos_name;
}

TEST_F(DosFileTest, RelativeNamesStartAtTheCurrentDirectory) {
    drive.Write("autoexec.bat", "");
    drive.Write("games/DOOM.BAT", "");
    fs::current_path(drive.Path("games"));
    EXPECT_EQ(HostPath("doom.bat"), Host("games/DOOM.BAT"));
    EXPECT_EQ(HostPath("..\\AUTOEXEC.BAT"), Host("autoexec.bat"));
    EXPECT_EQ(HostPath("\\AUTOEXEC.BAT"), Host("autoexec.bat"));
    // Without a backslash after the colon the name is relative to the current folder. games holds
    // no such file, so the name comes back as written, and autoexec.bat in the root is not
    // considered.
    EXPECT_EQ(HostPath("C:AUTOEXEC.BAT"), Host("games/AUTOEXEC.BAT"));
}

// Each name is opened where the current folder and the drive's folder are at that moment: a change
// of either, by the program or under it, holds for the next name.
TEST_F(DosFileTest, NamesAreOpenedWhereTheCurrentFolderAndTheDriveAreNow) {
    drive.Write("AUTOEXEC.BAT", "root");
    drive.Write("GAMES/AUTOEXEC.BAT", "games");
    const fs::path root = fs::canonical(drive.root());
    const fs::path old = root.string() + ".old";
    const auto text = [](std::string_view name) {
        DosFile file;
        EXPECT_EQ(file.Open(name, Access::ReadOnly), 0) << name;
        return ReadAll(file);
    };
    EXPECT_EQ(text("AUTOEXEC.BAT"), "root");
    fs::current_path(root / "GAMES");
    EXPECT_EQ(text("AUTOEXEC.BAT"), "games");
    EXPECT_EQ(text("\\AUTOEXEC.BAT"), "root");
    fs::current_path(root);
    EXPECT_EQ(text("AUTOEXEC.BAT"), "root");
    // The drive's folder moved away with the current folder in it, and a new one in its place.
    fs::rename(root, old);
    drive.Write("AUTOEXEC.BAT", "new");
    EXPECT_EQ(text("AUTOEXEC.BAT"), "root");
    EXPECT_EQ(text("\\AUTOEXEC.BAT"), "new");
    fs::current_path(root);
    EXPECT_EQ(text("AUTOEXEC.BAT"), "new");
    fs::remove_all(old);
}

TEST_F(DosFileTest, ANewFileTakesTheNameAsWrittenAndAnOldOneKeepsItsOwn) {
    drive.Write("games/doom.bat", "old");
    DosFile file;
    ASSERT_EQ(file.Create("\\Games\\NewOne.Bat"), 0);
    ASSERT_EQ(file.Close(), 0);
    ASSERT_EQ(file.CreateThroughTemp("GAMES\\DOOM.BAT"), 0);
    ASSERT_EQ(file.Close(), 0);
    EXPECT_EQ(drive.Listing(), "games");
    EXPECT_EQ(drive.Read("games/doom.bat"), "");
    EXPECT_TRUE(drive.Exists("games/NewOne.Bat"));
    // The two are doom.bat and NewOne.Bat. A DOOM.BAT made beside the old file, or a temporary
    // file left over, would make three.
    EXPECT_EQ(std::distance(fs::directory_iterator(drive.Path("games")), {}), 2);
}

TEST_F(DosFileTest, OnlyTheFirst79CharactersOfANameAreUsed) {
    // The backslash and 78 N's are exactly 79 characters, so IGNORED and TAIL both fall away and
    // the two names mean one file. Behind "C:\" only 76 N's fit, and no file has that name.
    const std::string kept = std::string(78, 'N');
    DosFile file;
    ASSERT_EQ(file.Create("\\" + kept + "IGNORED"), 0);
    ASSERT_EQ(file.Close(), 0);
    EXPECT_EQ(drive.Listing(), kept);
    EXPECT_EQ(file.Open("\\" + kept + "TAIL", Access::ReadOnly), 0);
    // The drive letter counts: the name is cut two characters earlier.
    EXPECT_EQ(file.Open("C:\\" + kept, Access::ReadOnly), kFileNotFound);
}

// --- Errors
// ---------------------------------------------------------------------------------------

TEST_F(DosFileTest, OpenAndCreateReportDosErrorNumbers) {
    drive.Write("AUTOEXEC.BAT", "keep");
    drive.Write("READONLY.TXT", "keep");
    drive.MakeReadOnly("READONLY.TXT");
    drive.MakeFolder("GAMES");
    // NOWHERE\..\AUTOEXEC.BAT fails although AUTOEXEC.BAT exists: each folder on the way has to be
    // there, and ".." does not simply strike out the name before it. GAMES\MISSING.BAT is opened
    // before the creates, which then make it.
    struct Case {
        const char* name;
        DosError open_read_write, open_read_only, create;
    } cases[] = {
        {"GAMES\\MISSING.BAT", kFileNotFound, kFileNotFound, 0},
        {"NOWHERE\\X.BAT", kPathNotFound, kPathNotFound, kPathNotFound},
        {"NOWHERE\\..\\AUTOEXEC.BAT", kPathNotFound, kPathNotFound, kPathNotFound},
        {"AUTOEXEC.BAT\\X.BAT", kPathNotFound, kPathNotFound, kPathNotFound},
        {"READONLY.TXT", kAccessDenied, 0, kAccessDenied},  // also when run by root
        {"GAMES", kAccessDenied, kAccessDenied, kAccessDenied},
        {"", kAccessDenied, kAccessDenied, kAccessDenied},  // the current folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DosFile file;
        EXPECT_EQ(file.Open(c.name, Access::ReadWrite), c.open_read_write);
        EXPECT_EQ(file.IsOpen(), c.open_read_write == 0);
        // There is no Close since the previous Open, so for names that opened, this also checks
        // that a handle in use can be opened again.
        EXPECT_EQ(file.Open(c.name, Access::ReadOnly), c.open_read_only);
        for (const CreateWay create : kCreateWays) {
            EXPECT_EQ((file.*create)(c.name), c.create);
            EXPECT_EQ(file.IsOpen(), c.create == 0);
            // The result is not checked, because after a create that failed there is nothing open
            // to close.
            file.Close();
        }
    }
    // A refused create must not have emptied the file first, nor left a temporary file in the
    // root.
    EXPECT_EQ(drive.Read("READONLY.TXT"), "keep");
    EXPECT_EQ(drive.Listing(), "AUTOEXEC.BAT GAMES READONLY.TXT");
}

// Another user's file in a folder open to all: a rename could replace it, DOS could not write it.
// Setting that up takes root, and the attempt runs as nobody in a child of the test.
TEST_F(DosFileTest, AFileThisUserMayNotWriteIsNotReplaced) {
    if (geteuid() != 0) GTEST_SKIP() << "making another user's file takes root";
    drive.Write("CONFIG.SYS", "ROOT'S");
    fs::permissions(drive.root(), fs::perms::all);
    fs::permissions(drive.Path("CONFIG.SYS"), fs::perms(0644));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first, since setgid would be refused once setuid has given up root. Exit
        // code 100 tells a failed change of user from a failed expectation, which gives 1.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
        DosFile file;
        const DosError through_temp = file.CreateThroughTemp("CONFIG.SYS");
        file.Close();
        const DosError in_place = file.Create("CONFIG.SYS");
        // _exit runs no destructors, so the child's copy of the fixture does not clean up the
        // drive that the parent still has to check.
        _exit(through_temp == kAccessDenied && in_place == kAccessDenied ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(drive.Read("CONFIG.SYS"), "ROOT'S");
    EXPECT_EQ(drive.Listing(), "CONFIG.SYS");
}

TEST_F(DosFileTest, RunningOutOfDescriptorsIsTooManyOpenFiles) {
    drive.Write("AUTOEXEC.BAT", "x");
    // dup returns the lowest free number, and RLIMIT_NOFILE is one above the highest number
    // allowed. With 0 to 4 in use it returns 5, and a limit of 5 leaves no descriptor to open
    // while the existing ones go on working.
    const int lowest_free = dup(0);
    close(lowest_free);
    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    rlimit none = saved;
    none.rlim_cur = static_cast<rlim_t>(lowest_free);
    setrlimit(RLIMIT_NOFILE, &none);
    DosFile file;
    const DosError open = file.Open("AUTOEXEC.BAT", Access::ReadOnly);
    const DosError create = file.CreateThroughTemp("NEW.TXT");
    // The limit is put back before the checks, so that reporting a failure and the fixture's
    // cleanup can open files again.
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(open, kTooManyOpenFiles);
    EXPECT_EQ(create, kTooManyOpenFiles);
}

// --- Untyped files
// --------------------------------------------------------------------------------

TEST_F(DosFileTest, BlockReadsAndWritesMoveTheBytesUnchanged) {
    drive.Write("CONFIG.SYS", "a much longer old text");
    // The s suffix keeps the NUL, which makes 7 bytes. CR LF, 1Ah and NUL are in it because a
    // text-minded read or write would change them or stop there.
    const std::string bytes = "A\r\nB\x1A\0\xFF"s;
    DosFile file;
    ASSERT_EQ(file.Create("CONFIG.SYS"), 0);
    EXPECT_EQ(drive.Read("CONFIG.SYS"), "");  // cut at once, before anything is written
    std::uint32_t done = 0;
    EXPECT_EQ(file.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), done), 0);
    EXPECT_EQ(done, bytes.size());
    std::int32_t size = 0;
    EXPECT_EQ(file.Size(size), 0);
    EXPECT_EQ(size, 7);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(file.Close(), kFileNotOpen);

    ASSERT_EQ(file.Open("config.sys", Access::ReadOnly), 0);
    EXPECT_EQ(ReadAll(file), bytes);
    EXPECT_EQ(ReadAll(file), "");  // at the end: nothing more, and no failure
    EXPECT_EQ(file.Write("x", 1, done), kAccessDenied);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(drive.Read("CONFIG.SYS"), bytes);
}

TEST_F(DosFileTest, AFullDiskGivesAShortWriteAndError101) {
    DosFile file;
    ASSERT_EQ(file.Create("BIG.TXT"), 0);
    const std::string bytes(10000, 'x');
    std::uint32_t done = 0;
    {
        // The scope holds the limit to this one write. Of 10000 bytes 4096 fit, and done reports
        // them even though the call fails.
        FileSizeLimit limit(4096);
        EXPECT_EQ(file.Write(bytes.data(), 10000, done), kDiskFull);
    }
    EXPECT_EQ(done, 4096u);
    // In place, the failure belongs to the Write alone and Close succeeds. A replacement that ran
    // into a full disk reports it again at its Close.
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(drive.Read("BIG.TXT"), bytes.substr(0, 4096));
}

// --- Replacing through a temporary file
// -----------------------------------------------------------

TEST_F(DosFileTest, AReplacementTakesThePlaceOfTheOldFileAtTheClose) {
    drive.Write("CONFIG.SYS", "OLD");
    fs::permissions(drive.Path("CONFIG.SYS"), fs::perms(0640));
    DosFile file;
    ASSERT_EQ(file.CreateThroughTemp("config.sys"), 0);
    std::uint32_t done = 0;
    ASSERT_EQ(file.Write("NEW TEXT", 8, done), 0);
    // Until the Close, a reader of the name still gets the old content, though the new bytes are
    // already written.
    EXPECT_EQ(drive.Read("CONFIG.SYS"), "OLD");
    ASSERT_EQ(file.Close(), 0);
    EXPECT_EQ(drive.Read("CONFIG.SYS"), "NEW TEXT");
    // The new file takes over the mode of the one it replaces, not the mode a fresh file would
    // get.
    EXPECT_EQ(Mode("CONFIG.SYS"), fs::perms(0640));
    EXPECT_EQ(drive.Listing(), "CONFIG.SYS");
}

TEST_F(DosFileTest, ANewFileThroughATemporaryFileGetsTheUsualPermissions) {
    DosFile file;
    // The umask decides what the usual permissions are, so a file created in place serves as the
    // measure instead of a fixed number.
    ASSERT_EQ(file.Create("PLAIN.TXT"), 0);
    ASSERT_EQ(file.Close(), 0);
    ASSERT_EQ(file.CreateThroughTemp("Through.Txt"), 0);
    ASSERT_EQ(file.Close(), 0);
    EXPECT_EQ(Mode("Through.Txt"), Mode("PLAIN.TXT"));
    EXPECT_EQ(drive.Listing(), "PLAIN.TXT Through.Txt");
}

TEST_F(DosFileTest, AReplacementThatDoesNotCompleteLeavesTheOldFileWhole) {
    drive.Write("AUTOEXEC.BAT", "OLD");
    const std::string bytes(10000, 'x');
    std::uint32_t done = 0;
    {
        // The scope ends without a Close, so the destructor has to drop the temporary file and
        // leave the old one in place.
        DosFile abandoned;
        ASSERT_EQ(abandoned.CreateThroughTemp("\\AUTOEXEC.BAT"), 0);
        ASSERT_EQ(abandoned.Write(bytes.data(), 100, done), 0);
    }
    EXPECT_EQ(drive.Read("AUTOEXEC.BAT"), "OLD");
    EXPECT_EQ(drive.Listing(), "AUTOEXEC.BAT");

    DosFile failing;
    ASSERT_EQ(failing.CreateThroughTemp("\\AUTOEXEC.BAT"), 0);
    {
        FileSizeLimit limit(4096);
        EXPECT_EQ(failing.Write(bytes.data(), 10000, done), kDiskFull);
    }
    // Gone already, for an error exit that never reaches the close.
    EXPECT_EQ(drive.Listing(), "AUTOEXEC.BAT");
    // The failure is kept and given again here, so a caller that looks only at the Close still
    // learns that the old file was not replaced.
    EXPECT_EQ(failing.Close(), kDiskFull);
    EXPECT_EQ(drive.Read("AUTOEXEC.BAT"), "OLD");
    EXPECT_EQ(drive.Listing(), "AUTOEXEC.BAT");
}

// An error exit in the middle of a replacement: the run's end closes what the program left open,
// as DOS does, and the replacement that never reached its close is abandoned.
TEST_F(DosFileTest, TheEndOfARunAbandonsAReplacementLeftOpen) {
    drive.Write("CONFIG.SYS", "OLD");
    DosFile plain;
    static DosFile replacement;  // outlives the run, as the program's text channels do
    const Outcome outcome = vellmora::platform::Run([&] {
        ASSERT_EQ(plain.Create("NEW.TXT"), 0);
        ASSERT_EQ(replacement.CreateThroughTemp("\\CONFIG.SYS"), 0);
        std::uint32_t done = 0;
        ASSERT_EQ(replacement.Write("NEW", 3, done), 0);
        RunError(100);
    });
    EXPECT_EQ(outcome.exit_code, 100);
    EXPECT_FALSE(plain.IsOpen());
    EXPECT_FALSE(replacement.IsOpen());
    EXPECT_EQ(drive.Read("CONFIG.SYS"), "OLD");
    // NEW.TXT stays, empty, because a file created in place has its name from the start. The
    // replacement leaves neither its text nor a temporary file.
    EXPECT_EQ(drive.Listing(), "CONFIG.SYS NEW.TXT");
}

// The copy of a start-up file: a full disk is kept as the channel's failure, writes stop, and the
// close reports it; a replacement leaves the old file as it was.
TEST_F(DosFileTest, AFullDiskWhileTextIsWrittenIsError101AtTheClose) {
    // In place, the old text is lost and the 4096 characters that fitted remain; through a
    // temporary file the old text survives the same failure.
    struct Case {
        DosError (TextFile::*rewrite)(std::string_view);
        std::string after;
    } cases[] = {
        {&TextFile::Rewrite, std::string(4096, 'x')},
        {&TextFile::RewriteThroughTemp, "OLD"},
    };
    std::vector<std::uint8_t> buffer(10240);
    for (const Case& c : cases) {
        drive.Write("AUTOEXEC.BAT", "OLD");
        TextFile file;
        file.SetBuffer(buffer.data(), 10240);
        ASSERT_EQ((file.*c.rewrite)("AUTOEXEC.BAT"), 0);
        {
            FileSizeLimit limit(4096);
            // 30000 characters fill the buffer of 10240 more than twice, so it has to be written
            // out inside the loop, while the limit holds. A count below 10240 could stay in the
            // buffer until the limit is gone.
            for (int i = 0; i < 30000; ++i)
                file.WriteChar('x');
            EXPECT_EQ(file.Error(), kDiskFull);
        }
        // The disk has room again by now, but the channel is still in error, so the 'y' must not
        // reach the file; the expected content shows that.
        file.WriteChar('y');
        EXPECT_EQ(file.Close(), kDiskFull);
        EXPECT_EQ(drive.Read("AUTOEXEC.BAT"), c.after);
        EXPECT_EQ(drive.Listing(), "AUTOEXEC.BAT");
    }
}

TEST_F(DosFileTest, AFailedRenameIsACloseFailure) {
    drive.Write("CONFIG.SYS", "OLD");
    DosFile file;
    ASSERT_EQ(file.CreateThroughTemp("CONFIG.SYS"), 0);
    // The target was an ordinary file when the replacement began, so it is the rename in the Close
    // that meets the folder. The listing then shows that the temporary file is removed after a
    // failed rename too.
    fs::remove(drive.Path("CONFIG.SYS"));
    drive.Write("CONFIG.SYS/INSIDE", "");  // a folder that is not empty cannot be replaced
    EXPECT_EQ(file.Close(), kAccessDenied);
    EXPECT_EQ(drive.Listing(), "CONFIG.SYS");
}

TEST_F(DosFileTest, AReplacementThroughALinkReplacesTheFileItLeadsTo) {
    drive.Write("real/CONFIG.SYS", "OLD");
    // The link's target is relative to the folder the link is in, here the root. A rename onto the
    // link's own name would turn the link into a plain file and leave real/CONFIG.SYS old.
    fs::create_symlink("real/CONFIG.SYS", drive.Path("CONFIG.SYS"));
    DosFile file;
    ASSERT_EQ(file.CreateThroughTemp("CONFIG.SYS"), 0);
    std::uint32_t done = 0;
    ASSERT_EQ(file.Write("NEW", 3, done), 0);
    ASSERT_EQ(file.Close(), 0);
    EXPECT_TRUE(fs::is_symlink(drive.Path("CONFIG.SYS")));
    EXPECT_EQ(drive.Read("real/CONFIG.SYS"), "NEW");
    EXPECT_EQ(drive.Listing(), "CONFIG.SYS real");
    // One entry means that no temporary file was left beside the real file either.
    EXPECT_EQ(std::distance(fs::directory_iterator(drive.Path("real")), {}), 1);
}

// --- Temporary files of replacements killed on the way
// -------------------------------------------

// The temporary file name of a process: "VM", its id in five base-36 digits, one more, ".TMP".
std::string TempName(pid_t pid, char serial = '0') {
    static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string digits;
    for (int i = 0; i < 5; ++i, pid /= 36)
        digits.insert(digits.begin(), kDigits[pid % 36]);
    return "VM" + digits + serial + ".TMP";
}

// A process id that no process has now.
pid_t GonePid() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

// Runs a replacement of CONFIG.SYS in a child that is killed in the middle of its writing.
void KillAReplacementOnTheWay() {
    const pid_t child = fork();
    if (child == 0) {
        DosFile file;
        const std::string bytes(100000, 'n');
        std::uint32_t done = 0;
        if (file.CreateThroughTemp("CONFIG.SYS") == 0)
            file.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), done);
        // SIGKILL cannot be caught, so no destructor or exit handler gets a chance to remove the
        // temporary file; the system just closes the descriptors.
        raise(SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// Serves as the next replacement in the folder. It writes a different file, so removing leftovers
// cannot depend on the name being replaced, and CONFIG.SYS can be seen to stay as it was.
void ReplaceAutoexec() {
    DosFile file;
    ASSERT_EQ(file.CreateThroughTemp("AUTOEXEC.BAT"), 0);
    ASSERT_EQ(file.Close(), 0);
}

// With an unnamed temporary file a kill leaves nothing; with a named one (where the file system
// has no unnamed files) the next replacement in the folder removes what the kill left.
TEST_F(DosFileTest, AReplacementKilledOnTheWayLeavesNoFileForLong) {
    drive.Write("CONFIG.SYS", "OLD");
    KillAReplacementOnTheWay();
    EXPECT_EQ(drive.Listing(), "CONFIG.SYS");

    // Turns to named temporary files, which a kill does leave behind.
    host::HostFeatures().unnamed_temp = false;
    KillAReplacementOnTheWay();
    // The six characters are the five digits of the process id and the serial character.
    EXPECT_THAT(drive.Listing(), ::testing::MatchesRegex("CONFIG.SYS VM[0-9A-Z]{6}\\.TMP"));
    ReplaceAutoexec();
    EXPECT_EQ(drive.Listing(), "AUTOEXEC.BAT CONFIG.SYS");
    EXPECT_EQ(drive.Read("CONFIG.SYS"), "OLD");
}

// What another copy may still be writing stays: a file of a running process, or one that is held
// locked (its writer may run in another process namespace, where its id means nothing here); and
// files of other names stay whatever they are.
TEST_F(DosFileTest, ATemporaryFileStillBeingWrittenIsNeverRemoved) {
    host::HostFeatures().unnamed_temp = false;
    drive.Write("CONFIG.SYS", "OLD");
    // These look close to a leftover. VMWARE01.TMP has the right shape, but WARE0 in base 36 is
    // over 54 million, more than a Linux process id can be; VM00001.TMP is one character short;
    // TempName(0) carries id 0, which is no ordinary process.
    const std::string others[] = {"VMWARE01.TMP", "VM00001.TMP", "NOTES.TMP", TempName(0)};
    for (const std::string& name : others)
        drive.Write(name, "keep");
    // Its process is gone, so the lock taken below is the one thing that marks this file as in
    // use.
    const std::string locked = TempName(GonePid(), 'Z');
    drive.Write(locked, "locked");
    const int lock = open(drive.Path(locked).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);

    // The child reports through ready once its temporary file exists. Nothing is ever written to
    // go, so its read there blocks and keeps the file open until the child is killed.
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t writer = fork();
    if (writer == 0) {
        DosFile file;
        std::uint32_t done = 0;
        const bool created =
            file.CreateThroughTemp("CONFIG.SYS") == 0 && file.Write("NEW", 3, done) == 0;
        char byte = created ? 'y' : 'n';
        (void)!write(ready[1], &byte, 1);
        (void)!read(go[0], &byte, 1);
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    const std::string writing = TempName(writer);
    ASSERT_TRUE(drive.Exists(writing));

    // Runs while the writer lives and the lock is held, so both files must stay; the same call
    // further down, with both gone, must remove them.
    ReplaceAutoexec();
    EXPECT_TRUE(drive.Exists(writing));
    EXPECT_TRUE(drive.Exists(locked));

    // The writer inherited a copy of this descriptor at the fork, and a flock lasts until the last
    // copy is closed. The lock therefore ends only with the writer's death, and the waitpid frees
    // its process id as well; both must come before the next replacement.
    close(lock);
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    ReplaceAutoexec();
    EXPECT_FALSE(drive.Exists(writing));
    EXPECT_FALSE(drive.Exists(locked));
    for (const std::string& name : others)
        EXPECT_EQ(drive.Read(name), "keep") << name;
    for (int fd : {ready[0], ready[1], go[0], go[1]})
        close(fd);
}

// --- Date and time
// --------------------------------------------------------------------------------

TEST_F(DosFileTest, SetTimeGivesTheFileThatLocalTime) {
    // The seconds are even because DOS time counts in steps of two. 1980 and 2107 are the first
    // and last years that the seven bits of the year can hold.
    struct Case {
        int year, month, day, hour, minute, second;
    } cases[] = {
        {2024, 3, 15, 13, 45, 30},
        {1980, 1, 1, 0, 0, 0},
        {2000, 2, 29, 23, 59, 58},
        {2107, 12, 31, 23, 59, 58},
    };
    drive.Write("AUTOEXEC.BAT", "x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        // For 2024-03-15 13:45:30 the time is 13 * 2048 + 45 * 32 + 15 = 28079 and the date is 44
        // * 512 + 3 * 32 + 15 = 22639.
        const DosDateTime stamp{
            static_cast<std::uint16_t>(c.hour << 11 | c.minute << 5 | c.second / 2),
            static_cast<std::uint16_t>((c.year - 1980) << 9 | c.month << 5 | c.day)};
        DosFile file;
        ASSERT_EQ(file.Open("AUTOEXEC.BAT", Access::ReadOnly), 0);
        EXPECT_EQ(file.SetTime(stamp), 0);
        DosDateTime read;
        EXPECT_EQ(file.GetTime(read), 0);
        EXPECT_EQ(read, stamp);
        EXPECT_EQ(file.Close(), 0);
        EXPECT_EQ(drive.Modified("AUTOEXEC.BAT"),
                  LocalTime(c.year, c.month, c.day, c.hour, c.minute, c.second));
    }
}

TEST_F(DosFileTest, GetTimeTakesTheTwoSecondStepAtOrBelow) {
    drive.Write("A.TXT", "");
    // The odd second 31 is halved to 15 and so reads as 30, and 59 becomes 29, which is 58. A time
    // in 1975 comes out as midnight on 1 January 1980, its hour dropped as well.
    struct Case {
        std::time_t host;
        DosDateTime dos;
    } cases[] = {
        {LocalTime(2024, 3, 15, 13, 45, 31), {13 << 11 | 45 << 5 | 15, 44 << 9 | 3 << 5 | 15}},
        {LocalTime(2024, 3, 15, 13, 45, 30), {13 << 11 | 45 << 5 | 15, 44 << 9 | 3 << 5 | 15}},
        {LocalTime(1999, 12, 31, 23, 59, 59), {23 << 11 | 59 << 5 | 29, 19 << 9 | 12 << 5 | 31}},
        {LocalTime(1975, 6, 1, 12, 0, 0), {0, 0 << 9 | 1 << 5 | 1}},  // before DOS: its first day
    };
    for (const Case& c : cases) {
        drive.SetModified("A.TXT", c.host);
        DosFile file;
        ASSERT_EQ(file.Open("A.TXT", Access::ReadOnly), 0);
        DosDateTime read;
        EXPECT_EQ(file.GetTime(read), 0);
        EXPECT_EQ(read, c.dos) << "host time " << c.host;
    }
}

// The time set through the handle is the one the file carries after its close, as DOS records
// it then: writes that follow do not move it, and a replacement carries it into place.
TEST_F(DosFileTest, TheTimeSetHoldsThroughLaterWritesAndTheRename) {
    const DosDateTime stamp{10 << 11 | 30 << 5, 40 << 9 | 7 << 5 | 4};
    const std::time_t host = LocalTime(2020, 7, 4, 10, 30, 0);
    drive.Write("CONFIG.SYS", "OLD");
    drive.MakeReadOnly("CONFIG.SYS");
    DosFile file;
    ASSERT_EQ(file.Open("CONFIG.SYS", Access::ReadOnly), 0);
    EXPECT_EQ(file.SetTime(stamp), 0);
    EXPECT_EQ(drive.Modified("CONFIG.SYS"), host);  // at once, through a read-only handle
    EXPECT_EQ(file.Close(), 0);

    std::uint32_t done = 0;
    for (const CreateWay create : kCreateWays) {
        ASSERT_EQ((file.*create)("AUTOEXEC.BAT"), 0);
        ASSERT_EQ(file.Write("first", 5, done), 0);
        // Set between two writes on purpose: the second write would move the host's time to now,
        // so the Close has to see that the stamp holds.
        EXPECT_EQ(file.SetTime(stamp), 0);
        ASSERT_EQ(file.Write("second", 6, done), 0);
        ASSERT_EQ(file.Close(), 0);
        EXPECT_EQ(drive.Modified("AUTOEXEC.BAT"), host);
        // In the second round the file exists already; the text standing there once shows that it
        // was replaced, not added to.
        EXPECT_EQ(drive.Read("AUTOEXEC.BAT"), "firstsecond");
    }
}

// --- Descriptors
// ----------------------------------------------------------------------------------

TEST_F(DosFileTest, NoDescriptorOutlivesAnOperation) {
    drive.Write("AUTOEXEC.BAT", "x");
    drive.Write("READONLY.TXT", "x");
    drive.MakeReadOnly("READONLY.TXT");
    drive.MakeFolder("GAMES");
    const int before = OpenDescriptors();
    {
        DosFile file;
        file.Open("AUTOEXEC.BAT", Access::ReadWrite);
        file.Close();
        file.Open("READONLY.TXT", Access::ReadWrite);
        file.Open("GAMES", Access::ReadOnly);
        file.Create("READONLY.TXT");
        file.CreateThroughTemp("AUTOEXEC.BAT");
        file.Open("AUTOEXEC.BAT", Access::ReadOnly);  // drops the replacement unfinished
        file.CreateThroughTemp("NEW.TXT");
        file.Close();
        file.CreateThroughTemp("LEFT.TXT");  // closed by the destructor
    }
    {
        // Declared before the TextFile that points to it, so it is destroyed after it and is still
        // there for whatever the destructor does.
        std::uint8_t buffer[16];
        TextFile text;
        text.SetBuffer(buffer, sizeof buffer);
        text.Reset("AUTOEXEC.BAT");
        text.Eof();
        text.Rewrite("OUT.TXT");  // closes the input first
        text.WriteChar('x');
        text.Close();
        text.Reset("MISSING.TXT");
        text.Close();
    }
    EXPECT_EQ(OpenDescriptors(), before);
    // LEFT.TXT is missing because its replacement never reached a Close; NEW.TXT, made the same
    // way, did.
    EXPECT_EQ(drive.Listing(), "AUTOEXEC.BAT GAMES NEW.TXT OUT.TXT READONLY.TXT");
}

}  // namespace
}  // namespace vellmora::platform
