// A replacement's temporary file is never more open than the file it replaces, not even for the
// moment between its creation and its first change of mode. That moment is seen at the change of
// its owner, which the replacement makes first: this program takes the place of fchown to look.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>

#include "platform/dosfile.h"
#include "platform/host_features.h"
#include "tests/support/host_features.h"
#include "tests/support/temp_drive.h"

namespace {
mode_t mode_at_first_chown = 0;
}  // namespace

extern "C" int fchown(int fd, uid_t owner, gid_t group) {
    struct stat st {};
    if (mode_at_first_chown == 0 && fstat(fd, &st) == 0) mode_at_first_chown = st.st_mode & 07777;
    return static_cast<int>(syscall(SYS_fchown, fd, owner, group));
}

namespace vellmora::platform {
namespace {

namespace fs = std::filesystem;

TEST(TemporaryFile, IsMadeWithTheModeOfTheFileItReplaces) {
    const vellmora::testing::HostFeaturesSaved features;
    const mode_t saved_umask = umask(022);
    for (const bool unnamed : {true, false}) {
        host::HostFeatures().unnamed_temp = unnamed;
        for (const mode_t mode : {0600, 0640, 0700}) {
            SCOPED_TRACE(::testing::Message()
                         << (unnamed ? "unnamed " : "named ") << std::oct << mode);
            vellmora::testing::TempDrive drive;
            drive.Write("CONFIG.SYS", "OLD");
            fs::permissions(drive.Path("CONFIG.SYS"), fs::perms(mode));
            mode_at_first_chown = 0;
            DosFile file;
            ASSERT_EQ(file.CreateThroughTemp("CONFIG.SYS"), 0);
            std::uint32_t done = 0;
            ASSERT_EQ(file.Write("NEW", 3, done), 0);
            ASSERT_EQ(file.Close(), 0);
            EXPECT_EQ(mode_at_first_chown, mode);
            EXPECT_EQ(fs::status(drive.Path("CONFIG.SYS")).permissions(), fs::perms(mode));
            EXPECT_EQ(drive.Read("CONFIG.SYS"), "NEW");
        }
    }
    umask(saved_umask);
}

}  // namespace
}  // namespace vellmora::platform
