// A real full disk: a small file system mounted over the test's drive folder (a tmpfs, and a FAT
// image on a loop device where the machine has the tools and the driver), filled so that a copy or
// a save runs out of room part of the way. Each fails as the program's rules say and leaves the
// old file whole, with no temporary file; with room made again, the same operation succeeds.
// Mounting needs the right to mount (CI runs as root); without it the tests are skipped.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "memo/files.h"
#include "memo/record.h"
#include "platform/headless/headless.h"
#include "platform/host_path.h"
#include "platform/keys.h"
#include "platform/restart.h"
#include "platform/runtime.h"
#include "tests/app/run_program.h"
#include "tests/reliability/fault_table.h"
#include "tests/support/host_features.h"
#include "tests/support/temp_drive.h"

namespace vellmora {
namespace {

namespace fs = std::filesystem;
using platform::Outcome;

enum class Disk { Tmpfs, Fat };

// Runs a program with its arguments, without a shell; true when it ends with status 0.
bool Command(std::vector<std::string> args) {
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool KernelHas(const std::string& file_system) {
    std::FILE* list = std::fopen("/proc/filesystems", "r");
    if (list == nullptr) return false;
    char line[128];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, list))
        found = std::regex_search(line, std::regex("\\s" + file_system + "\\s*$"));
    std::fclose(list);
    return found;
}

// Mounts made from here on belong to this process alone, where the host lets it have mounts of its
// own, so that a test that dies leaves none behind.
void MountPrivately() {
    static const bool done =
        unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    (void)done;
}

// A file system of about 256 KiB mounted over the drive's folder for the test's life, and the
// drive's folder the current one on it. Mounted() says why not when it could not be.
class SmallDisk {
  public:
    SmallDisk(const testing::TempDrive& drive, Disk disk) : root_(drive.root()) {
        MountPrivately();
        if (disk == Disk::Tmpfs) {
            if (mount("vellmora", root_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") != 0)
                problem_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
        } else {
            image_ = root_.string() + ".img";
            if (!KernelHas("vfat")) {
                problem_ = "the kernel has no FAT driver";
            } else if (!Command({"mkfs.fat", "-C", image_, "256"})) {
                problem_ = "mkfs.fat cannot make a FAT image (dosfstools)";
            } else if (!Command({"mount", "-o", "loop", image_, root_.string()})) {
                problem_ = "cannot mount a FAT image on a loop device";
            }
        }
        mounted_ = problem_.empty();
        fs::current_path(root_);  // onto the mounted file system
    }
    ~SmallDisk() {
        fs::current_path("/");
        if (mounted_) umount2(root_.c_str(), MNT_DETACH);
        if (!image_.empty()) unlink(image_.c_str());
        fs::current_path(root_);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    const std::string& Problem() const { return problem_; }

    // Fills the disk with a file of its own, then frees room bytes of it again.
    void FillLeaving(std::size_t room) {
        const int fd = open((root_ / "FILLER.DAT").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'f');
        off_t size = 0;
        for (;;) {
            const ssize_t n = write(fd, block.data(), block.size());
            if (n <= 0) break;
            size += n;
        }
        ASSERT_EQ(errno, ENOSPC);
        ASSERT_EQ(ftruncate(fd, size > static_cast<off_t>(room) ? size - room : 0), 0);
        close(fd);
    }
    void Empty() { fs::remove(root_ / "FILLER.DAT"); }

  private:
    fs::path root_;
    std::string image_;
    std::string problem_;
    bool mounted_ = false;
};

const std::string kOldAutoexec = "@ECHO OFF\r\nPATH C:\\DOS\r\n";
const std::string kBigBatch = [] {
    std::string text;
    for (int i = 0; text.size() < 60000; ++i)
        text += "REM a long batch file, line " + std::to_string(i) + "\r\n";
    return text;
}();

struct DiskCase {
    Disk disk;
    bool unnamed_temp;  // temporary files without a name, where the file system makes them
    const char* name;
    friend void PrintTo(const DiskCase& c, std::ostream* out) { *out << c.name; }
};

class FullDisk : public ::testing::TestWithParam<DiskCase> {
  protected:
    FullDisk() : disk(drive, GetParam().disk) {
        platform::host::HostFeatures().unnamed_temp = GetParam().unnamed_temp;
    }
    void SetUp() override {
        if (!disk.Problem().empty()) GTEST_SKIP() << "no small disk: " << disk.Problem();
    }

    testing::HostFeaturesSaved features_;
    testing::TempDrive drive;
    SmallDisk disk;
};

TEST_P(FullDisk, AnInstallFailsWithError101AndLeavesTheOldStartUpFile) {
    drive.Write("AUTOEXEC.BAT", kOldAutoexec);
    drive.Write("BIG.BAT", kBigBatch);
    disk.FillLeaving(16 * 1024);
    {
        const platform::headless::Machine machine;
        const Outcome outcome = testing::RunProgram("BIG");
        EXPECT_EQ(outcome.kind, Outcome::Kind::Exit);
        EXPECT_EQ(outcome.exit_code, 101);
        EXPECT_TRUE(std::regex_match(machine.Row(6), testing::RunErrorLine(101))) << machine.Row(6);
    }
    EXPECT_EQ(drive.Read("AUTOEXEC.BAT"), kOldAutoexec);
    EXPECT_EQ(drive.Listing(), "AUTOEXEC.BAT BIG.BAT FILLER.DAT");

    disk.Empty();
    const platform::headless::Machine machine;
    EXPECT_EQ(testing::RunProgram("BIG").kind, Outcome::Kind::Restart);
    EXPECT_EQ(drive.Read("AUTOEXEC.BAT"), kBigBatch);
    EXPECT_EQ(drive.Listing(), "AUTOEXEC.BAT BIG.BAT");
}

// The new text needs room of its own beside the old file until it takes that file's place.
TEST_P(FullDisk, ASaveFailsWithStatus7AndLeavesTheOldFile) {
    drive.Write("BIG.BAT", kOldAutoexec);
    disk.FillLeaving(16 * 1024);
    std::vector<std::uint8_t> buffer(kBigBatch.begin(), kBigBatch.end());
    buffer.push_back(memo::kEndOfText);
    memo::MemoRecord m;
    memo::InitMemoText(m, static_cast<std::uint16_t>(buffer.size()), buffer.data());
    m.Modified = true;
    EXPECT_EQ(memo::SaveMemoFile(m, "BIG.BAT"), memo::MemoFileStatus::WriteFailed);
    EXPECT_TRUE(m.Modified);
    EXPECT_EQ(drive.Read("BIG.BAT"), kOldAutoexec);
    EXPECT_EQ(drive.Listing(), "BIG.BAT FILLER.DAT");

    disk.Empty();
    EXPECT_EQ(memo::SaveMemoFile(m, "BIG.BAT"), memo::MemoFileStatus::Ok);
    EXPECT_FALSE(m.Modified);
    EXPECT_EQ(drive.Read("BIG.BAT"), kBigBatch + '\x1A');
    EXPECT_EQ(drive.Listing(), "BIG.BAT");
}

// The editor's F2 on the full disk: its message on row 1, the old files whole, and the editor
// goes on with both texts; once room is made, a second F2 writes them and the editor leaves
// without a question.
TEST_P(FullDisk, TheEditorsFailedSaveKeepsBothTextsAndASecondSaveWritesThem) {
    drive.Write("VELLMORA.CFG",
                "BIG\r\nBig\r\nLong\r\nCLEAN\r\nClean\r\nNone\r\nWIN\r\nWindows\r\n\r\n");
    drive.Write("BIG.BAT", kBigBatch);
    drive.Write("BIG.SYS", "FILES=30\r\n");
    disk.FillLeaving(16 * 1024);
    platform::headless::Machine machine;
    machine.Keys({platform::kF1, platform::CharKey('x'), platform::kF6, platform::CharKey('y'),
                  platform::kF2});
    machine.Do([&] {
        EXPECT_EQ(machine.Chars(1, 1, 26), "Error writing to BIG.BAT  ");
        EXPECT_EQ(machine.Chars(1, 2, 1) + machine.Chars(1, 14, 1), "xy");
        EXPECT_EQ(drive.Read("BIG.BAT"), kBigBatch);
        EXPECT_EQ(drive.Read("BIG.SYS"), "FILES=30\r\n");
        EXPECT_EQ(drive.Listing(), "BIG.BAT BIG.SYS FILLER.DAT VELLMORA.CFG");
        disk.Empty();
    });
    machine.Keys({platform::kEsc, platform::kF2, platform::kEsc, platform::kEsc});
    const Outcome outcome = testing::RunProgram("");
    EXPECT_EQ(outcome.kind, Outcome::Kind::Exit);
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(drive.Read("BIG.BAT"), "x" + kBigBatch + '\x1A');
    EXPECT_EQ(drive.Read("BIG.SYS"), "yFILES=30\r\n\x1A");
    EXPECT_EQ(drive.Listing(), "BIG.BAT BIG.SYS VELLMORA.CFG");
}

INSTANTIATE_TEST_SUITE_P(Disks, FullDisk,
                         ::testing::Values(DiskCase{Disk::Tmpfs, true, "Tmpfs"},
                                           DiskCase{Disk::Tmpfs, false, "TmpfsNamedTemporaryFiles"},
                                           DiskCase{Disk::Fat, true, "Fat"}),
                         [](const auto& disk_info) { return std::string(disk_info.param.name); });

}  // namespace
}  // namespace vellmora
