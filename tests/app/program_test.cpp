// The start-up screen, the mode decision and the final step, run as the whole program.

#include "app/program.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>

#include "app/colors.h"
#include "app/command_line.h"
#include "app/state.h"
#include "platform/headless/headless.h"
#include "platform/keys.h"
#include "platform/mouse.h"
#include "platform/restart.h"
#include "tests/app/run_program.h"
#include "tests/support/temp_drive.h"

namespace vellmora::app {
namespace {

using platform::Outcome;
using testing::RunProgram;
using testing::TempDrive;

// Columns 19 to 61 of rows 1 to 5 hold the banner on 80 columns; nothing else is written there.
TEST(Banner, StandsInRowsOneToFiveBetweenColumns19And61) {
    TempDrive drive;
    platform::headless::Machine machine;
    // MISSING names a configuration that the empty drive has no files for, so the run ends without
    // a restart and the start-up screen stays to be read.
    RunProgram("MISSING");

    // Both arrays hold 1-based columns, indexed by row - 1. Row 5 ends at 61 because its
    // 20-character text starts in column 42: 42 + 20 - 1 = 61.
    const int first[] = {19, 20, 20, 19, 26};
    const int last[] = {46, 60, 59, 61, 61};  // where each row's pieces end
    for (int row = 1; row <= 5; ++row) {
        const std::string text = machine.Row(static_cast<std::uint8_t>(row));
        // The searches return 0-based positions, hence the + 1 below. On a blank row they return
        // npos, and npos + 1 wraps to 0, which matches no entry of first, so a missing row fails.
        const auto begin = text.find_first_not_of(' ');
        const auto end = text.find_last_not_of(' ');
        EXPECT_EQ(begin + 1, static_cast<std::size_t>(first[row - 1])) << "row " << row;
        // Only an upper bound, since a piece that ends in blanks looks shorter than it is; row 4
        // is held to its exact end after the loop.
        EXPECT_LE(end + 1, static_cast<std::size_t>(last[row - 1])) << "row " << row;
        EXPECT_EQ(machine.Attrs(1, static_cast<std::uint8_t>(row), 1), "1F");
        EXPECT_EQ(machine.Attrs(80, static_cast<std::uint8_t>(row), 1), "1F");
    }
    EXPECT_EQ(machine.Row(4).find_last_not_of(' ') + 1, 61u);
    // Row 1 holds the same six-character piece twice, in columns 19-24 and 41-46.
    EXPECT_EQ(machine.Chars(19, 1, 6), machine.Chars(41, 1, 6));
    // The gap between the two copies: 16 cells from column 25 reach column 40.
    EXPECT_EQ(machine.Chars(25, 1, 16), std::string(16, ' '));
    EXPECT_EQ(machine.Chars(42, 5, 20), "Drevask Enterprises.");
}

TEST(DirectMode, NothingToInstallSaysSoOnRowSixInWhiteOnBlue) {
    TempDrive drive;
    platform::headless::Machine machine;
    // A leading slash alone does not select the menu: only /C as the whole first word does, so
    // /NOSUCH is looked up as a configuration name.
    const Outcome outcome = RunProgram("/NOSUCH");

    EXPECT_EQ(outcome.kind, Outcome::Kind::Exit);
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(machine.Chars(1, 6, 31), "Configuration files not found. ");
    EXPECT_EQ(machine.Attrs(1, 6, 3), "1F 1F 1F");
    EXPECT_EQ(machine.Row(7), std::string(80, ' '));
    EXPECT_EQ(drive.Listing(), "");  // no root file created
}

struct RestartCase {
    const char* tail;
    std::uint16_t reset_flag;
    // GoogleTest finds this overload by argument-dependent lookup and prints a failing parameter
    // as its quoted tail instead of as raw bytes.
    friend void PrintTo(const RestartCase& c, std::ostream* out) { *out << '"' << c.tail << '"'; }
};

class DirectRestart : public ::testing::TestWithParam<RestartCase> {};

// One .BAT file is enough for an installation, and its bytes must arrive unchanged in
// AUTOEXEC.BAT. The flag is checked twice, in the returned outcome and in the platform's own
// state, because the two must agree.
TEST_P(DirectRestart, RestartsWarmOrColdByTheCommandLine) {
    TempDrive drive;
    drive.Write("GAMES.BAT", "@ECHO OFF\r\n");
    platform::headless::Machine machine;
    const Outcome outcome = RunProgram(GetParam().tail);

    ASSERT_EQ(outcome.kind, Outcome::Kind::Restart) << GetParam().tail;
    EXPECT_EQ(outcome.reset_flag, GetParam().reset_flag) << GetParam().tail;
    EXPECT_EQ(platform::ResetFlag(), GetParam().reset_flag);
    EXPECT_EQ(drive.Read("AUTOEXEC.BAT"), "@ECHO OFF\r\n");
}

// 0x1234 stands for a warm restart and 0 for a cold one. The switch is /C in either case as the
// second word; blanks and tabs before or between words do not matter, a later word such as EXTRA
// is ignored, and -c is no switch.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, DirectRestart,
    ::testing::Values(RestartCase{"GAMES", 0x1234}, RestartCase{"GAMES /c", 0x0000},
                      RestartCase{"GAMES /C EXTRA", 0x0000}, RestartCase{"GAMES /X", 0x1234},
                      RestartCase{"  GAMES\t/C", 0x0000}, RestartCase{"GAMES -c", 0x1234}));

struct MenuStartCase {
    std::uint8_t video_mode;
    std::array<platform::TextAttr, 6> pick_colors;
    platform::TextAttr pointer_attr;
};

// Before the catalogue is read, menu mode drops the keys typed ahead, shows the mouse pointer in
// its own colour and fills the pick list colours for the adapter.
TEST(MenuMode, PreparesKeyboardMouseAndColoursBeforeTheCatalogue) {
    const MenuStartCase cases[] = {
        {3, {0x3F, 0x31, 0x3E, 0x1E, 0x3F, 0x1E}, 0x4F},
        {2, {0x3F, 0x31, 0x3E, 0x1E, 0x3F, 0x1E}, 0x4F},
        {7, {0x07, 0x07, 0x0F, 0x70, 0x0F, 0x70}, 0x09},
    };
    for (const MenuStartCase& c : cases) {
        TempDrive drive;
        platform::headless::Machine machine({.video_mode = c.video_mode, .mouse_present = true});
        machine.Typeahead({platform::CharKey('x'), platform::kEnter});
        // With no catalogue on the drive the run ends with exit code 1 and no list to read keys,
        // so the empty keyboard buffer below comes from the start-up step.
        const Outcome outcome = RunProgram("");

        EXPECT_EQ(outcome.exit_code, 1);
        EXPECT_FALSE(platform::KeyPressed());
        EXPECT_EQ(State.PickColors, c.pick_colors) << "mode " << int{c.video_mode};
        ASSERT_TRUE(platform::MouseVisible());
        // The displayed cell includes the pointer and the read cell does not. Equal characters
        // with the pointer's own attribute show that the pointer only recolours the cell under it.
        const auto x = platform::MouseX(), y = platform::MouseY();
        EXPECT_EQ(platform::DisplayedCell(x, y).ch, platform::ReadCell(x, y).ch);
        EXPECT_EQ(platform::DisplayedCell(x, y).attr, c.pointer_attr)
            << "mode " << int{c.video_mode};
    }
}

struct ModeCase {
    const char* tail;
    bool direct;
    bool cold;
};

// The first word decides the mode: none, or exactly /C, means the menu. A cold restart needs /C as
// the first word in menu mode or as the second in direct mode, so "GAMES X /C", with the switch
// third, stays warm.
TEST(CommandLine, ModeAndRestartKind) {
    const ModeCase cases[] = {
        {"", false, false},          {"/C", false, true},    {"/c", false, true},
        {"/C GAMES", false, true},   {"/c /C", false, true}, {"GAMES", true, false},
        {"games /c", true, true},    {"/CC", true, false},   {"/CLEAN /C", true, true},
        {"GAMES X /C", true, false}, {"c", true, false},
    };
    for (const ModeCase& c : cases) {
        platform::headless::Machine machine;
        platform::SetCommandLine(c.tail);
        EXPECT_EQ(DirectModeRequested(), c.direct) << '"' << c.tail << '"';
        EXPECT_EQ(ColdRestartRequested(), c.cold) << '"' << c.tail << '"';
    }
}

}  // namespace
}  // namespace vellmora::app
