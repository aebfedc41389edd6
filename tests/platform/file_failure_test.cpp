// What the drive says of a failed file operation (which file, which step, the host's reason), and
// replacements that go in place together or not at all.

#include "platform/file_failure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/dosfile.h"
#include "platform/file_faults.h"
#include "platform/temp_file.h"
#include "tests/reliability/fault_table.h"
#include "tests/support/host_features.h"
#include "tests/support/temp_drive.h"

namespace vellmora::platform {
namespace {

namespace fs = std::filesystem;
using faults::Call;
using faults::Plan;
using ::vellmora::testing::LocalTime;

// Public, for the cases' lambdas.
class FileFailureTest : public ::testing::Test {
  public:
    // Named temporary files, as on a FAT drive, so that the first rename is the one into place.
    FileFailureTest() {
        // Members are constructed before this body runs, so features_ already exists when the flag
        // is changed here, and drive is ready for its first file.
        vellmora::platform::host::HostFeatures().unnamed_temp = false;
        drive.Write("GAMES.BAT", "OLD");
        // The last failure is kept outside any DosFile, so one left by an earlier test would still
        // be readable here.
        ForgetFileFailure();
    }
    // Hands back only the error, where 0 means success. The count of bytes done is dropped, so
    // callers judge a write by its error alone. It is static because it needs nothing from the
    // fixture, and the derived fixture's WritePair uses it too.
    static DosError WriteAll(DosFile& file, const std::string& bytes) {
        std::uint32_t done = 0;
        return file.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), done);
    }

    // Declared before drive, so it is destroyed after it: members go in reverse order of
    // declaration.
    vellmora::testing::HostFeaturesSaved features_;
    vellmora::testing::TempDrive drive;
};

// One row of the table. run performs the whole operation and returns the error of its last step,
// which must equal expected.error, as must the error in the recorded failure.
struct FailureCase {
    const char* what;
    std::function<DosError(FileFailureTest&, DosFile&)> run;
    FileFailure expected;
};

TEST_F(FileFailureTest, EachFailureNamesItsFileStepAndReason) {
    const FailureCase cases[] = {
        {"no write bit",
         [](FileFailureTest& test, DosFile& file) {
             // The write bit goes before the open, which asks for the file in lower case. The
             // failure must then give the name as the caller wrote it, games.bat, and not
             // GAMES.BAT as it was created.
             test.drive.MakeReadOnly("GAMES.BAT");
             return file.Open("games.bat", Access::ReadWrite);
         },
         {"games.bat", "opening it for reading and writing",
          "permission denied: the file has no write bit (ATTRIB +R)", kAccessDenied}},
        {"a missing file",
         [](FileFailureTest&, DosFile& file) { return file.Open("NONE.SYS", Access::ReadOnly); },
         {"NONE.SYS", "opening it for reading", "no such file", kFileNotFound}},
        {"a missing folder",
         [](FileFailureTest&, DosFile& file) { return file.Create("\\NOWHERE\\X.SYS"); },
         {"\\NOWHERE\\X.SYS", "creating it", "no such folder on the drive", kPathNotFound}},
        {"a folder",
         [](FileFailureTest& test, DosFile& file) {
             test.drive.MakeFolder("DOS");
             return file.Open("DOS", Access::ReadOnly);
         },
         {"DOS", "opening it for reading", "it is a folder", kAccessDenied}},
        {"a read-only mount",
         [](FileFailureTest&, DosFile& file) {
             // The plan is a local of the lambda, and the return expression is evaluated before
             // locals are destroyed, so the fault is still armed while CreateThroughTemp runs. It
             // hits the second create call, not the first.
             const Plan plan({{.call = Call::Create, .nth = 2, .error = EROFS}});
             return file.CreateThroughTemp("\\CONFIG.SYS");
         },
         {"\\CONFIG.SYS", "creating its temporary file", "read-only file system", kAccessDenied}},
        {"a full disk",
         [](FileFailureTest& test, DosFile& file) {
             // The temporary file is made before the plan exists, so the fault can only hit the
             // write that follows. The failure still names the target, \AUTOEXEC.BAT, and not the
             // temporary file.
             EXPECT_EQ(file.CreateThroughTemp("\\AUTOEXEC.BAT"), 0);
             const Plan plan({{.call = Call::Write, .nth = 1, .error = ENOSPC}});
             return test.WriteAll(file, "NEW");
         },
         {"\\AUTOEXEC.BAT", "writing its temporary file", "no space left on the drive", kDiskFull}},
        {"a failed flush",
         [](FileFailureTest& test, DosFile& file) {
             // Creating and writing must both succeed first, so that the error comes out of Close.
             // A caller that ignored the result of Close would miss this failure.
             EXPECT_EQ(file.CreateThroughTemp("GAMES.BAT"), 0);
             EXPECT_EQ(test.WriteAll(file, "NEW"), 0);
             const Plan plan({{.call = Call::Flush, .nth = 1, .error = EIO}});
             return file.Close();
         },
         {"GAMES.BAT", "flushing its temporary file to the disk", "input/output error", kDiskFull}},
        {"a failed rename",
         [](FileFailureTest&, DosFile& file) {
             // Nothing is written here: an empty temporary file is enough to reach the rename in
             // Close.
             EXPECT_EQ(file.CreateThroughTemp("GAMES.BAT"), 0);
             const Plan plan({{.call = Call::Rename, .nth = 1, .error = EACCES}});
             return file.Close();
         },
         {"GAMES.BAT", "putting its temporary file in place", "permission denied", kAccessDenied}},
    };
    for (const FailureCase& c : cases) {
        // Without this, a case that recorded nothing would be compared with the record of the case
        // before it instead of stopping at the ASSERT_TRUE below.
        ForgetFileFailure();
        DosFile file;
        const DosError error = c.run(*this, file);
        EXPECT_EQ(error, c.expected.error) << c.what;
        // The record is dereferenced next, so an empty one must end the test here; the remaining
        // cases are then not run.
        ASSERT_TRUE(LastFileFailure().has_value()) << c.what;
        const FileFailure& failure = *LastFileFailure();
        EXPECT_EQ(failure.file, c.expected.file) << c.what;
        EXPECT_EQ(failure.step, c.expected.step) << c.what;
        EXPECT_EQ(failure.reason, c.expected.reason) << c.what;
        EXPECT_EQ(failure.error, c.expected.error) << c.what;
        // The first case takes the write bit from GAMES.BAT. Giving it back lets the later cases
        // that replace this file fail by their planned fault alone.
        fs::permissions(drive.Path("GAMES.BAT"), fs::perms(0644));
    }
}

// --- Replacing together
// ---------------------------------------------------------------------------

class ReplaceTogetherTest : public FileFailureTest {
  protected:
    // The base constructor has already written GAMES.BAT, which is why three names are the full
    // listing in these tests. The old date and the 0640 mode are set after the write, as a write
    // would renew the date; both are there to be recognised after a put-back.
    ReplaceTogetherTest() {
        drive.Write("AUTOEXEC.BAT", "OLD AUTOEXEC");
        drive.Write("CONFIG.SYS", "OLD CONFIG");
        drive.SetModified("AUTOEXEC.BAT", kOldTime);
        fs::permissions(drive.Path("AUTOEXEC.BAT"), fs::perms(0640));
    }
    // Writes both files through temporary files; true when both closes succeeded.
    void WritePair() {
        // The order fixes the indexes the tests use: InPlace(0) is AUTOEXEC.BAT and InPlace(1) is
        // CONFIG.SYS. The new contents include the backslash of the name, as in "NEW \CONFIG.SYS".
        for (const char* name : {"\\AUTOEXEC.BAT", "\\CONFIG.SYS"}) {
            DosFile file;
            // A failed ASSERT here returns from WritePair only; the calling test goes on.
            ASSERT_EQ(file.CreateThroughTemp(name), 0) << name;
            ASSERT_EQ(WriteAll(file, std::string("NEW ") + name), 0) << name;
            ASSERT_EQ(file.Close(), 0) << name;
        }
    }
    static inline const std::time_t kOldTime = LocalTime(1994, 6, 1, 7, 30, 0);
};

TEST_F(ReplaceTogetherTest, BothGoInPlaceAtTheCommitAndNotBefore) {
    // The pair must exist before the files are closed: it is what makes their closes hold back the
    // renames until Commit.
    ReplaceTogether pair;
    WritePair();
    EXPECT_EQ(drive.Read("AUTOEXEC.BAT"), "OLD AUTOEXEC");
    EXPECT_EQ(drive.Read("CONFIG.SYS"), "OLD CONFIG");
    ASSERT_EQ(pair.Commit(), 0);
    EXPECT_TRUE(pair.InPlace(0) && pair.InPlace(1));
    EXPECT_EQ(drive.Read("AUTOEXEC.BAT"), "NEW \\AUTOEXEC.BAT");
    EXPECT_EQ(drive.Read("CONFIG.SYS"), "NEW \\CONFIG.SYS");
    EXPECT_EQ(drive.Listing(), "AUTOEXEC.BAT CONFIG.SYS GAMES.BAT");
}

TEST_F(ReplaceTogetherTest, WithoutACommitNothingIsReplacedAndNothingIsLeft) {
    {
        // Leaving this scope destroys the pair uncommitted, and the checks after it see what its
        // destructor left.
        ReplaceTogether pair;
        WritePair();
    }
    EXPECT_EQ(drive.Read("AUTOEXEC.BAT"), "OLD AUTOEXEC");
    EXPECT_EQ(drive.Read("CONFIG.SYS"), "OLD CONFIG");
    EXPECT_EQ(drive.Listing(), "AUTOEXEC.BAT CONFIG.SYS GAMES.BAT");
}

// The second rename fails after the first file is in place: the first goes back as it was, and
// the failure reported is the rename's, not the put-back's.
TEST_F(ReplaceTogetherTest, ASecondFailingPutsTheFirstBackWithItsBytesDateAndMode) {
    // Named temporary files (as on a FAT drive) and unnamed ones, where the file system makes
    // them, which get their names at their closes and are put back through one of their own.
    for (const bool unnamed : {false, true}) {
        // Moves on instead of skipping the test, so the result of the named round still counts.
        if (unnamed && !vellmora::testing::MakesUnnamedFiles(drive.root())) continue;
        vellmora::platform::host::HostFeatures().unnamed_temp = unnamed;
        const std::string what = unnamed ? "unnamed" : "named";
        drive.Write("AUTOEXEC.BAT", "OLD AUTOEXEC");
        drive.SetModified("AUTOEXEC.BAT", kOldTime);
        ReplaceTogether pair;
        WritePair();
        // Made after WritePair, so renames count from the commit: the first puts AUTOEXEC.BAT in
        // place, the second, for CONFIG.SYS, fails, and any rename of the put-back comes later and
        // goes through. EIO gives kAccessDenied here but kDiskFull at a flush, so the step matters
        // as well as the host's error.
        const Plan plan({{.call = Call::Rename, .nth = 2, .error = EIO}});
        EXPECT_EQ(pair.Commit(), kAccessDenied) << what;
        // Shows that the second rename was really reached.
        EXPECT_TRUE(plan.AllFired()) << what;
        EXPECT_FALSE(pair.InPlace(0) || pair.InPlace(1)) << what;
        EXPECT_EQ(drive.Read("AUTOEXEC.BAT"), "OLD AUTOEXEC") << what;
        EXPECT_EQ(drive.Modified("AUTOEXEC.BAT"), kOldTime) << what;
        EXPECT_EQ(fs::status(drive.Path("AUTOEXEC.BAT")).permissions(), fs::perms(0640)) << what;
        EXPECT_EQ(drive.Read("CONFIG.SYS"), "OLD CONFIG") << what;
        EXPECT_EQ(drive.Listing(), "AUTOEXEC.BAT CONFIG.SYS GAMES.BAT") << what;
        ASSERT_TRUE(LastFileFailure().has_value()) << what;
        EXPECT_EQ(LastFileFailure()->file, "\\CONFIG.SYS") << what;
        EXPECT_EQ(LastFileFailure()->step, "putting its temporary file in place") << what;
    }
}

// An ending signal while a pair waits for its renames (the handler's part of it): both temporary
// files, which their closes have named, go, and the old pair stays.
TEST_F(ReplaceTogetherTest, AnEndingSignalBeforeTheCommitLeavesNoTemporaryFile) {
    if (!vellmora::testing::MakesUnnamedFiles(drive.root())) GTEST_SKIP();
    vellmora::platform::host::HostFeatures().unnamed_temp = true;
    ReplaceTogether pair;
    WritePair();
    const std::string listing = drive.Listing();
    // The listing parts names with single spaces, so four spaces mean five names: the three files
    // and two temporary ones.
    EXPECT_EQ(std::count(listing.begin(), listing.end(), ' '), 4)
        << "the pair's two temporary files named beside the three: " << listing;
    // Called directly instead of raising a signal, so the process lives on to look at the drive.
    vellmora::platform::host::RemoveLinkedTempFile();
    EXPECT_EQ(drive.Listing(), "AUTOEXEC.BAT CONFIG.SYS GAMES.BAT");
    EXPECT_EQ(drive.Read("AUTOEXEC.BAT"), "OLD AUTOEXEC");
}

// A first file that was new goes again; one whose put-back fails is reported as in place.
TEST_F(ReplaceTogetherTest, AFirstFileThatWasNewGoesAgainAndAFailedPutBackIsSaid) {
    fs::remove(drive.Path("AUTOEXEC.BAT"));
    {
        ReplaceTogether pair;
        WritePair();
        // With no old AUTOEXEC.BAT to restore, undoing the first rename means removing the file,
        // and InPlace(0) is false again.
        const Plan plan({{.call = Call::Rename, .nth = 2, .error = EIO}});
        EXPECT_EQ(pair.Commit(), kAccessDenied);
        EXPECT_FALSE(pair.InPlace(0));
    }
    EXPECT_EQ(drive.Listing(), "CONFIG.SYS GAMES.BAT");

    drive.Write("AUTOEXEC.BAT", "OLD AUTOEXEC");
    ReplaceTogether pair;
    WritePair();
    // The pair's own temporary files exist already, so the first create counted is the one the
    // put-back needs. Its ENOSPC leaves the new AUTOEXEC.BAT standing, yet Commit still returns
    // the rename's kAccessDenied and not kDiskFull.
    const Plan plan({{.call = Call::Rename, .nth = 2, .error = EIO},
                     {.call = Call::Create, .nth = 1, .error = ENOSPC}});
    EXPECT_EQ(pair.Commit(), kAccessDenied);
    EXPECT_TRUE(pair.InPlace(0));
    EXPECT_FALSE(pair.InPlace(1));
    EXPECT_EQ(drive.Read("AUTOEXEC.BAT"), "NEW \\AUTOEXEC.BAT");
    EXPECT_EQ(drive.Listing(), "AUTOEXEC.BAT CONFIG.SYS GAMES.BAT");
}

}  // namespace
}  // namespace vellmora::platform
