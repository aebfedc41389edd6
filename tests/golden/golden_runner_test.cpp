// The golden case runner: what a failing case shows, and the update mode that writes a new case's
// expectations.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/golden/golden_case.h"
#include "tests/support/temp_drive.h"

namespace vellmora::testing {
namespace {

constexpr const char* kGamesBat = "@ECHO OFF\r\nPATH C:\\DOS\r\n";

// A scratch folder to build a case in (RunGoldenCase makes its own drive), with the update mode
// off whatever the environment says.
class GoldenRunner : public ::testing::Test {
  protected:
    GoldenRunner() {
        if (const char* update = std::getenv("VELLMORA_GOLDEN_UPDATE")) saved_update_ = update;
        unsetenv("VELLMORA_GOLDEN_UPDATE");
    }
    ~GoldenRunner() override {
        if (saved_update_) setenv("VELLMORA_GOLDEN_UPDATE", saved_update_->c_str(), 1);
    }
    std::optional<std::string> saved_update_;

    void Case(std::string_view name, std::string_view bytes) const { folder.Write(name, bytes); }
    ::testing::AssertionResult Run() const { return RunGoldenCase(folder.root()); }
    TempDrive folder;
};

bool Contains(const ::testing::AssertionResult& result, std::string_view text) {
    return std::string_view(result.message()).find(text) != std::string_view::npos;
}

TEST_F(GoldenRunner, FailureShowsOutcomeAndFileBytesWithTheirOffset) {
    Case("drive/GAMES.BAT", kGamesBat);
    Case("args", "GAMES\n");
    Case("expect", "exit 1\n");
    Case("expected/AUTOEXEC.BAT", "@ECHO OFF\r\nPATH D:\\DOS\r\n");
    Case("expected/CONFIG.SYS", "FILES=30\r\n");
    const auto result = Run();
    ASSERT_FALSE(result);
    for (const char* text : {
             "the run ends in \"restart warm\", expected \"exit 1\"\n",
             "no screen.txt\n",
             "AUTOEXEC.BAT differs at offset 16 (10h); expected 24 bytes, actual 24:\n"
             "  expected 0010: 44 3A 5C 44 4F 53 0D 0A",
             "  actual   0010: 43 3A 5C 44 4F 53 0D 0A",
             "CONFIG.SYS is missing\n",
         })
        EXPECT_TRUE(Contains(result, text)) << text << "\nnot in:\n" << result.message();
}

TEST_F(GoldenRunner, UnusedOrMalformedInputFailsTheCase) {
    const struct {
        const char* file;
        const char* bytes;
        const char* message;
    } cases[] = {
        {"keys", "Enter\nEsc\n", "2 scripted input events were not used"},
        {"keys", "Dwn\n", "keys, line 1: no key is called \"Dwn\""},
        {"machine", "mouse\ncolour\n", "machine, line 2: \"colour\" is none of"},
        {"screen.txt", "|x\ncursor 1,1\n", "screen.txt: screen literal, line 2"},
        {"drive_from", "nosuch\n", "drive_from: no shared drive"},
    };
    for (const auto& c : cases) {
        TempDrive scratch;
        scratch.Write("args", "NOSUCH");
        scratch.Write("expect", "exit 1\n");
        scratch.Write(c.file, c.bytes);
        const auto result = RunGoldenCase(scratch.root());
        EXPECT_TRUE(Contains(result, c.message)) << c.message << "\nnot in:\n" << result.message();
    }
}

// A new case is drive/, args and keys; the update run writes the rest, a normal run never does.
TEST_F(GoldenRunner, UpdateModeWritesTheExpectationsThatANormalRunThenMeets) {
    Case("drive/GAMES.BAT", kGamesBat);
    Case("args", "GAMES /C");
    const std::string before = folder.Listing();
    const auto first = Run();
    ASSERT_FALSE(first);
    EXPECT_TRUE(Contains(first, "no expect file\nno screen.txt\n")) << first.message();
    EXPECT_TRUE(Contains(first, "AUTOEXEC.BAT should not be there (24 bytes)\n"))
        << first.message();
    EXPECT_EQ(folder.Listing(), before);

    setenv("VELLMORA_GOLDEN_UPDATE", "1", 1);
    const auto update = Run();
    unsetenv("VELLMORA_GOLDEN_UPDATE");
    ASSERT_TRUE(update) << update.message();
    EXPECT_EQ(folder.Read("expect"), "restart cold\n");
    EXPECT_EQ(folder.Read("expected/AUTOEXEC.BAT"), kGamesBat);
    EXPECT_FALSE(folder.Exists("expected/GAMES.BAT"));  // unchanged drive files are not copied
    const std::string screen = folder.Read("screen.txt");
    EXPECT_EQ(screen.substr(screen.find("attr")), "attr a=1F\n|a\ncursor 1,6 normal\n");

    const auto again = Run();
    EXPECT_TRUE(again) << again.message();
}

// A shared drive's files are on the drive with the case's own, which win: the installed .BAT is
// the case's, the .SYS the shared drive's, and only what the run changed is an expectation.
TEST_F(GoldenRunner, ASharedDriveLiesUnderTheCasesOwnFiles) {
    Case("drive_from", "five_entries\n");
    Case("drive/GAMES.BAT", "@ECHO OWN\r\n");
    Case("args", "GAMES");
    setenv("VELLMORA_GOLDEN_UPDATE", "1", 1);
    const auto update = Run();
    unsetenv("VELLMORA_GOLDEN_UPDATE");
    ASSERT_TRUE(update) << update.message();
    EXPECT_EQ(folder.Read("expect"), "restart warm\n");
    EXPECT_EQ(folder.Read("expected/AUTOEXEC.BAT"), "@ECHO OWN\r\n");
    EXPECT_EQ(folder.Read("expected/CONFIG.SYS").substr(0, 25), "DEVICE=C:\\DOS\\HIMEM.SYS\r\n");
    EXPECT_EQ(Listing(folder.Path("expected")), "AUTOEXEC.BAT CONFIG.SYS");
}

}  // namespace
}  // namespace vellmora::testing
