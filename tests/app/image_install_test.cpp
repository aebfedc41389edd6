// Installing a pair on a disk image drive: the FAT volume written in place, judged by mtools,
// fsck.fat and a comparison of the image's bytes, never by the program's own FAT code.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/install.h"
#include "app/state.h"
#include "platform/dosfile.h"
#include "platform/fat/fat_drive.h"
#include "platform/headless/headless.h"
#include "platform/image_drive.h"
#include "platform/runtime.h"
#include "tests/app/run_program.h"
#include "tests/support/fat_image.h"
#include "tests/support/fat_layout.h"
#include "tests/support/journal_in_the_way.h"
#include "tests/support/startup_pair.h"
#include "tests/support/temp_drive.h"

namespace vellmora::app {
namespace {

using platform::Outcome;
using testing::FatImage;
using testing::FatImageRecipe;
using testing::kOldAutoexec;
using testing::kOldConfig;
using testing::Le16;
using testing::Patch;
using testing::RootEntry;
using testing::TestLayout;

// Every byte that differs between before and after lies in the FATs, the fixed root folder,
// FSInfo, or a cluster that was free before; the first that does not, or empty.
std::string StrayChange(const std::string& before, const std::string& after, std::uint64_t at) {
    const TestLayout layout(before, at);
    if (before.size() != after.size()) return "the image changed its size";
    const std::uint64_t cluster_bytes =
        std::uint64_t{layout.bytes_per_sector} * layout.sectors_per_cluster;
    for (std::uint64_t i = 0; i < before.size(); ++i) {
        if (before[i] == after[i]) continue;
        if (i >= layout.FatByte(0) && i < layout.Byte(layout.DataSector())) continue;
        if (layout.fsinfo && i >= layout.Byte(layout.fsinfo) && i < layout.Byte(layout.fsinfo + 1))
            continue;
        if (i >= layout.Byte(layout.DataSector())) {
            const auto n = static_cast<std::uint32_t>(
                (i - layout.Byte(layout.DataSector())) / cluster_bytes + 2);
            if (layout.Entry(before, n) == 0) continue;
            // A folder's own sectors (FAT32's root, a subfolder) take the new entries.
            if (layout.Entry(after, n) == layout.Entry(before, n) &&
                (n == TestLayout::U32(before, at + 44) || layout.bits != 32))
                continue;
        }
        return "byte " + std::to_string(i) + " changed";
    }
    return {};
}

class ImageInstall : public ::testing::Test {
  protected:
    ~ImageInstall() override { platform::fat::UseDrive(nullptr); }

    // The usual pair in the root, GAMES's pair in \GAMES, dated.
    static void Arrange(const FatImage& image) {
        image.Put("/AUTOEXEC.BAT", kOldAutoexec, testing::LocalTime(1994, 5, 31, 6, 22, 0));
        image.Put("/CONFIG.SYS", kOldConfig, testing::LocalTime(1994, 5, 31, 6, 22, 0));
        image.MakeFolder("/GAMES");
        image.Put("/GAMES/GAMES.BAT",
                  "@ECHO OFF\r\nLH MOUSE\r\n\x1A"
                  "after the end",
                  testing::LocalTime(1996, 2, 29, 23, 59, 58));
        image.Put("/GAMES/GAMES.SYS", "DEVICE=C:\\DOS\\HIMEM.SYS\r\n",
                  testing::LocalTime(1996, 3, 1, 0, 0, 2));
    }
    static void Open(const FatImage& image, const platform::VolumeChoice& choice = {}) {
        ASSERT_EQ(platform::OpenImageDrive(image.path().string(), choice), "");
        ASSERT_EQ(platform::SetImageFolder("\\GAMES"), 0);
        ASSERT_EQ(platform::DriveProblem(), "");
    }

    platform::headless::Machine machine;
};

TEST_F(ImageInstall, WritesThePairAsMtoolsAndFsckReadIt) {
    struct Case {
        const char* what;
        FatImageRecipe recipe;
        platform::VolumeChoice choice;
        const char* volume;  // as the restart is told it
    } cases[] = {
        {.what = "FAT12 floppy, unpartitioned",
         .recipe = {.fat_bits = 12, .size_kib = 1440, .at_sector = 0, .mkfs_options = ""},
         .choice = {.partition = 0, .offset = 0, .has_offset = false},
         .volume = "@@0"},
        {.what = "FAT16 at sector 63, by its partition number",
         .recipe = {.fat_bits = 16, .size_kib = 16384, .at_sector = 63, .mkfs_options = ""},
         .choice = {.partition = 1, .offset = 0, .has_offset = false},
         .volume = "1"},
        {.what = "FAT32 at sector 2048, by @@OFFSET",
         .recipe = {.fat_bits = 32, .size_kib = 40960, .at_sector = 2048, .mkfs_options = "-s 1"},
         .choice = {.partition = 0, .offset = 2048 * 512, .has_offset = true},
         .volume = "@@1048576"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::ResetProgramState();
        const FatImage image(c.recipe);
        Arrange(image);
        const std::string before = image.Bytes();
        Open(image, c.choice);

        const Outcome outcome = testing::RunProgram("GAMES");
        EXPECT_EQ(outcome.kind, Outcome::Kind::Restart);
        const std::vector<platform::EnvironmentSetting> restart = platform::RestartDriveVariables();
        ASSERT_EQ(restart.size(), 2u);
        EXPECT_EQ(restart[0].name, "VELLMORA_IMAGE");
        EXPECT_EQ(restart[0].value, std::filesystem::canonical(image.path()).string());
        EXPECT_EQ(restart[1].name, "VELLMORA_IMAGE_VOLUME");
        EXPECT_EQ(restart[1].value, c.volume);
        platform::fat::UseDrive(nullptr);

        EXPECT_EQ(image.Names("/"), "AUTOEXEC.BAT CONFIG.SYS GAMES");
        EXPECT_EQ(image.Type("/AUTOEXEC.BAT"), "@ECHO OFF\r\nLH MOUSE\r\n");
        EXPECT_EQ(image.Type("/CONFIG.SYS"), "DEVICE=C:\\DOS\\HIMEM.SYS\r\n");
        EXPECT_EQ(image.Modified("/AUTOEXEC.BAT"), testing::LocalTime(1996, 2, 29, 23, 59, 58));
        EXPECT_EQ(image.Modified("/CONFIG.SYS"), testing::LocalTime(1996, 3, 1, 0, 0, 2));
        std::string fsck;
        EXPECT_EQ(image.Fsck(&fsck), 0) << fsck;
        EXPECT_EQ(StrayChange(before, image.Bytes(), image.VolumeOffset()), "");
    }
}

TEST_F(ImageInstall, TheSamePairAgainLeavesTheImageBytesAndTimeAlone) {
    const FatImage image({.fat_bits = 16, .size_kib = 16384, .at_sector = 0, .mkfs_options = ""});
    Arrange(image);
    Open(image);
    InstallConfiguration("GAMES");
    const std::string installed = image.Bytes();
    struct stat before {};
    stat(image.path().c_str(), &before);

    InstallConfiguration("GAMES");
    struct stat after {};
    stat(image.path().c_str(), &after);
    EXPECT_EQ(image.Bytes(), installed);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// With 512-byte clusters, FAT12 entry 341 straddles the FAT's first two sectors, in both copies.
TEST_F(ImageInstall, AFat12EntryAcrossTwoSectorsIsWrittenInBoth) {
    const FatImage image(
        {.fat_bits = 12, .size_kib = 1440, .at_sector = 0, .mkfs_options = "-s 1"});
    Arrange(image);
    const std::string three_clusters = std::string(1400, 'e') + "\r\n";
    image.Put("/GAMES/BIG.BAT", three_clusters, testing::LocalTime(2001, 1, 1, 0, 0, 0));
    image.Put("/GAMES/BIG.SYS", "FILES=40\r\n", testing::LocalTime(2001, 1, 1, 0, 0, 0));
    // Clusters 2 to 10 hold the files so far; the filler takes them up to 339, so that the new
    // \AUTOEXEC.BAT goes into 340 to 342.
    image.Put("/FILLER.DAT", std::string(329 * 512, 'x'), testing::LocalTime(2000, 1, 1, 0, 0, 0));
    const std::string before = image.Bytes();
    Open(image);

    InstallConfiguration("BIG");
    platform::fat::UseDrive(nullptr);
    EXPECT_EQ(image.Type("/AUTOEXEC.BAT"), three_clusters);
    std::string fsck;
    EXPECT_EQ(image.Fsck(&fsck), 0) << fsck;
    EXPECT_EQ(StrayChange(before, image.Bytes(), image.VolumeOffset()), "");
    const TestLayout layout(image.Bytes(), 0);
    bool straddled = false;
    for (std::uint32_t n = 2; n < layout.clusters + 2; ++n)
        straddled |= n % 341 == 0 && layout.Entry(image.Bytes(), n) != layout.Entry(before, n);
    EXPECT_TRUE(straddled) << "the install never wrote an entry across two FAT sectors";
}

// As on a folder: a read-only \CONFIG.SYS is error 5, and the old pair stays.
TEST_F(ImageInstall, AReadOnlyConfigSysEndsTheRunWithError5AndLeavesTheOldPair) {
    const FatImage image({.fat_bits = 16, .size_kib = 16384, .at_sector = 0, .mkfs_options = ""});
    Arrange(image);
    image.Attrib("/CONFIG.SYS", "+r");
    const std::string before = image.Bytes();
    Open(image);

    const Outcome outcome = testing::RunProgram("GAMES");
    EXPECT_EQ(outcome.exit_code, 5);
    platform::fat::UseDrive(nullptr);
    EXPECT_EQ(image.Bytes(), before);
}

// A replaced file keeps its attributes (the archive bit set) and its creation fields, its access
// date becomes its modification date, and the FAT32 entries it gives up and takes keep their top
// four bits.
TEST_F(ImageInstall, AReplacedFileKeepsItsEntrysOtherFieldsAndFat32sTopBits) {
    const FatImage image(
        {.fat_bits = 32, .size_kib = 40960, .at_sector = 0, .mkfs_options = "-s 1"});
    Arrange(image);
    image.Attrib("/AUTOEXEC.BAT", "+h -a");
    std::string bytes = image.Bytes();
    const TestLayout layout(bytes, 0);
    // FAT32's root folder is the chain at cluster 2, here one cluster.
    std::uint64_t entry = layout.ClusterByte(2);
    while (bytes.compare(entry, 11, "AUTOEXECBAT") != 0)
        entry += 32;
    const std::uint32_t old_cluster = TestLayout::U16(bytes, entry + 26);
    const std::uint64_t old_fat_entry = layout.FatByte(0) + old_cluster * 4;
    for (int copy = 0; copy < 2; ++copy)
        Patch(image, layout.FatByte(copy) + old_cluster * 4 + 3, "\xFF");  // end mark, top bits set
    bytes = image.Bytes();
    const std::string created = bytes.substr(entry + 13, 5);
    Open(image);

    InstallConfiguration("GAMES");
    platform::fat::UseDrive(nullptr);
    const std::string after = image.Bytes();
    EXPECT_EQ(static_cast<unsigned char>(after[entry + 11]), 0x22) << "hidden and archive";
    EXPECT_EQ(after.substr(entry + 13, 5), created) << "the creation time and date";
    EXPECT_EQ(after.substr(entry + 18, 2), after.substr(entry + 24, 2)) << "the access date";
    EXPECT_EQ(TestLayout::U32(after, old_fat_entry), 0xF0000000u) << "the old cluster, freed";
    std::string fsck;
    EXPECT_EQ(image.Fsck(&fsck), 0) << fsck;
}

// The pair reaches the image at the commit; a commit that fails (here the undo journal cannot be
// made) installs nothing and says so, with exit status 1.
TEST_F(ImageInstall, ACommitThatFailsInstallsNothingAndSaysSo) {
    const FatImage image({.fat_bits = 16, .size_kib = 16384, .at_sector = 0, .mkfs_options = ""});
    Arrange(image);
    const std::string before = image.Bytes();
    Open(image);
    testing::JournalInTheWay in_the_way;

    const Outcome outcome = testing::RunProgram("GAMES");
    platform::fat::UseDrive(nullptr);
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_TRUE(State.HostMessage.starts_with("nothing was installed: ")) << State.HostMessage;
    EXPECT_FALSE(State.Installed.AutoexecReplaced || State.Installed.ConfigReplaced);
    EXPECT_EQ(image.Bytes(), before);
}

// FAT32's root folder is a chain like any folder's: a full one grows by a cluster for a new entry.
TEST_F(ImageInstall, AFullFat32RootFolderGrowsForANewFile) {
    const FatImage image(
        {.fat_bits = 32, .size_kib = 40960, .at_sector = 0, .mkfs_options = "-s 1"});
    const std::time_t when = testing::LocalTime(1999, 12, 31, 23, 59, 58);
    image.Put("/AUTOEXEC.BAT", kOldAutoexec, when);
    image.MakeFolder("/GAMES");
    image.Put("/GAMES/GAMES.BAT", "ECHO GAMES\r\n", when);
    image.Put("/GAMES/GAMES.SYS", "FILES=30\r\n", when);
    // 16 entries fill the root's one cluster of 512 bytes.
    for (int i = 0; i < 14; ++i)
        image.Put("/FILE" + std::to_string(i) + ".TXT", "x", when);
    Open(image);

    InstallConfiguration("GAMES");
    platform::fat::UseDrive(nullptr);
    EXPECT_EQ(image.Type("/CONFIG.SYS"), "FILES=30\r\n");
    EXPECT_EQ(image.Modified("/CONFIG.SYS"), when);
    EXPECT_NE(image.Names("/").find("CONFIG.SYS"), std::string::npos) << image.Names("/");
    const std::string after = image.Bytes();
    EXPECT_LT(TestLayout(after, 0).Entry(after, 2), 0x0FFFFFF8u) << "the root's chain did not grow";
    std::string fsck;
    EXPECT_EQ(image.Fsck(&fsck), 0) << fsck;
}

// DOS's answers when a volume has no room: a full fixed root folder is error 5, no free cluster
// 101; either ends the run with its error and the image as it was.
TEST_F(ImageInstall, NoRoomEndsTheRunWithDossErrorAndLeavesTheImage) {
    struct Case {
        const char* what;
        std::function<void(const FatImage&)> fill;
        int exit_code;
    } cases[] = {
        {"a root folder of 16 entries, all taken",
         [](const FatImage& image) {
             // With \AUTOEXEC.BAT and \GAMES; the install needs one more for \CONFIG.SYS.
             for (int i = 0; i < 14; ++i)
                 image.Put("/FILE" + std::to_string(i) + ".TXT", "x",
                           testing::LocalTime(2000, 1, 1, 0, 0, 0));
         },
         5},
        {"no free cluster left",
         [](const FatImage& image) {
             // A file as large as every free cluster together.
             const std::string bytes = image.Bytes();
             const TestLayout layout(bytes, 0);
             std::uint64_t free = 0;
             for (std::uint32_t n = 2; n < layout.clusters + 2; ++n)
                 free += layout.Entry(bytes, n) == 0;
             image.Put(
                 "/FILLER.DAT",
                 std::string(free * layout.bytes_per_sector * layout.sectors_per_cluster, 'f'),
                 testing::LocalTime(2000, 1, 1, 0, 0, 0));
         },
         101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::ResetProgramState();
        const FatImage image(
            {.fat_bits = 12, .size_kib = 1440, .at_sector = 0, .mkfs_options = "-r 16"});
        image.Put("/AUTOEXEC.BAT", kOldAutoexec, testing::LocalTime(1994, 5, 31, 6, 22, 0));
        image.MakeFolder("/GAMES");
        image.Put("/GAMES/GAMES.BAT", "ECHO GAMES\r\n", testing::LocalTime(1996, 1, 1, 0, 0, 0));
        image.Put("/GAMES/GAMES.SYS", "FILES=30\r\n", testing::LocalTime(1996, 1, 1, 0, 0, 0));
        c.fill(image);
        const std::string before = image.Bytes();
        Open(image);
        const Outcome outcome = testing::RunProgram("GAMES");
        EXPECT_EQ(outcome.exit_code, c.exit_code);
        platform::fat::UseDrive(nullptr);
        EXPECT_EQ(image.Bytes(), before);
    }
}

// A volume damaged where a run would write, or laid out so that no reader agrees on it, is refused
// before anything is written: one line, and the image as it was.
TEST_F(ImageInstall, ADamagedVolumeIsRefusedWithOneLineAndLeftAlone) {
    struct Case {
        const char* what;
        int fat_bits;
        // Damages the image; the layout and the root entries' places are the test's own reading.
        std::function<void(const FatImage&, const TestLayout&, const std::string&)> damage;
        const char* said;  // a part of the line
    } cases[] = {
        {"\\AUTOEXEC.BAT cross-linked with \\CONFIG.SYS", 16,
         [](const FatImage& image, const TestLayout& layout, const std::string& bytes) {
             const std::uint64_t config = RootEntry(bytes, layout, "CONFIG  SYS");
             Patch(image, RootEntry(bytes, layout, "AUTOEXECBAT") + 26,
                   bytes.substr(config + 26, 2));
         },
         "are cross-linked"},
        {"a chain that loops", 16,
         [](const FatImage& image, const TestLayout& layout, const std::string& bytes) {
             const unsigned first =
                 TestLayout::U16(bytes, RootEntry(bytes, layout, "AUTOEXECBAT") + 26);
             for (int copy = 0; copy < 2; ++copy)
                 Patch(image, layout.FatByte(copy) + first * 2, Le16(first));
         },
         "loops"},
        {"a cluster out of range", 16,
         [](const FatImage& image, const TestLayout& layout, const std::string& bytes) {
             Patch(image, RootEntry(bytes, layout, "AUTOEXECBAT") + 26, Le16(0xFFF0));
         },
         "outside its clusters"},
        {"a free entry inside a chain", 16,
         [](const FatImage& image, const TestLayout& layout, const std::string& bytes) {
             const unsigned first =
                 TestLayout::U16(bytes, RootEntry(bytes, layout, "CONFIG  SYS") + 26);
             for (int copy = 0; copy < 2; ++copy)
                 Patch(image, layout.FatByte(copy) + first * 2, Le16(0));
         },
         "free cluster"},
        {"a folder that holds itself", 16,
         [](const FatImage& image, const TestLayout& layout, const std::string& bytes) {
             const unsigned games =
                 TestLayout::U16(bytes, RootEntry(bytes, layout, "GAMES      ") + 26);
             // After ".", "..", GAMES.BAT and GAMES.SYS.
             Patch(image, layout.ClusterByte(games) + 4 * 32,
                   "SELF       \x10" + std::string(14, '\0') + Le16(games) + std::string(4, '\0'));
         },
         "cross-linked"},
        {"a dirty boot sector", 16,
         [](const FatImage& image, const TestLayout&, const std::string&) {
             Patch(image, 37, "\x01");
         },
         "dirty"},
        {"a FAT marked not cleanly unmounted", 16,
         [](const FatImage& image, const TestLayout& layout, const std::string&) {
             for (int copy = 0; copy < 2; ++copy)
                 Patch(image, layout.FatByte(copy) + 2, Le16(0x7FFF));
         },
         "dirty"},
        {"FAT copies that differ where the run writes", 16,
         [](const FatImage& image, const TestLayout& layout, const std::string& bytes) {
             const unsigned first =
                 TestLayout::U16(bytes, RootEntry(bytes, layout, "AUTOEXECBAT") + 26);
             Patch(image, layout.FatByte(1) + first * 2, Le16(0xFFF7));
         },
         "FAT copies differ"},
        {"FAT32 with mirroring off", 32,
         [](const FatImage& image, const TestLayout&, const std::string&) {
             Patch(image, 40, "\x80");
         },
         "mirroring"},
        {"no FAT at all", 16,
         [](const FatImage& image, const TestLayout&, const std::string&) {
             Patch(image, 16, std::string(1, '\0'));
         },
         "no FAT"},
        {"0 bytes per sector", 16,
         [](const FatImage& image, const TestLayout&, const std::string&) {
             Patch(image, 11, std::string(2, '\0'));
         },
         "neither a partition table nor a FAT volume"},
        {"clusters of 64 KiB", 16,
         [](const FatImage& image, const TestLayout&, const std::string&) {
             Patch(image, 13, "\x80");
         },
         "64 KiB"},
        {"a FAT too small for its clusters", 16,
         [](const FatImage& image, const TestLayout&, const std::string&) {
             Patch(image, 22, Le16(1));
         },
         "cannot hold"},
        {"a FAT16 count in a FAT32 layout", 16,
         [](const FatImage& image, const TestLayout& layout, const std::string&) {
             Patch(image, 17, Le16(0));
             Patch(image, 22, Le16(0));
             Patch(image, 36, Le16(layout.fat_sectors) + Le16(0));
         },
         "readers would disagree"},
        {"an image cut short", 16,
         [](const FatImage& image, const TestLayout&, const std::string& bytes) {
             testing::WriteFile(image.path(), bytes.substr(0, bytes.size() / 2));
         },
         "cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FatImage image({.fat_bits = c.fat_bits,
                              .size_kib = c.fat_bits == 32 ? 40960u : 16384u,
                              .at_sector = 0,
                              .mkfs_options = c.fat_bits == 32 ? "-s 1" : ""});
        Arrange(image);
        const std::string arranged = image.Bytes();
        c.damage(image, TestLayout(arranged, 0), arranged);
        const std::string damaged = image.Bytes();

        std::string problem = platform::OpenImageDrive(image.path().string(), {});
        if (problem.empty()) {
            EXPECT_EQ(platform::SetImageFolder("\\GAMES"), 0);
            problem = platform::DriveProblem();
            // Every fault but one fsck.fat repairs: mirroring is the volume's own setting.
            if (c.fat_bits != 32) {
                EXPECT_NE(problem.find("fsck.fat"), std::string::npos) << problem;
            }
        }
        platform::fat::UseDrive(nullptr);
        EXPECT_NE(problem.find(c.said), std::string::npos) << problem;
        EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
        EXPECT_EQ(image.Bytes(), damaged);
    }
}

}  // namespace
}  // namespace vellmora::app
