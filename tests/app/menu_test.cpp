// The configuration menu as the whole program shows it: the window under the banner, the
// description row, and what the menu's ways out leave on the screen. (How each way out ends, with
// its files, is in the golden cases under tests/golden/cases/menu_*.)

#include "app/menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/editor.h"
#include "app/failure_report.h"
#include "app/install_report.h"
#include "app/state.h"
#include "pick/settings.h"
#include "platform/headless/headless.h"
#include "platform/runtime.h"
#include "tests/app/run_program.h"
#include "tests/support/key_script.h"
#include "tests/support/screen_snapshot.h"
#include "tests/support/temp_drive.h"

namespace vellmora::app {
namespace {

using platform::Outcome;
using platform::Rect;
using testing::TempDrive;

struct Entry {
    std::string base_name, title, description;
};

std::string Catalogue(const std::vector<Entry>& entries) {
    std::string text;
    for (const Entry& e : entries)
        text += e.base_name + "\r\n" + e.title + "\r\n" + e.description + "\r\n";
    return text;
}

const std::vector<Entry> kFive = {
    {"CLEAN", "Clean boot", "Plain DOS: no drivers, no TSRs."},
    {"GAMES", "Games with EMS", "HIMEM + EMM386, SB16 on A220 I5 D1."},
    {"WIN31", "Windows 3.1", ""},
    {"NETWORK", "Network", std::string(80, 'n')},
    {"MAXMEM", "Maximum memory", "Every driver in upper memory."},
};

std::vector<Entry> Numbered(int n) {
    std::vector<Entry> entries;
    for (int i = 1; i <= n; ++i) {
        entries.push_back({"CFG" + std::to_string(i), "Entry " + std::to_string(i),
                           "Description " + std::to_string(i)});
    }
    return entries;
}

// The program in menu mode on a drive with the catalogue, given the scripted input. Empty when
// the script ran out while the menu waited: the screen then stands as the menu left it waiting.
class Menu : public ::testing::Test {
  protected:
    std::optional<Outcome> Run(const std::vector<Entry>& entries, std::string_view script,
                               const platform::MachineConfig& config = {}) {
        machine.reset();
        machine.emplace(config);
        drive.Write("VELLMORA.CFG", Catalogue(entries));
        testing::ScriptInput(*machine, script);
        return testing::RunProgramWhileInputLasts("");
    }

    TempDrive drive;
    std::optional<platform::headless::Machine> machine;
};

TEST_F(Menu, TheFirstScreen) {
    ASSERT_FALSE(Run(kFive, ""));
    EXPECT_SCREEN(R"(
        |                  ·─══─·                ·─══─·
        |                   ║  ║ ╔═══ ║    ║    ╔╗╔╗ ╔══╗ ╔══╗ ╔══╗ ·
        |                   ╚╗╔╝ ╠══  ║    ║    ║╚╝║ ║  ║ ╠═╦╝ ╠══╣
        |                  · ╚╝  ╚═══ ╚═══ ╚═══ ║  ║ ╚══╝ ║ ╚═ ║  ║  ·
        |                         ─══─            Drevask Enterprises.
        |
        |
        |                             ╒═ Configurations ══╕
        |                             │ Clean boot        │
        |                             │ Games with EMS    │
        |                             │ Windows 3.1       │
        |                             │ Network           │
        |                             │ Maximum memory    │
        |                             ╘═══════════════════╛
        |
        |
        |
        |
        |
        |
        |
        |
        |
        |
        |Plain DOS: no drivers, no TSRs.
        attr b=1F f=31 h=3E s=1E w=3F d=1B
        |b
        |b
        |b
        |b
        |b
        |b
        |b
        |bbbbbbbbbbbbbbbbbbbbbbbbbbbbbffhhhhhhhhhhhhhhhhfffb
        |bbbbbbbbbbbbbbbbbbbbbbbbbbbbbfsssssssssssssssssssfb
        |bbbbbbbbbbbbbbbbbbbbbbbbbbbbbfwwwwwwwwwwwwwwwwwwwfb
        |bbbbbbbbbbbbbbbbbbbbbbbbbbbbbfwwwwwwwwwwwwwwwwwwwfb
        |bbbbbbbbbbbbbbbbbbbbbbbbbbbbbfwwwwwwwwwwwwwwwwwwwfb
        |bbbbbbbbbbbbbbbbbbbbbbbbbbbbbfwwwwwwwwwwwwwwwwwwwfb
        |bbbbbbbbbbbbbbbbbbbbbbbbbbbbbfffffffffffffffffffffb
        |b
        |b
        |b
        |b
        |b
        |b
        |b
        |b
        |b
        |b
        |dddddddddddddddddddddddddddddddb
        cursor 31,9 hidden
    )");
}

// The window is centred for the longest title (at least 16) and as tall as the entries, up to
// 11 rows on 25 screen rows; on a monochrome adapter it takes the monochrome set.
TEST_F(Menu, WindowGeometryAndColours) {
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        platform::MachineConfig config;
        Rect frame;
        const char* colours;  // the frame corner, a cell, the highlight and the header
    } cases[] = {
        {"17 characters",
         {{"A", std::string(17, 'x'), ""}, {"B", "b", ""}},
         {},
         {30, 8, 50, 11},
         "31 3F 1E 3E"},
        {"20 characters",
         {{"A", std::string(20, 'x'), ""}, {"B", "b", ""}},
         {},
         {28, 8, 52, 11},
         "31 3F 1E 3E"},
        {"40 characters",
         {{"A", std::string(40, 'x'), ""}, {"B", "b", ""}},
         {},
         {18, 8, 62, 11},
         "31 3F 1E 3E"},
        {"30 entries", Numbered(30), {}, {30, 8, 50, 20}, "31 3F 1E 3E"},
        {"a screen of 50 rows", Numbered(50), {.rows = 50}, {30, 8, 50, 45}, "31 3F 1E 3E"},
        {"monochrome", Numbered(5), {.video_mode = 7}, {30, 8, 50, 14}, "07 07 70 0F"},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(Run(c.entries, "", c.config)) << c.what;
        const Rect f = c.frame;
        EXPECT_EQ(machine->Chars(f.left, f.top, 1), "\xD5") << c.what;
        EXPECT_EQ(machine->Chars(f.right, f.top, 1), "\xB8") << c.what;
        EXPECT_EQ(machine->Chars(f.left, f.bottom, 1), "\xD4") << c.what;
        EXPECT_EQ(machine->Chars(f.right, f.bottom, 1), "\xBE") << c.what;
        EXPECT_EQ(machine->Chars(f.left, static_cast<std::uint8_t>(f.bottom + 1), 1), " ")
            << c.what << ": nothing below the frame";
        const auto header_col = static_cast<std::uint8_t>(f.left + (f.width() - 16) / 2);
        EXPECT_EQ(machine->Chars(header_col, 8, 16), " Configurations ") << c.what;
        const std::string colours =
            machine->Attrs(f.left, 8, 1) + " " + machine->Attrs(f.left + 1, 10, 1) + " " +
            machine->Attrs(f.left + 1, 9, 1) + " " + machine->Attrs(header_col, 8, 1);
        EXPECT_EQ(colours, c.colours) << c.what;
    }
}

// After every move, the first one included, the bottom row describes the highlighted entry: the
// description in 1Bh, the rest of 80 cells blank in 1Fh.
TEST_F(Menu, TheDescriptionRowFollowsTheHighlight) {
    struct Case {
        const char* keys;
        std::string row;        // row 25, trailing blanks cut
        std::size_t described;  // cells in 1Bh
    } cases[] = {
        {"", "Plain DOS: no drivers, no TSRs.", 31},
        {"Down", "HIMEM + EMM386, SB16 on A220 I5 D1.", 35},
        {"Down\nDown", "", 0},
        {"Down\nDown\nDown", std::string(80, 'n'), 80},
        {"End\nDown", "Plain DOS: no drivers, no TSRs.", 31},  // 5 entries wrap
        {"m", "Every driver in upper memory.", 29},
        {"Up\nUp", std::string(80, 'n'), 80},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(Run(kFive, c.keys)) << c.keys;
        std::string row = machine->Row(25);
        row.erase(row.find_last_not_of(' ') + 1);
        EXPECT_EQ(row, c.row) << c.keys;
        const std::string described = c.described == 0 ? "" : "d=1B ";
        std::string attrs(80, 'b');
        attrs.replace(0, c.described, std::string(c.described, 'd'));
        EXPECT_REGION((Rect{1, 25, 80, 25}),
                      "|" + c.row + "\nattr " + described + "b=1F\n|" + attrs)
            << c.keys;
    }
}

// The letter search of the menu: each letter goes to the next entry whose title begins with it,
// in either case, blanks before the title ignored, wrapping at the end.
TEST_F(Menu, LettersFindTheNextTitle) {
    const std::vector<Entry> entries = {
        {"A", "Games", "1"}, {"B", "  golf", "2"}, {"C", "Network", "3"}, {"D", "Gaming", "4"}};
    struct Case {
        const char* keys;
        const char* description;
    } cases[] = {
        {"g", "2"}, {"G\ng", "4"}, {"g\ng\ng", "1"}, {"n\nn", "3"}, {"x", "1"},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(Run(entries, c.keys)) << c.keys;
        EXPECT_EQ(machine->Chars(1, 25, 1), c.description) << c.keys;
    }
}

// F1 runs the help hook, the editor; left at once, it puts the menu back exactly as it was.
TEST_F(Menu, HelpLeavesTheScreenAsItWas) {
    ASSERT_FALSE(Run(kFive, "Down"));
    const testing::Snapshot before_help = testing::TakeSnapshot();
    ASSERT_FALSE(Run(kFive, "Down\nF1\nEsc"));
    EXPECT_SCREEN(before_help);
    EXPECT_EQ(pick::Settings.PickHelpHook, EditConfiguration);
}

// On a screen of 18 columns the window's left column wraps to 255 as an 8-bit value; a list that
// cannot be shown ends the menu as a quit does, not in a loop.
TEST_F(Menu, NoRoomForTheWindowEndsAsAQuit) {
    const std::optional<Outcome> outcome = Run(kFive, "", {.cols = 18});
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->exit_code, 1);
    std::string text;  // the rows one after another, as the 18-column lines wrap
    for (std::uint8_t row = 1; row <= 25; ++row)
        text += machine->Row(row);
    EXPECT_EQ(text.find('\xD5'), std::string::npos) << "no frame was drawn";
    EXPECT_NE(text.find("Vellmora v1.1 terminated by <Esc>."), std::string::npos) << text;
    EXPECT_EQ(drive.Listing(), "VELLMORA.CFG");
}

// A catalogue written with LF alone reads as one entry whose fields run together; the screen
// stays as the catalogue's rules make it, and the end of the run says why.
TEST_F(Menu, ACatalogueWithLineFeedsAloneIsExplainedAtTheEnd) {
    machine.emplace();
    drive.Write("VELLMORA.CFG", "CLEAN\nClean boot\nPlain DOS\n");
    testing::ScriptInput(*machine, "Enter");
    const std::optional<Outcome> outcome = testing::RunProgramWhileInputLasts("");
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->exit_code, 1);
    EXPECT_EQ(State.Catalog.Count, 1);
    EXPECT_TRUE(FailureReport(*outcome).starts_with(
        "vellmora: hint: the lines of VELLMORA.CFG end in LF alone, so its entries run together: "
        "convert it with unix2dos, or save it in an editor's DOS mode (vellmora --check says "
        "more)\n"))
        << FailureReport(*outcome);
    drive.Write("VELLMORA.CFG", Catalogue(kFive));
    ASSERT_FALSE(Run(kFive, ""));
    EXPECT_EQ(FailureReport({}), "");
}

// The names looked for are quoted on standard error as a terminal can show them, whatever bytes
// the catalogue gave them: a lone line feed as its glyph, a CP437 letter in UTF-8.
TEST_F(Menu, NamesLookedForAreQuotedAsTheTerminalShowsThem) {
    const struct {
        const char* catalogue;
        const char* shown;  // the base name
    } cases[] = {
        {"CLEAN\nClean boot\nPlain DOS\n", "CLEAN\u25D9Cl"},
        {"SPIEL\x84\r\nSpiel\r\nPlays.\r\n", "SPIEL\u00E4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        machine.emplace();
        drive.Write("VELLMORA.CFG", c.catalogue);
        testing::ScriptInput(*machine, "Enter");
        const std::optional<Outcome> outcome = testing::RunProgramWhileInputLasts("");
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->exit_code, 1);
        const std::string report = InstallReport(*outcome, "");
        const std::string bat = std::string("vellmora: looked for ") + c.shown + ".BAT as ";
        const std::string sys = std::string("vellmora: looked for ") + c.shown + ".SYS as ";
        EXPECT_TRUE(report.starts_with(bat)) << report;
        const std::size_t second = report.find('\n') + 1;
        EXPECT_EQ(report.compare(second, sys.size(), sys), 0) << report;
        EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 2) << report;
    }
}

TEST(MenuHooks, ItemTitleAndDescription) {
    platform::headless::Machine machine({.cols = 100, .rows = 30});
    State.Catalog.Count = 1;
    const std::string title(40, 'T');
    State.Catalog.Entry(1) = ConfigEntry{"GAMES", std::string_view(title), "Games."};
    EXPECT_EQ(ItemTitle(1), " " + title + " ");
    platform::FastFill(100, 'x', 30, 1, 0x07);
    ShowDescription(1);
    EXPECT_EQ(machine.Row(30), "Games." + std::string(74, ' ') + std::string(20, 'x'))
        << "80 cells, whatever the screen's width";
    EXPECT_EQ(machine.Attrs(80, 30, 2), "1F 07");
}

}  // namespace
}  // namespace vellmora::app
