// A card's own block device as the image, and an image file that a loop device is over. A loop
// device stands in for the card: opened exclusively, refused while it is mounted, its undo journal
// kept in the user's state folder and looked for there at every start; the file behind a loop
// device is refused with the way out. Each needs root and loop devices, and says so when it skips.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/image/disk_image.h"
#include "tests/platform/image/crash_harness.h"
#include "tests/platform/image/transactions.h"
#include "tests/support/temp_drive.h"

namespace vellmora::platform::image {
namespace {

namespace fs = std::filesystem;
using ::vellmora::testing::Applied;
using ::vellmora::testing::Change;
using ::vellmora::testing::CutRun;
using ::vellmora::testing::Opened;
using ::vellmora::testing::ReadFile;
using ::vellmora::testing::RunCut;
using ::vellmora::testing::TempDrive;
using ::vellmora::testing::Transact;
using ::vellmora::testing::WriteFile;

constexpr std::size_t kCardSize = 4 * 1024 * 1024;

const std::vector<Change> kChanges = {
    {.offset = 0, .bytes = "boot"},
    {.offset = 1024 * 1024 + 300, .bytes = "a file's new bytes"},
};

std::string Output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// The loop devices are the machine's, and other tests and other suites at the same time take them
// too: one that takes the lowest free device (losetup -f) between a detach and an attach under the
// same name, or that opens a device while it is looked at, would fail a test that is right. Every
// test that makes loop devices holds this lock while it has any; the end-to-end cases take it too.
class LoopDevicesHeld {
  public:
    LoopDevicesHeld()
        : fd_(open("/tmp/vellmora-tests-loop-devices.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
        if (fd_ >= 0) flock(fd_, LOCK_EX);
    }
    ~LoopDevicesHeld() {
        if (fd_ >= 0) close(fd_);
    }
    LoopDevicesHeld(const LoopDevicesHeld&) = delete;
    LoopDevicesHeld& operator=(const LoopDevicesHeld&) = delete;

  private:
    int fd_;
};

// A loop device over a file, detached by its name at the end.
class LoopDevice {
  public:
    explicit LoopDevice(const fs::path& file)
        : name_(Output("losetup -f --show '" + file.string() + "'")) {}
    // Detached, and gone: the kernel lets a loop device go only at its last close, which a
    // program looking at the loop devices meanwhile (another losetup) can hold up for a moment.
    ~LoopDevice() {
        if (name_.empty()) return;
        std::system(("losetup -d " + name_).c_str());
        const fs::path backing =
            fs::path("/sys/block") / fs::path(name_).filename() / "loop" / "backing_file";
        for (int tries = 0; tries < 500 && fs::exists(backing); ++tries)
            usleep(10'000);
    }
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;
    const std::string& name() const { return name_; }

  private:
    std::string name_;
};

std::string CardBytes() {
    return std::string(kCardSize / 2, 'c') + std::string(kCardSize / 2, 'd');
}

// The card's contents in a file, and a state folder of the test's own; the loop devices held
// for the whole test, which may detach one and attach another under the same name.
struct CardFixture {
    LoopDevicesHeld loop_devices;
    TempDrive folder;
    fs::path file = folder.Path("card.img");
    fs::path state = folder.Path("state");
    std::string before = CardBytes();

    CardFixture() {
        WriteFile(file, before);
        setenv("XDG_STATE_HOME", state.c_str(), 1);
    }
    ~CardFixture() { unsetenv("XDG_STATE_HOME"); }
};

#define SKIP_WITHOUT_LOOP(loop)                  \
    if (geteuid() != 0 || (loop).name().empty()) \
    GTEST_SKIP() << "loop devices cannot be made here (root and losetup are needed)"

TEST(BlockDevice, ACardsDeviceIsTheImageAndItsJournalLiesInTheStateFolder) {
    CardFixture fixture;
    LoopDevice card(fixture.file);
    SKIP_WITHOUT_LOOP(card);
    {
        std::unique_ptr<DiskImage> image = Opened(card.name());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->Format(), DiskFormat::Raw);
        EXPECT_EQ(image->DiskSize(), kCardSize);
        EXPECT_EQ(image->CanonicalPath(), card.name());
        // Exclusively: no second opener meanwhile.
        std::unique_ptr<DiskImage> second;
        EXPECT_EQ(DiskImage::Open(card.name(), second),
                  card.name() +
                      " is in use: a file system on it is mounted, or another program "
                      "holds it");
    }
    ASSERT_TRUE(Transact(card.name(), kChanges));
    const std::string after = Applied(fixture.before, kChanges);
    EXPECT_TRUE(ReadFile(fixture.file) == after);

    // A run cut short in its commit, once the card was written: the next start finds the journal
    // in the state folder, named after the device, and puts the card back.
    const fs::path journal =
        fixture.state / "vellmora" / (fs::path(card.name()).filename().string() + ".vellmora-undo");
    const std::vector<Change> more = {{.offset = 7, .bytes = "cut short"}};
    ASSERT_EQ(RunCut(6, {}, [&] { return Transact(card.name(), more); }), CutRun::Cut);
    EXPECT_TRUE(fs::exists(journal));
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(Opened(card.name()));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("was put back"), std::string::npos);
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_TRUE(ReadFile(fixture.file) == after);
}

// A card cut short in its commit, then another card under the same kernel name (there is no
// stable name here to tell them apart): its journal is not the other card's, and both are left,
// whether the other card's size tells it apart or only its bytes do.
TEST(BlockDevice, TheJournalOfOneCardIsNotPutOntoAnother) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string refusal;  // a part of the message
    };
    const Case cases[] = {
        {"another size", std::string(kCardSize * 2, 'o'), " was made for another file than "},
        {"the same size, other bytes", std::string(kCardSize, 'o'),
         " was left by a run cut short on another card than the one now in "},
        // The first card's bytes but one where the cut-short run wrote, which was neither.
        {"the same size, one byte apart", "boox" + CardBytes().substr(4),
         " was left by a run cut short on another card than the one now in "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CardFixture fixture;
        std::string device;
        {
            LoopDevice card(fixture.file);
            SKIP_WITHOUT_LOOP(card);
            device = card.name();
            ASSERT_EQ(RunCut(6, {}, [&] { return Transact(card.name(), kChanges); }), CutRun::Cut);
        }
        const fs::path other = fixture.folder.Path("other.img");
        WriteFile(other, c.bytes);
        if (std::system(("losetup " + device + " '" + other.string() + "' 2>/dev/null").c_str()) !=
            0)
            GTEST_SKIP() << device << " was taken meanwhile";
        const fs::path journal =
            fixture.state / "vellmora" / (fs::path(device).filename().string() + ".vellmora-undo");
        std::unique_ptr<DiskImage> image;
        const std::string failed = DiskImage::Open(device, image);
        std::system(("losetup -d " + device).c_str());
        EXPECT_NE(failed.find("the undo journal " + journal.string() + c.refusal + device),
                  std::string::npos)
            << failed;
        EXPECT_FALSE(image);
        EXPECT_TRUE(fs::exists(journal));
        EXPECT_TRUE(ReadFile(other) == c.bytes);
    }
}

TEST(BlockDevice, AMountedCardIsRefused) {
    CardFixture fixture;
    LoopDevice card(fixture.file);
    SKIP_WITHOUT_LOOP(card);
    const fs::path at = fixture.folder.Path("mounted");
    fs::create_directory(at);
    if (std::system(("mkfs.ext2 -q " + card.name() + " >/dev/null 2>&1").c_str()) != 0 ||
        mount(card.name().c_str(), at.c_str(), "ext2", 0, nullptr) != 0)
        GTEST_SKIP() << "an ext2 file system cannot be mounted here";
    const std::string before = ReadFile(fixture.file);
    std::unique_ptr<DiskImage> image;
    const std::string failed = DiskImage::Open(card.name(), image);
    const bool untouched = ReadFile(fixture.file) == before;
    umount(at.c_str());
    EXPECT_EQ(failed, card.name() + " is mounted at " + at.string() +
                          ": unmount it first (umount " + at.string() +
                          "), or run vellmora in that folder instead");
    EXPECT_FALSE(image);
    EXPECT_TRUE(untouched);
}

TEST(BlockDevice, AnImageFileThatALoopDeviceIsOverIsRefusedWithTheWayOut) {
    CardFixture fixture;
    {
        LoopDevice loop(fixture.file);
        SKIP_WITHOUT_LOOP(loop);
        std::unique_ptr<DiskImage> image;
        EXPECT_EQ(DiskImage::Open(fixture.file, image),
                  fixture.file.string() + " backs the loop device " + loop.name() +
                      ", through which the kernel may write it meanwhile: unmount it and detach " +
                      loop.name() + " (udisksctl loop-delete -b " + loop.name() +
                      ", or losetup -d " + loop.name() +
                      "), or run vellmora in the folder where it is mounted instead");
        EXPECT_FALSE(image);
    }
    // Detached, it is an image like any other.
    EXPECT_TRUE(Transact(fixture.file, kChanges));
    EXPECT_TRUE(ReadFile(fixture.file) == Applied(fixture.before, kChanges));
}

}  // namespace
}  // namespace vellmora::platform::image
