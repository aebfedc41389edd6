// The drive as a boundary: names resolved beneath its root, and the root found without a setting.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/dosfile.h"
#include "platform/drive_root.h"
#include "platform/host_errors.h"
#include "platform/host_path.h"
#include "tests/support/create_ways.h"
#include "tests/support/host_features.h"
#include "tests/support/temp_drive.h"

namespace vellmora::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::Eq;
using ::testing::HasSubstr;
using ::vellmora::testing::CreateWay;
using ::vellmora::testing::kCreateWays;
using ::vellmora::testing::Listing;
using ::vellmora::testing::ReadFile;
using ::vellmora::testing::TempDrive;
using ::vellmora::testing::WriteFile;

// A folder beside the drive, where a link from inside it may try to lead.
class Outside {
  public:
    Outside() {
        // mkdtemp replaces the six X's in place, so it needs a writable string, and pattern then
        // holds the real name.
        std::string pattern = (fs::temp_directory_path() / "vellmora-outside-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder");
        root_ = pattern;
    }
    // remove_all deletes a link itself and does not follow it.
    ~Outside() { fs::remove_all(root_); }
    // A copy would remove the same folder a second time, perhaps while the other still uses it.
    Outside(const Outside&) = delete;
    Outside& operator=(const Outside&) = delete;
    const fs::path& root() const { return root_; }

  private:
    fs::path root_;
};

// Each test runs twice, with open_beneath on and off, and both ways of opening must give the same
// answers.
class DriveBoundaryTest : public ::testing::TestWithParam<bool> {
  protected:
    // Members are constructed before this body runs, so features_ exists before the flag changes.
    // Being declared first, it is also destroyed last, after the drive and the outside folder.
    DriveBoundaryTest() {
        host::HostFeatures().open_beneath = GetParam();
        drive.Write("BOOT/GAMES.BAT", "games");
        WriteFile(outside.root() / "SECRET.TXT", "secret");
        fs::create_directory(outside.root() / "EMPTY");
    }

    // The target need not exist. A relative one is resolved from the folder that holds the link,
    // not from the current folder.
    void Link(const char* name, const fs::path& target) const {
        fs::create_symlink(target, drive.Path(name));
    }

    ::vellmora::testing::HostFeaturesSaved features_;
    TempDrive drive;
    Outside outside;
};

// Every way in which a name may leave the drive answers as a missing path does, for reading and
// writing, and leaves what lies outside as it was.
TEST_P(DriveBoundaryTest, ANameThatLeadsOutOfTheDriveIsAPathNotFound) {
    const fs::path out = outside.root();
    // Gives something like ../vellmora-outside-Ab12Cd, which leads out of the drive's root because
    // both folders have the same parent.
    const fs::path relative_out = fs::path("..") / out.filename();
    Link("AUTOEXEC.BAT", out / "SECRET.TXT");         // absolute, out
    Link("CONFIG.SYS", relative_out / "SECRET.TXT");  // relative, out
    Link("OUT", out);                                 // a folder out
    Link("NEW.BAT", out / "EMPTY" / "NEW.BAT");       // to no file yet, out
    // Goes down into BOOT, back to the root and then above it. The path does not begin with "..",
    // so looking at its start alone would not show that it leaves the drive.
    Link("SNEAK.BAT", fs::path("BOOT/../..") / out.filename() / "SECRET.TXT");
    // A link to itself never reaches a file, and must give the same answer instead of an endless
    // search.
    Link("LOOP.BAT", "LOOP.BAT");
    const char* names[] = {
        "\\AUTOEXEC.BAT", "CONFIG.SYS",          "OUT\\SECRET.TXT", "OUT\\NEW.BAT",
        "NEW.BAT",        "SNEAK.BAT",           "LOOP.BAT",        "\\..\\AUTOEXEC.BAT",
        "..\\SECRET.TXT", "BOOT\\..\\..\\X.BAT",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        DosFile file;
        EXPECT_EQ(file.Open(name, Access::ReadOnly), kPathNotFound);
        EXPECT_EQ(file.Open(name, Access::ReadWrite), kPathNotFound);
        // Create would empty an existing target, and CreateThroughTemp could leave a temporary
        // file beside it. The two checks after the loop look for both kinds of damage outside.
        EXPECT_EQ(file.Create(name), kPathNotFound);
        EXPECT_EQ(file.CreateThroughTemp(name), kPathNotFound);
    }
    EXPECT_EQ(ReadFile(out / "SECRET.TXT"), "secret");
    EXPECT_EQ(Listing(out / "EMPTY"), "");
}

// A link that stays inside is followed, whether it is written relative or absolute, to a file or
// a folder; writing through it writes the file it leads to.
TEST_P(DriveBoundaryTest, ALinkThatStaysInsideTheDriveIsFollowed) {
    // The temporary folder may itself be reached through a link, so the absolute link below is
    // built on the resolved root.
    const fs::path root = fs::canonical(drive.root());
    Link("IN.BAT", "BOOT/GAMES.BAT");
    Link("ABS.BAT", root / "BOOT" / "GAMES.BAT");
    Link("BOOTS", "BOOT");
    Link("ROUND.BAT", "BOOT/../BOOT/./GAMES.BAT");
    // Relative to BOOT, this goes up to the root and down again, so ".." is allowed as long as the
    // path stays inside.
    fs::create_symlink("../BOOT/GAMES.BAT", drive.Path("BOOT/UP.BAT"));
    fs::create_symlink("NEW.BAT", drive.Path("BOOT/LATER.BAT"));  // to a file not made yet
    const struct {
        const char* name;
        const char* target;
    } cases[] = {
        {"IN.BAT", "BOOT/GAMES.BAT"},           {"\\ABS.BAT", "BOOT/GAMES.BAT"},
        {"BOOTS\\GAMES.BAT", "BOOT/GAMES.BAT"}, {"ROUND.BAT", "BOOT/GAMES.BAT"},
        {"BOOT\\UP.BAT", "BOOT/GAMES.BAT"},     {"boot\\later.bat", "BOOT/NEW.BAT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For BOOT/NEW.BAT, the first way makes the file and the next one replaces it, so both a
        // missing and an existing target are covered.
        for (const CreateWay create : kCreateWays) {
            DosFile file;
            ASSERT_EQ((file.*create)(c.name), 0);
            std::uint32_t done = 0;
            // The first five bytes of the name serve as content: "IN.BA", "\ABS.", "BOOTS" and so
            // on differ from case to case, so text left by the previous case cannot pass. Names
            // must therefore have at least five characters.
            ASSERT_EQ(file.Write(c.name, 5, done), 0);
            ASSERT_EQ(file.Close(), 0);
            EXPECT_EQ(drive.Read(c.target), std::string(c.name, 5));
            EXPECT_EQ(file.Open(c.name, Access::ReadWrite), 0);
        }
    }
    // Renaming a temporary file onto the link's own name would have turned the link into a regular
    // file. The listing also shows that no temporary file stays behind.
    EXPECT_TRUE(fs::is_symlink(drive.Path("BOOT/LATER.BAT")));
    EXPECT_EQ(Listing(drive.Path("BOOT")), "GAMES.BAT LATER.BAT NEW.BAT UP.BAT");
}

// Between the lookup and the open a folder of the path may be swapped for a link out of the drive:
// the open follows no link, so it is refused rather than led outside.
TEST_P(DriveBoundaryTest, ALinkPutInTheWayAfterTheLookUpIsNotFollowed) {
    // The same name exists outside, so an open that followed the link would succeed and be
    // noticed.
    WriteFile(outside.root() / "GAMES.BAT", "outside");
    // The looked-up name is kept across the swap below, standing in for a change made between the
    // two steps. A missing of 0 shows that the whole path was found first.
    const host::HostName name = host::LookUp("BOOT\\GAMES.BAT");
    ASSERT_EQ(name.missing, 0);
    fs::rename(drive.Path("BOOT"), drive.Path("BOOT.OLD"));
    Link("BOOT", outside.root());
    // O_TRUNC would empty the outside file during the open itself, so the refusal has to come
    // before that; the last check reads the file to make sure.
    for (const int flags : {O_RDONLY, O_RDWR | O_TRUNC}) {
        errno = 0;
        EXPECT_EQ(host::Open(name, flags), -1);
        EXPECT_EQ(host::ErrnoToDos(errno, 0), kPathNotFound) << errno;
    }
    EXPECT_EQ(ReadFile(outside.root() / "GAMES.BAT"), "outside");
}

INSTANTIATE_TEST_SUITE_P(Kernel, DriveBoundaryTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& kernel) {
                             // These become part of the test names, where googletest accepts
                             // letters, digits and underscores.
                             return kernel.param ? "openat2" : "component_walk";
                         });

// --- The drive root without VELLMORA_DRIVE -------------------------------------------------------

constexpr std::string_view kHostRoot = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";

// Builds one line as in /proc/self/mountinfo, where a space in a path is written \040: "/tmp/MY
// CARD" becomes "/tmp/MY\040CARD". Other characters that the kernel escapes, such as tabs and
// backslashes, are not handled, so point must hold none.
std::string MountLine(const std::string& point, std::string_view type) {
    std::string escaped;
    for (const char c : point)
        escaped += c == ' ' ? std::string("\\040") : std::string(1, c);
    // Two optional fields stand before the lone dash here, but one in kHostRoot, so the file
    // system type has to be found from the dash and not by counting fields.
    return "40 22 8:17 /some/root " + escaped + " rw,nosuid shared:7 master:2 - " +
           std::string(type) + " /dev/sdb1 rw\n";
}

TEST(DriveRoot, WithoutTheSettingTheMountOfTheCurrentFolderIsTheDriveWhenItIsADosOne) {
    TempDrive drive;
    drive.MakeFolder("MY CARD/BOOT");
    drive.MakeFolder("MY CARDS");
    const std::string card = fs::canonical(drive.Path("MY CARD"));
    // The search starts one folder below the mount point, so it has to find the mount that
    // contains the folder, not one of exactly that name.
    const std::string boot = card + "/BOOT";
    constexpr char kNoDrive[] = "set VELLMORA_DRIVE";
    constexpr char kLosesNames[] = "broken short name, so that DOS finds no \\AUTOEXEC.BAT";
    // vfat, msdos and umsdos are taken as they are. exfat and ext4 need AUTOEXEC.BAT or
    // CONFIG.SYS, in either case of letters, at the mount point itself; one in BOOT does not
    // count. fusefat is refused even with such a file. Where two mounts share a point, the later
    // line counts: vfat covered by ext4 is refused.
    const struct {
        const char* what;
        std::string mountinfo;
        const char* startup_file;  // written for the case, in the drive's folder
        const char* problem;       // a part of the refusal; nullptr: the card is the drive
    } cases[] = {
        {"vfat card", std::string(kHostRoot) + MountLine(card, "vfat"), nullptr, nullptr},
        {"msdos card", std::string(kHostRoot) + MountLine(card, "msdos"), nullptr, nullptr},
        {"umsdos card", std::string(kHostRoot) + MountLine(card, "umsdos"), nullptr, nullptr},
        {"exfat card", std::string(kHostRoot) + MountLine(card, "exfat"), nullptr, kNoDrive},
        {"exfat card with AUTOEXEC.BAT", std::string(kHostRoot) + MountLine(card, "exfat"),
         "MY CARD/AUTOEXEC.BAT", nullptr},
        {"FUSE exFAT", std::string(kHostRoot) + MountLine(card, "fuseblk.exfat"), nullptr,
         kNoDrive},
        {"fusefat", std::string(kHostRoot) + MountLine(card, "fuse.fusefat"), nullptr, kLosesNames},
        {"fusefat with AUTOEXEC.BAT", std::string(kHostRoot) + MountLine(card, "fuse.fusefat"),
         "MY CARD/AUTOEXEC.BAT", kLosesNames},
        {"bind mount with AUTOEXEC.BAT", std::string(kHostRoot) + MountLine(card, "ext4"),
         "MY CARD/autoexec.bat", nullptr},
        {"bind mount with CONFIG.SYS", std::string(kHostRoot) + MountLine(card, "ext4"),
         "MY CARD/CONFIG.SYS", nullptr},
        {"bind mount without them", std::string(kHostRoot) + MountLine(card, "ext4"), nullptr,
         kNoDrive},
        {"start-up files below the mount point", std::string(kHostRoot) + MountLine(card, "ext4"),
         "MY CARD/BOOT/AUTOEXEC.BAT", kNoDrive},
        {"the host's root", std::string(kHostRoot), nullptr, kNoDrive},
        {"NTFS", std::string(kHostRoot) + MountLine(card, "fuseblk"), nullptr, kNoDrive},
        {"a card mounted over the first",
         std::string(kHostRoot) + MountLine(card, "vfat") + MountLine(card, "ext4"), nullptr,
         kNoDrive},
        {"a neighbour's name as prefix", std::string(kHostRoot) + MountLine(card + "S", "vfat"),
         nullptr, kNoDrive},
        {"no mounts listed", "", nullptr, kNoDrive},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.startup_file) drive.Write(c.startup_file, "");
        // A null setting means that none is given. The mount list is passed as text, so nothing
        // has to be mounted for the test.
        const host::Drive found = host::FindDrive(nullptr, boot, c.mountinfo);
        EXPECT_EQ(found.root, c.problem ? "" : card);
        // Both arms of the conditional must have one type, hence the explicit Matcher. A found
        // drive has an empty problem, a refused one an empty root.
        EXPECT_THAT(found.problem,
                    c.problem ? ::testing::Matcher<std::string>(HasSubstr(c.problem)) : Eq(""));
        // Left in place, the file would make the next card without start-up files pass as a drive.
        if (c.startup_file) fs::remove(drive.Path(c.startup_file));
    }
}

// A drive that the setting names is taken on any mount, but one on fusefat is warned about.
TEST(DriveRoot, ASettingOnAMountThatLosesNamesIsWarnedAbout) {
    // The test makes no such folder: the answer rests on the mount list. MountLine writes the
    // space as \040, and the warning has to show it as a space again.
    const std::string card = "/media/my card";
    const struct {
        std::string_view type;
        const char* warning;  // empty: none
    } cases[] = {
        {"fuse.fusefat",
         "VELLMORA_DRIVE is on /media/my card, mounted by fusefat, a FUSE driver that writes each "
         "name it makes as a long name over a broken short name, so that DOS finds no "
         "\\AUTOEXEC.BAT or \\CONFIG.SYS written through it; vellmora-image works on the disk "
         "image itself"},
        {"vfat", ""},
        {"exfat", ""},
        {"ext4", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const std::string mountinfo = std::string(kHostRoot) + MountLine(card, c.type);
        EXPECT_EQ(host::MountWarning(mountinfo, card + "/BOOT"), c.warning);
    }
    EXPECT_EQ(host::MountWarning(kHostRoot, "/home/me/drive"), "");
}

TEST(DriveRoot, ASettingThatNamesNoFolderIsRefused) {
    TempDrive drive;
    drive.Write("FILE", "");
    // A missing path and a plain file get the same refusal. The folder passed as the current one
    // exists, but a wrong setting is reported and not passed over in its favour.
    for (const std::string& setting :
         {drive.Path("MISSING").string(), drive.Path("FILE").string()}) {
        const host::Drive found = host::FindDrive(setting.c_str(), drive.root(), "");
        EXPECT_EQ(found.root, "");
        EXPECT_EQ(found.problem, "VELLMORA_DRIVE names no folder: " + setting);
    }
}

// However the setting names the drive's folder, the root is its canonical path, whether the current
// folder lies in the drive, below a link to it, or elsewhere.
TEST(DriveRoot, TheSettingGivesTheCanonicalFolderHoweverItIsWritten) {
    TempDrive drive;
    drive.MakeFolder("CARD/BOOT");
    drive.MakeFolder("ELSEWHERE");
    const std::string top = fs::canonical(drive.root());
    const std::string card = top + "/CARD", boot = card + "/BOOT";
    fs::create_directory_symlink("CARD", drive.Path("LINK"));
    const struct {
        std::string setting;
        std::string current;
    } cases[] = {
        {card, card},
        {card, boot},
        {top + "/CARD/", boot},
        {top + "/./CARD", boot},
        {top + "/ELSEWHERE/../CARD", card},
        {top + "/LINK", boot},
        {top + "/LINK/BOOT/..", top + "/ELSEWHERE"},
        {card, top + "/ELSEWHERE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting + " from " + c.current);
        const host::Drive found = host::FindDrive(c.setting.c_str(), c.current, "");
        EXPECT_EQ(found.problem, "");
        EXPECT_EQ(found.root, card);
    }
}

// Without the setting, the refusal reaches every name: nothing is read or written anywhere.
TEST(DriveRoot, WithoutTheSettingOnTheHostsOwnFileSystemNoNameIsFound) {
    TempDrive drive;
    // Comes after the TempDrive is made, and before the first lookup, so that FindDrive without
    // arguments has to work from the current folder.
    unsetenv("VELLMORA_DRIVE");
    drive.Write("GAMES.BAT", "games");
    const host::Drive found = host::FindDrive();
    // On a machine whose temporary folder is on a DOS file system, a drive is rightly found and
    // the refusals below would not hold.
    if (found.problem.empty())
        GTEST_SKIP() << "the temporary folder is on a DOS drive: " << found.root;
    EXPECT_EQ(DriveProblem(), found.problem);
    DosFile file;
    // The file is there in the current folder, so kPathNotFound comes from the missing drive and
    // not from a missing file.
    EXPECT_EQ(file.Open("GAMES.BAT", Access::ReadOnly), kPathNotFound);
    EXPECT_EQ(file.CreateThroughTemp("\\AUTOEXEC.BAT"), kPathNotFound);
    EXPECT_EQ(drive.Listing(), "GAMES.BAT");
}

// A current folder that was removed, or whose path is too long to be named, ends the search at
// once with a reason, with or without the setting.
TEST(DriveRoot, AnUnreachableCurrentFolderIsRefusedAtOnce) {
    TempDrive drive;
    const fs::path start = fs::current_path();
    // The relative name lands in the drive's folder, which is the current one. Linux lets a
    // process remove the folder it stands in; after that its path can no longer be read.
    fs::create_directory("GONE");
    fs::current_path("GONE");
    fs::remove(drive.Path("GONE"));
    // The run with the setting has to come first, as the other one removes it from the
    // environment.
    for (const bool set : {true, false}) {
        if (!set) unsetenv("VELLMORA_DRIVE");
        EXPECT_THAT(DriveProblem(), HasSubstr("the current folder cannot be reached"));
        DosFile file;
        EXPECT_EQ(file.Create("\\AUTOEXEC.BAT"), kPathNotFound);
    }
    setenv("VELLMORA_DRIVE", drive.root().c_str(), 1);
    // start was saved as an absolute path, so it can be reached from the removed folder; the
    // relative mkdir calls below need a current folder that exists.
    fs::current_path(start);

    const std::string level(200, 'D');
    int depth = 0;
    // Each level adds 200 characters and a slash. With a start of 30 characters and a PATH_MAX of
    // 4096, 20 levels give 4050 and the 21st gives 4251, which ends the loop. Going down one
    // relative step at a time avoids ever passing the whole path to a call.
    for (std::size_t length = start.string().size(); length <= PATH_MAX; length += 201, ++depth) {
        ASSERT_EQ(mkdir(level.c_str(), 0700), 0);
        ASSERT_EQ(chdir(level.c_str()), 0);
    }
    char buffer[PATH_MAX];
    // Makes sure that the path really is too long before DriveProblem is asked about it.
    EXPECT_EQ(getcwd(buffer, sizeof buffer), nullptr);
    EXPECT_THAT(DriveProblem(), HasSubstr("the current folder cannot be reached"));
    // Climbs out the way it came, removing each folder from its parent by its short name. depth
    // counts the levels made, so the loop ends back in start.
    for (; depth > 0; --depth) {
        ASSERT_EQ(chdir(".."), 0);
        ASSERT_EQ(rmdir(level.c_str()), 0);
    }
    EXPECT_EQ(drive.Listing(), "");
}

}  // namespace
}  // namespace vellmora::platform
