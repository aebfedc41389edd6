// The editor and DOS's names on a disk image drive: what F2 writes, and how names are found and
// made, judged by mtools, fsck.fat and the test's own reading of the root folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/failure_report.h"
#include "platform/dosfile.h"
#include "platform/drive_lock.h"
#include "platform/fat/fat_drive.h"
#include "platform/headless/headless.h"
#include "platform/image_drive.h"
#include "platform/keys.h"
#include "platform/text_file.h"
#include "tests/app/run_program.h"
#include "tests/support/fat_image.h"
#include "tests/support/fat_layout.h"
#include "tests/support/journal_in_the_way.h"
#include "tests/support/key_script.h"
#include "tests/support/temp_drive.h"

namespace vellmora::app {
namespace {

using testing::FatImage;
using testing::TestLayout;

constexpr char kCatalogue[] = "GAMES\r\nGames\r\nWith sound.\r\n";
constexpr char kBat[] = "@ECHO OFF\r\nLH MOUSE\r\n";
constexpr char kSys[] = "FILES=30\r\n";

class ImageDrive : public ::testing::Test {
  protected:
    ImageDrive() : image({.fat_bits = 16, .size_kib = 16384, .at_sector = 63, .mkfs_options = ""}) {
        const std::time_t when = testing::LocalTime(1995, 8, 24, 9, 30, 0);
        image.Put("/AUTOEXEC.BAT", "PATH C:\\DOS\r\n", when);
        image.MakeFolder("/GAMES");
        image.Put("/GAMES/VELLMORA.CFG", kCatalogue, when);
        image.Put("/GAMES/GAMES.BAT", kBat, when);
        image.Put("/GAMES/GAMES.SYS", kSys, when);
    }
    ~ImageDrive() override { platform::fat::UseDrive(nullptr); }

    void Open() {
        ASSERT_EQ(platform::OpenImageDrive(image.path().string(),
                                           {.partition = 0, .offset = 0, .has_offset = false}),
                  "");
        ASSERT_EQ(platform::SetImageFolder("\\GAMES"), 0);
        ASSERT_EQ(platform::DriveProblem(), "");
    }
    void Close() { platform::fat::UseDrive(nullptr); }

    FatImage image;
};

// F1 on the entry, a letter typed in each half, F2, then out of the editor and the menu: both
// files are in the image at once, each with its 1Ah, and the volume is whole.
TEST_F(ImageDrive, TheEditorsSaveWritesBothFilesIntoTheImage) {
    Open();
    platform::headless::Machine machine;
    testing::ScriptInput(machine, "F1\n\"x\"\nF6\n\"y\"\nF2\nEsc\nEsc");
    testing::RunProgramWhileInputLasts("");
    Close();
    EXPECT_EQ(image.Type("/GAMES/GAMES.BAT"), "x" + std::string(kBat) + "\x1A");
    EXPECT_EQ(image.Type("/GAMES/GAMES.SYS"), "y" + std::string(kSys) + "\x1A");
    EXPECT_EQ(image.Names("/GAMES"), "GAMES.BAT GAMES.SYS VELLMORA.CFG");
    std::string fsck;
    EXPECT_EQ(image.Fsck(&fsck), 0) << fsck;
}

// Both texts reach the image at the commit. One that fails (the undo journal cannot be made) is
// a failed save: its message, nothing in the image, and both texts still changed, so that leaving
// asks first.
TEST_F(ImageDrive, ASaveWhoseCommitFailsIsAFailedSave) {
    Open();
    platform::headless::Machine machine;
    {
        const testing::JournalInTheWay in_the_way;
        testing::ScriptInput(machine, "F1\n\"x\"\nF2");
        ASSERT_FALSE(testing::RunProgramWhileInputLasts(""));
        EXPECT_EQ(machine.Row(1).substr(0, 26), "Error writing to GAMES.BAT");
        EXPECT_EQ(image.Type("/GAMES/GAMES.BAT"), kBat);
        EXPECT_TRUE(FailureReport({}).starts_with(
            "vellmora: GAMES.BAT: committing the saved files to the image: "))
            << FailureReport({});
    }
    {
        const testing::JournalInTheWay in_the_way;
        testing::ScriptInput(machine, "F1\n\"x\"\nF2\nEnter\nEsc");
        ASSERT_FALSE(testing::RunProgramWhileInputLasts(""));
        EXPECT_EQ(machine.Row(1).substr(0, 26), "File modified. Quit anyway");
    }
    Close();
    EXPECT_EQ(image.Type("/GAMES/GAMES.BAT"), kBat);
}

// F2 on a full image: its message on row 1, the image as it was, and the editor goes on with both
// texts; once room is made (by another program), a second F2 writes them.
TEST_F(ImageDrive, TheEditorsFailedSaveOnAFullImageKeepsBothTextsForASecondSave) {
    const std::string bytes = image.Bytes();
    const TestLayout layout(bytes, image.VolumeOffset());
    std::uint64_t free = 0;
    for (std::uint32_t n = 2; n < layout.clusters + 2; ++n)
        free += layout.Entry(bytes, n) == 0;
    image.Put("/FILLER.DAT",
              std::string(free * layout.bytes_per_sector * layout.sectors_per_cluster, 'f'),
              testing::LocalTime(2000, 1, 1, 0, 0, 0));
    const std::string full = image.Bytes();
    Open();
    platform::headless::Machine machine;
    machine.Keys({platform::kF1, platform::CharKey('x'), platform::kF6, platform::CharKey('y'),
                  platform::kF2});
    machine.Do([&] {
        EXPECT_EQ(machine.Chars(1, 1, 26), "Error writing to GAMES.BAT");
        EXPECT_EQ(image.Bytes(), full);
        testing::Shell("MTOOLS_SKIP_CHECK=1 mdel -i '" + image.path().string() + "@@" +
                       std::to_string(image.VolumeOffset()) + "' ::/FILLER.DAT");
    });
    machine.Keys({platform::kEsc, platform::kF2, platform::kEsc, platform::kEsc});
    testing::RunProgram("");
    Close();
    EXPECT_EQ(image.Type("/GAMES/GAMES.BAT"), "x" + std::string(kBat) + "\x1A");
    EXPECT_EQ(image.Type("/GAMES/GAMES.SYS"), "y" + std::string(kSys) + "\x1A");
    std::string fsck;
    EXPECT_EQ(image.Fsck(&fsck), 0) << fsck;
}

// A read-only image is as a folder this user cannot write: the editor's save fails on its own, as
// a create there does, and the image stays as it was.
TEST_F(ImageDrive, ASaveOnAReadOnlyImageFailsAsACreateThere) {
    std::filesystem::permissions(image.path(), std::filesystem::perms::all,
                                 std::filesystem::perm_options::remove);
    std::filesystem::permissions(image.path(), std::filesystem::perms::owner_read,
                                 std::filesystem::perm_options::add);
    const std::string before = image.Bytes();
    Open();
    platform::headless::Machine machine;
    testing::ScriptInput(machine, "F1\n\"x\"\nF2");
    ASSERT_FALSE(testing::RunProgramWhileInputLasts(""));
    Close();
    EXPECT_EQ(machine.Row(1).substr(0, 26), "Error creating GAMES.BAT  ");
    EXPECT_EQ(image.Bytes(), before);
}

// A read-only .SYS opens as an empty half, as the editor's load asks for writing too, and F2
// cannot replace it: the file stays as it was, as on a folder.
TEST_F(ImageDrive, AReadOnlyFileIsRefusedByTheLoadAndTheSave) {
    image.Attrib("/GAMES/GAMES.SYS", "+r");
    Open();
    platform::headless::Machine machine;
    testing::ScriptInput(machine, "F1\nF6\n\"y\"\nF2\nEnter\nEsc\ny\nEsc");
    testing::RunProgramWhileInputLasts("");
    Close();
    EXPECT_EQ(image.Type("/GAMES/GAMES.SYS"), kSys);
    std::string fsck;
    EXPECT_EQ(image.Fsck(&fsck), 0) << fsck;
}

// Names as DOS finds and makes them: folded with the code page's table, cut to 8.3, and an
// invalid one error 3.
TEST_F(ImageDrive, NamesAreFoundAndMadeAsDosDoes) {
    Open();
    platform::DosFile file;
    struct Case {
        const char* name;
        platform::DosError opened;
    } cases[] = {
        {"\\autoexec.bat", 0},
        {"\\AUTOEXECUTE.BATCH", 0},  // cut to AUTOEXEC.BAT
        {"C:\\GAMES\\..\\AUTOEXEC.BAT", 0},
        {"GAMES.BAT", 0},  // in the current folder
        {"\\NOSUCH.BAT", platform::kFileNotFound},
        {"\\NOWHERE\\A.BAT", platform::kPathNotFound},
        {"\\..\\AUTOEXEC.BAT", platform::kPathNotFound},
        {"\\A+B.BAT", platform::kPathNotFound},
        {"\\A.B.C", platform::kPathNotFound},
        {"\\AUTOEXEC.BAT\\X", platform::kPathNotFound},
        {"\\GAMES", platform::kAccessDenied},  // a folder
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file.Open(c.name, platform::Access::ReadOnly), c.opened) << c.name;
        file.Close();
    }

    // a-umlaut (84h) is written as A-umlaut (8Eh), and found again by either.
    std::optional<platform::DriveLock> lock(std::in_place);
    ASSERT_EQ(lock->Take(platform::kDrivePatience, [] {}), "");
    platform::TextFile text;
    ASSERT_EQ(text.RewriteThroughTemp("\\\x84rger.txt"), 0);
    text.Write({reinterpret_cast<const std::uint8_t*>("ja"), 2});
    ASSERT_EQ(text.Close(), 0);
    lock.reset();
    EXPECT_EQ(file.Open("\\\x8ERGER.TXT", platform::Access::ReadOnly), 0);
    file.Close();
    Close();
    const std::string bytes = image.Bytes();
    const TestLayout layout(bytes, image.VolumeOffset());
    EXPECT_NO_THROW(testing::RootEntry(bytes, layout, "\x8ERGER   TXT"));
    std::string fsck;
    EXPECT_EQ(image.Fsck(&fsck), 0) << fsck;
}

// Another run may write the volume while this one reads it (the menu stays open meanwhile): each
// file is read by the FAT as it now stands, not as it was read before.
TEST_F(ImageDrive, AFileIsReadByTheFatAsItNowStands) {
    const FatImage small(
        {.fat_bits = 16, .size_kib = 16384, .at_sector = 0, .mkfs_options = "-s 1"});
    const std::time_t when = testing::LocalTime(2002, 2, 2, 2, 2, 2);
    small.Put("/A.TXT", std::string(1000, 'a'), when);  // two clusters
    ASSERT_EQ(platform::OpenImageDrive(small.path().string(), {}), "");
    const auto read = [](const char* name) {
        platform::DosFile file;
        std::string text(4096, '\0');
        std::uint32_t done = 0;
        if (file.Open(name, platform::Access::ReadOnly) != 0 ||
            file.Read(text.data(), static_cast<std::uint32_t>(text.size()), done) != 0)
            return std::string("(cannot be read)");
        return text.substr(0, done);
    };
    EXPECT_EQ(read("\\A.TXT"), std::string(1000, 'a'));
    // A.TXT's first cluster goes to B.TXT, and the new A.TXT starts where the old one ended.
    testing::Shell("MTOOLS_SKIP_CHECK=1 mdel -i '" + small.path().string() + "' ::/A.TXT");
    small.Put("/B.TXT", "b", when);
    small.Put("/A.TXT", std::string(1000, 'n'), when);
    EXPECT_EQ(read("\\A.TXT"), std::string(1000, 'n'));
    Close();
}

// The catalogue's folder, however it was named on the command line, stands in messages as DOS
// keeps a current folder: from the root, in capitals, "\" between the names.
TEST_F(ImageDrive, TheFolderIsShownAsDosKeepsIt) {
    Open();
    for (const char* named : {"\\games", "/GAMES/", "\\GAMES\\..\\games\\.", "C:\\Games", "."}) {
        ASSERT_EQ(platform::SetImageFolder(named), 0) << named;
        EXPECT_EQ(platform::HostPath("GAMES.BAT"), image.path().string() + ":\\GAMES\\GAMES.BAT")
            << named;
    }
    ASSERT_EQ(platform::SetImageFolder("/"), 0);
    EXPECT_EQ(platform::HostPath("GAMES.BAT"), image.path().string() + ":\\GAMES.BAT");
    Close();
}

// DOS deletes a file by marking its entry alone, so a long name's pieces stay behind it: a new
// entry never takes that slot, where a reader would take the orphan pieces for its long name. When
// the pieces stand right before the folder's end mark, the new entry goes past it and the end mark
// becomes a deleted entry, so that readers go on to it.
TEST_F(ImageDrive, ANewEntryKeepsAwayFromAnOrphanLongName) {
    for (const char* mark : {"\xE5", "\x00"}) {
        SCOPED_TRACE(mark[0] ? "deleted entry behind the pieces" : "end mark behind the pieces");
        const FatImage fresh(
            {.fat_bits = 16, .size_kib = 16384, .at_sector = 0, .mkfs_options = ""});
        fresh.Put("/A long name.txt", "long\r\n", testing::LocalTime(2001, 1, 1, 0, 0, 0));
        std::string bytes = fresh.Bytes();
        const TestLayout layout(bytes, 0);
        const std::uint64_t orphan = testing::RootEntry(bytes, layout, "ALONGN~1TXT");
        testing::Patch(fresh, orphan, std::string(mark, 1));
        ASSERT_EQ(platform::OpenImageDrive(fresh.path().string(), {}), "");
        {
            platform::DriveLock lock;
            ASSERT_EQ(lock.Take(platform::kDrivePatience, [] {}), "");
            platform::TextFile text;
            ASSERT_EQ(text.RewriteThroughTemp("\\CONFIG.SYS"), 0);
            text.Write({reinterpret_cast<const std::uint8_t*>("FILES=9\r\n"), 9});
            ASSERT_EQ(text.Close(), 0);
        }
        Close();
        bytes = fresh.Bytes();
        EXPECT_EQ(bytes[orphan], '\xE5') << "the new entry went behind the orphan long name";
        EXPECT_EQ(fresh.Type("/CONFIG.SYS"), "FILES=9\r\n");
        EXPECT_NO_THROW(testing::RootEntry(bytes, layout, "CONFIG  SYS"));
    }
}

}  // namespace
}  // namespace vellmora::app
