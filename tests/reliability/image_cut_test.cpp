// A whole install and a whole editor save on a disk image, ended at every one of their steps into
// the image and its undo journal, as a kill and as each power loss worth trying there: the next
// start finds the image byte for byte as before the run or as after it, its journal gone, and a
// run afterwards writes it right. What "after" is, fsck.fat and mtools judge.

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/fat/fat_drive.h"
#include "platform/headless/headless.h"
#include "platform/image/disk_image.h"
#include "platform/image_drive.h"
#include "platform/runtime.h"
#include "tests/app/run_program.h"
#include "tests/platform/image/crash_harness.h"
#include "tests/support/fat_image.h"
#include "tests/support/key_script.h"
#include "tests/support/startup_pair.h"
#include "tests/support/temp_drive.h"

namespace vellmora {
namespace {

namespace fs = std::filesystem;
using platform::Outcome;
using testing::CutRun;
using testing::FatImage;
using testing::kGamesBat;
using testing::kGamesSys;
using testing::ReadFile;
using testing::WriteFile;

class ImageCuts : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"mkfs.fat", "mcopy", "fsck.fat"})
            if (testing::Shell(std::string("command -v ") + tool + " >/dev/null") != 0)
                GTEST_SKIP() << tool << " is not installed (scripts/setup test)";
        image.emplace(testing::FatImageRecipe{
            .fat_bits = 16, .size_kib = 16384, .at_sector = 0, .mkfs_options = ""});
        image->Put("/AUTOEXEC.BAT", "PATH C:\\DOS\r\n", testing::LocalTime(1994, 5, 31, 6, 22, 0));
        image->Put("/CONFIG.SYS", "FILES=20\r\n", testing::LocalTime(1994, 5, 31, 6, 22, 0));
        image->MakeFolder("/GAMES");
        image->Put("/GAMES/VELLMORA.CFG", "GAMES\r\nGames\r\nWith the mouse.\r\n",
                   testing::LocalTime(1996, 2, 1, 12, 0, 0));
        image->Put("/GAMES/GAMES.BAT", kGamesBat, testing::LocalTime(1996, 2, 29, 23, 59, 58));
        image->Put("/GAMES/GAMES.SYS", kGamesSys, testing::LocalTime(1996, 3, 1, 0, 0, 2));
        disk = image->path();
        before = image->Bytes();
    }
    ~ImageCuts() override { platform::fat::UseDrive(nullptr); }

    // The run on the image's \GAMES folder, as vellmora-image starts it, with keys for the
    // headless machine; true when it got as far as the keys or the install let it.
    bool RunOnImage(const char* command_tail, const char* keys) {
        if (!platform::OpenImageDrive(disk.string(), {}).empty()) return false;
        if (platform::SetImageFolder("\\GAMES") != 0) return false;
        testing::ScriptInput(machine, keys);
        const std::optional<Outcome> outcome = testing::RunProgramWhileInputLasts(command_tail);
        platform::fat::UseDrive(nullptr);
        return !outcome || outcome->kind == Outcome::Kind::Restart;
    }

    // The disk as the run leaves it undisturbed, from before; then before again.
    std::string After(const std::function<bool()>& run) {
        EXPECT_EQ(testing::RunCut(INT_MAX, {}, run), CutRun::Finished);
        const std::string after = ReadFile(disk);
        WriteFile(disk, before);
        return after;
    }

    // Every cut of run: the image before, or after as is_after tells; from before, the same run
    // undisturbed then gives an image after.
    void CutEverywhere(const std::function<bool()>& run,
                       const std::function<bool(const std::string&)>& is_after) {
        const fs::path journal = disk.string() + ".vellmora-undo";
        const int cuts = testing::CutAtEveryStep(
            [&] {
                WriteFile(disk, before);
                fs::remove(journal);
            },
            run,
            [&] {
                ::testing::internal::CaptureStderr();
                std::unique_ptr<platform::image::DiskImage> next;
                EXPECT_EQ(platform::image::DiskImage::Open(disk, next), "");
                next.reset();
                ::testing::internal::GetCapturedStderr();
                const std::string now = ReadFile(disk);
                const bool was_before = now == before;
                EXPECT_TRUE(was_before || is_after(now));
                EXPECT_FALSE(fs::exists(journal));
                if (!was_before) return;
                EXPECT_EQ(testing::RunCut(INT_MAX, {}, run), CutRun::Finished);
                EXPECT_TRUE(is_after(ReadFile(disk)));
            });
        EXPECT_GT(cuts, 8);
    }

    platform::headless::Machine machine;
    std::optional<FatImage> image;
    std::filesystem::path disk;  // the file the runs open: the image, or a VHD made of it
    std::string before;          // its bytes
};

TEST_F(ImageCuts, AnInstallCutAtAnyStepLeavesTheImageBeforeOrAfter) {
    const auto install = [&] { return RunOnImage("GAMES", ""); };
    const std::string after = After(install);
    WriteFile(image->path(), after);
    EXPECT_EQ(image->Type("/AUTOEXEC.BAT"), kGamesBat);
    EXPECT_EQ(image->Type("/CONFIG.SYS"), kGamesSys);
    EXPECT_EQ(image->Fsck(), 0);
    CutEverywhere(install, [&](const std::string& now) { return now == after; });
}

TEST_F(ImageCuts, AnEditorSaveCutAtAnyStepLeavesTheImageBeforeOrAfter) {
    // F1 on the only entry, a letter typed into each half, F2.
    const auto save = [&] { return RunOnImage("", "F1\n\"x\"\nF6\n\"y\"\nF2\n"); };
    // A saved file is dated when it was saved: after is both texts saved, as mtools reads them,
    // on a volume fsck.fat finds clean.
    const auto saved = [&](const std::string&) {
        return image->Type("/GAMES/GAMES.BAT") == std::string("x") + kGamesBat + "\x1A" &&
               image->Type("/GAMES/GAMES.SYS") == std::string("y") + kGamesSys + "\x1A" &&
               image->Fsck() == 0;
    };
    WriteFile(image->path(), After(save));
    EXPECT_TRUE(saved(ReadFile(disk)));
    WriteFile(image->path(), before);
    CutEverywhere(save, saved);
}

// A dynamic VHD made by qemu-img from the image, its free space in blocks never written (a 3 MiB
// file of zeros first, so that the new files' clusters lie past the first block): the install
// grows the file by a block, under the journal with the file's old length, and a cut anywhere
// leaves the whole file, its length included, as before or after. qemu-img reads the disk back for
// mtools and fsck.fat, and the end footer an emulator reads is the copy at 0.
TEST_F(ImageCuts, AnInstallThatGrowsADynamicVhdCutAtAnyStepLeavesItBeforeOrAfter) {
    if (testing::Shell("command -v qemu-img >/dev/null") != 0)
        GTEST_SKIP() << "qemu-img is not installed (scripts/setup test)";
    image->Put("/ZEROS.DAT", std::string(3 << 20, '\0'), testing::LocalTime(1995, 1, 1, 0, 0, 0));
    disk = image->path().parent_path() / "dos.vhd";
    ASSERT_EQ(testing::Shell("qemu-img convert -f raw -O vpc -o subformat=dynamic '" +
                             image->path().string() + "' '" + disk.string() + "'"),
              0);
    before = ReadFile(disk);

    const auto install = [&] { return RunOnImage("GAMES", ""); };
    const std::string after = After(install);
    ASSERT_GT(after.size(), before.size());
    EXPECT_TRUE(after.substr(0, 512) == after.substr(after.size() - 512));
    WriteFile(disk, after);
    ASSERT_EQ(testing::Shell("qemu-img convert -f vpc -O raw '" + disk.string() + "' '" +
                             image->path().string() + "'"),
              0);
    EXPECT_EQ(image->Type("/AUTOEXEC.BAT"), kGamesBat);
    EXPECT_EQ(image->Type("/CONFIG.SYS"), kGamesSys);
    EXPECT_EQ(image->Fsck(), 0);
    CutEverywhere(install, [&](const std::string& now) { return now == after; });
}

}  // namespace
}  // namespace vellmora
