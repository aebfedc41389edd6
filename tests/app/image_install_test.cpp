// Installing a pair on a disk image drive: the FAT volume written in place, judged by mtools,
// fsck.fat and a comparison of the image's bytes, never by the program's own FAT code.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "app/install.h"
#include "platform/dosfile.h"
#include "platform/fat/fat_drive.h"
#include "platform/headless/headless.h"
#include "platform/image_drive.h"
#include "platform/runtime.h"
#include "tests/app/run_program.h"
#include "tests/support/fat_image.h"
#include "tests/support/temp_drive.h"

namespace vellmora::app {
namespace {

using platform::Outcome;
using testing::FatImage;
using testing::FatImageSpec;

constexpr char kOldAutoexec[] = "PATH C:\\DOS\r\n";
constexpr char kOldConfig[] = "FILES=20\r\n";

// The test's own reading of a volume's layout, from the boot sector's fields: where the FATs, the
// fixed root folder and each cluster lie, and which clusters are free.
struct TestLayout {
    std::uint64_t base = 0;  // the volume's offset in the image
    unsigned bytes_per_sector = 0, sectors_per_cluster = 0, reserved = 0, fats = 0;
    unsigned root_entries = 0, fat_sectors = 0, fsinfo = 0, bits = 16;
    std::uint64_t clusters = 0;

    static unsigned U16(const std::string& b, std::uint64_t at) {
        return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
    }
    static std::uint32_t U32(const std::string& b, std::uint64_t at) {
        return U16(b, at) | static_cast<std::uint32_t>(U16(b, at + 2)) << 16;
    }

    TestLayout(const std::string& image, std::uint64_t at) : base(at) {
        bytes_per_sector = U16(image, at + 11);
        sectors_per_cluster = static_cast<unsigned char>(image[at + 13]);
        reserved = U16(image, at + 14);
        fats = static_cast<unsigned char>(image[at + 16]);
        root_entries = U16(image, at + 17);
        const std::uint32_t total = U16(image, at + 19) ? U16(image, at + 19) : U32(image, at + 32);
        fat_sectors = U16(image, at + 22) ? U16(image, at + 22) : U32(image, at + 36);
        if (U16(image, at + 22) == 0) fsinfo = U16(image, at + 48);
        clusters = (total - DataSector()) / sectors_per_cluster;
        bits = clusters < 4085 ? 12 : clusters < 65525 ? 16 : 32;
    }
    std::uint64_t DataSector() const {
        return reserved + fats * fat_sectors +
               (root_entries * 32 + bytes_per_sector - 1) / bytes_per_sector;
    }
    std::uint64_t Byte(std::uint64_t sector) const { return base + sector * bytes_per_sector; }
    std::uint64_t FatByte(int copy) const {
        return Byte(reserved + std::uint64_t(copy) * fat_sectors);
    }
    std::uint32_t Entry(const std::string& image, std::uint32_t n) const {
        const std::uint64_t fat = FatByte(0);
        if (bits == 12) {
            const unsigned word = U16(image, fat + n + n / 2);
            return n % 2 ? word >> 4 : word & 0xFFF;
        }
        return bits == 16 ? U16(image, fat + n * 2) : U32(image, fat + n * 4) & 0x0FFFFFFF;
    }
    std::uint64_t ClusterByte(std::uint32_t n) const {
        return Byte(DataSector() + std::uint64_t(n - 2) * sectors_per_cluster);
    }
};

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
        FatImageSpec spec;
        platform::VolumeChoice choice;
    } cases[] = {
        {.what = "FAT12 floppy, unpartitioned",
         .spec = {.fat_bits = 12, .size_kib = 1440, .at_sector = 0, .mkfs_options = ""},
         .choice = {.partition = 0, .offset = 0, .has_offset = false}},
        {.what = "FAT16 at sector 63, by its partition number",
         .spec = {.fat_bits = 16, .size_kib = 16384, .at_sector = 63, .mkfs_options = ""},
         .choice = {.partition = 1, .offset = 0, .has_offset = false}},
        {.what = "FAT32 at sector 2048, by @@OFFSET",
         .spec = {.fat_bits = 32, .size_kib = 40960, .at_sector = 2048, .mkfs_options = "-s 1"},
         .choice = {.partition = 0, .offset = 2048 * 512, .has_offset = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::ResetProgramState();
        const FatImage image(c.spec);
        Arrange(image);
        const std::string before = image.Bytes();
        Open(image, c.choice);

        const Outcome outcome = testing::RunProgram("GAMES");
        EXPECT_EQ(outcome.kind, Outcome::Kind::Restart);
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

}  // namespace
}  // namespace vellmora::app
