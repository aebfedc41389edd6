// DOS names with national letters (bytes from 80h up, code page 437) on a drive folder that holds
// its names in UTF-8, as a FAT card mounted with iocharset=utf8 shows them.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/dosfile.h"
#include "platform/host_features.h"
#include "tests/support/create_ways.h"
#include "tests/support/host_features.h"
#include "tests/support/temp_drive.h"

namespace vellmora::platform {
namespace {

namespace fs = std::filesystem;
using ::vellmora::testing::CreateWay;
using ::vellmora::testing::kCreateWays;

class NationalNames : public ::testing::Test {
  protected:
    std::string Host(std::string_view relative) const {
        return (fs::canonical(drive.root()) / relative).string();
    }
    vellmora::testing::HostFeaturesSaved features_;
    vellmora::testing::TempDrive drive;
};

TEST_F(NationalNames, ANameNotFoundAsWrittenIsFoundInItsUtf8Form) {
    drive.Write("SPIEL\u00e4.BAT", "ECHO UTF-8\r\n");            // 84h a-umlaut
    drive.Write("Gr\u00fc\u00dfe/\u00c7A.SYS", "FILES=30\r\n");  // 81h u-umlaut, E1h sharp s, 80h
    drive.Write("RAW\x84.BAT", "ECHO RAW\r\n");                  // a name in the card's own bytes
    drive.Write("RAW\u00e4.BAT", "ECHO UTF-8\r\n");
    struct Case {
        const char* dos_name;
        const char* host;
    } cases[] = {
        {"SPIEL\x84.BAT", "SPIEL\u00e4.BAT"},
        {"spiel\x84.bat", "SPIEL\u00e4.BAT"},  // ASCII letters in either case, as before
        {"\\GR\x81\xE1"
         "E\\\x80"
         "a.sys",
         "Gr\u00fc\u00dfe/\u00c7A.SYS"},  // a folder too
        {"RAW\x84.BAT", "RAW\x84.BAT"},   // the bytes as written come first
        {"raw\x84.bat", "RAW\x84.BAT"},   // ... also found case-insensitively
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HostPath(c.dos_name), Host(c.host)) << c.dos_name;
        DosFile file;
        EXPECT_EQ(file.Open(c.dos_name, Access::ReadWrite), 0) << c.dos_name;
    }
}

TEST_F(NationalNames, OnlyTheAsciiLettersFoldAlsoInTheUtf8Form) {
    drive.Write("SPIEL\u00e4.BAT", "");
    // 8Eh is the capital A-umlaut: a different letter to the byte matcher, as on the card's FAT.
    DosFile file;
    EXPECT_EQ(file.Open("SPIEL\x8E.BAT", Access::ReadOnly), kFileNotFound);
    EXPECT_EQ(file.Open("SPIEL.BAT", Access::ReadOnly), kFileNotFound);
}

TEST_F(NationalNames, ANewFileIsCreatedUnderTheUtf8Form) {
    drive.Write("M\u00fcLL/KEEP.TXT", "");
    for (const CreateWay create : kCreateWays) {
        DosFile file;
        ASSERT_EQ((file.*create)("M\x81LL\\NEU\x84.BAT"), 0);
        std::uint32_t done = 0;
        ASSERT_EQ(file.Write("ECHO NEU\r\n", 10, done), 0);
        ASSERT_EQ(file.Close(), 0);
        EXPECT_EQ(drive.Read("M\u00fcLL/NEU\u00e4.BAT"), "ECHO NEU\r\n");
        EXPECT_FALSE(drive.Exists("M\u00fcLL/NEU\x84.BAT"));
        // ... and found there again under the DOS name.
        ASSERT_EQ(file.Open("m\x81ll\\neu\x84.bat", Access::ReadWrite), 0);
        ASSERT_EQ(file.Close(), 0);
        fs::remove(drive.Path("M\u00fcLL/NEU\u00e4.BAT"));
    }
}

}  // namespace
}  // namespace vellmora::platform
