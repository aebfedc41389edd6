// Loading VELLMORA.CFG: the fields as they stand in the file, the limits of the entries, and the
// exit screen when there is no catalogue to load.

#include "app/catalog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/state.h"
#include "platform/headless/headless.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "tests/support/program_state.h"
#include "tests/support/temp_drive.h"

namespace vellmora::app {
namespace {

using platform::Outcome;
using testing::TempDrive;

// An entry's three strings copied out of State.Catalog, so that whole lists of entries compare
// with one EXPECT_EQ.
struct Fields {
    std::string base_name, title, description;
    friend bool operator==(const Fields&, const Fields&) = default;
    // PrintToString quotes and escapes, so a failure shows blanks, tabs and line feeds that would
    // vanish or break the line if streamed raw.
    friend std::ostream& operator<<(std::ostream& out, const Fields& f) {
        return out << ::testing::PrintToString(f.base_name) << " / "
                   << ::testing::PrintToString(f.title) << " / "
                   << ::testing::PrintToString(f.description);
    }
};

struct Loaded {
    Outcome outcome;
    std::vector<Fields> entries;
};

// Needs a headless Machine set up by the caller. LoadCatalog leaves its result in the global
// State, so that is reset first, or entries of an earlier case could pass for this one's.
// State.Catalog still holds the load on return, and the tests read Count and LongestTitle from
// there.
Loaded Load(const TempDrive& drive, const std::string& bytes) {
    drive.Write("VELLMORA.CFG", bytes);
    testing::ResetProgramState();
    Loaded loaded{platform::Run(LoadCatalog), {}};
    // Entries are numbered from 1 up to and including Count; a Count of 0 gives an empty list.
    for (std::uint16_t n = 1; n <= State.Catalog.Count; ++n) {
        const ConfigEntry& e = State.Catalog.Entry(n);
        loaded.entries.push_back(
            {std::string(e.BaseName), std::string(e.Title), std::string(e.Description)});
    }
    return loaded;
}

std::string Repeat(char c, std::size_t n) {
    return std::string(n, c);
}

// One catalogue file and what must come of it; longest_title counts characters after the cut to
// 40.
struct Case {
    const char* what;
    std::string file;
    std::vector<Fields> entries;
    std::uint16_t longest_title;
};

TEST(LoadCatalog, ReadsFieldsAsTheyStand) {
    // 1 + 39 + 1 characters: the X is the 41st, the first to be cut. In the description EXTRA
    // begins at the 81st.
    const std::string title41 = "T" + Repeat('t', 39) + "X";
    const std::string description85 = Repeat('d', 80) + "EXTRA";
    // CR ends a field and takes one line feed after it along; 1Ah ends the file. In the last case
    // "A\r\n" gives the name, "\nT\r" a title of 2 characters, "D\r" the description, and the
    // "\r\n" left over opens a second, empty entry. An entry cut short keeps what was read, its
    // other fields empty.
    const Case cases[] = {
        {"empty file", "", {}, 0},
        {"1Ah first",
         "\x1A"
         "GAMES\r\nGames\r\nPlay\r\n",
         {},
         0},
        {"final line end",
         "GAMES\r\nGames\r\nPlay\r\nWORK\r\nWork\r\nOffice\r\n",
         {{"GAMES", "Games", "Play"}, {"WORK", "Work", "Office"}},
         5},
        {"no final line end",
         "GAMES\r\nGames\r\nPlay\r\nWORK\r\nWork\r\nOffice",
         {{"GAMES", "Games", "Play"}, {"WORK", "Work", "Office"}},
         5},
        {"empty line after the last entry",
         "GAMES\r\nGames\r\nPlay\r\n\r\n",
         {{"GAMES", "Games", "Play"}, {"", "", ""}},
         5},
        {"cut after the first line",
         "GAMES\r\nGames\r\nPlay\r\nWORK\r\n",
         {{"GAMES", "Games", "Play"}, {"WORK", "", ""}},
         5},
        {"cut inside the second line", "GAMES\r\nGam", {{"GAMES", "Gam", ""}}, 3},
        {"fields cut to 8, 40 and 80",
         "ABCDEFGHIJKLMN\r\n" + title41 + "\r\n" + description85 + "\r\nNEXT\r\nNext\r\nN\r\n",
         {{"ABCDEFGH", title41.substr(0, 40), Repeat('d', 80)}, {"NEXT", "Next", "N"}},
         40},
        {"longest title anywhere",
         "A\r\nShort\r\n\r\nB\r\nMuch longer\r\n\r\nC\r\nMid\r\n\r\n",
         {{"A", "Short", ""}, {"B", "Much longer", ""}, {"C", "Mid", ""}},
         11},
        {"1Ah inside an entry", "GAMES\r\nGa\x1Ames\r\nPlay\r\nWORK\r\n", {{"GAMES", "Ga", ""}}, 2},
        {"blanks kept",
         " GAMES  \r\n  Games \r\n\tPlay \r\n",
         {{" GAMES  ", "  Games ", "\tPlay "}},
         8},
        {"line feeds alone are characters",
         "GAMES\nGames\nPlay\nWORK\r\nWork\r\nOffice\r\n",
         {{"GAMES\nGa", "Work", "Office"}},
         4},
        {"one line feed after CR belongs to it",
         "A\r\n\nT\rD\r\r\n",
         {{"A", "\nT", "D"}, {"", "", ""}},
         2},
    };
    for (const Case& c : cases) {
        TempDrive drive;
        platform::headless::Machine machine;
        const Loaded loaded = Load(drive, c.file);
        // A cut or empty catalogue is no error: each of these files loads with exit code 0.
        EXPECT_EQ(loaded.outcome.exit_code, 0) << c.what;
        EXPECT_EQ(loaded.entries, c.entries) << c.what;
        EXPECT_EQ(State.Catalog.LongestTitle, c.longest_title) << c.what;
    }
}

// Long lines make the file larger than the channel's buffer, so a refill falls inside an entry.
TEST(LoadCatalog, KeepsTheFirstHundredEntries) {
    std::string file;
    std::vector<Fields> expected;
    for (int n = 1; n <= 101; ++n) {
        const std::string number = std::to_string(n);
        // The number stands at characters 31 to 33 at most, before the cut at 40, so a skipped or
        // shifted entry shows in the comparison. The description does the same with 71 to 73 and
        // the cut at 80.
        const std::string title = Repeat('t', 30) + number + Repeat('T', 20);
        const std::string description = Repeat('d', 70) + number + Repeat('D', 20);
        file += "C" + number + "\r\n" + title + "\r\n" + description + "\r\n";
        // Entry 101 is in the file but not expected.
        if (n <= 100)
            expected.push_back({"C" + number, title.substr(0, 40), description.substr(0, 80)});
    }
    // An entry takes 147 bytes plus three times its number's digits, 15432 in all. Shorter lines
    // could lose the refill without any other check failing.
    ASSERT_GT(file.size(), 10240u);
    TempDrive drive;
    platform::headless::Machine machine;
    const Loaded loaded = Load(drive, file);
    EXPECT_EQ(loaded.entries, expected);
    EXPECT_EQ(State.Catalog.Count, 100);
    EXPECT_EQ(State.Catalog.LongestTitle, 40);
}

// The same exit screen for every catalogue that cannot be opened for reading and writing.
TEST(LoadCatalog, MissingCatalogueEndsOnTheExitScreen) {
    const std::string message = "Vellmora v1.1 conifguration file \"VELLMORA.CFG\" not found.";
    // 58 characters, which the column numbers below rely on.
    ASSERT_EQ(message.size(), 13u + 45u);
    // "missing" leaves the drive empty; the other two put something under the name that cannot be
    // opened.
    const char* setups[] = {"missing", "read-only", "folder"};
    for (const std::string setup : setups) {
        TempDrive drive;
        if (setup == "read-only") {
            drive.Write("VELLMORA.CFG", "GAMES\r\nGames\r\nPlay\r\n");
            drive.MakeReadOnly("VELLMORA.CFG");
        }
        if (setup == "folder") drive.MakeFolder("VELLMORA.CFG");
        platform::headless::Machine machine;
        // Colours the screen differently beforehand, so that 03h in row 25 must come from the exit
        // screen.
        platform::SetTextAttr(0x1F);
        platform::ClearWindow();
        // Not through Load, which would write the catalogue first.
        const Outcome outcome = platform::Run(LoadCatalog);

        EXPECT_EQ(outcome.kind, Outcome::Kind::Exit) << setup;
        EXPECT_EQ(outcome.exit_code, 1) << setup;
        EXPECT_EQ(machine.Row(7), message + Repeat(' ', 80 - message.size())) << setup;
        EXPECT_EQ(machine.Attrs(1, 7, 1), "03") << setup;
        // Column 58 is the message's last character, 59 and 60 the blanks after it.
        EXPECT_EQ(machine.Attrs(58, 7, 3), "03 03 03") << setup;
        EXPECT_EQ(machine.Row(6), Repeat(' ', 80)) << setup;
        EXPECT_NE(machine.Row(2), Repeat(' ', 80)) << setup;  // the banner above
        EXPECT_EQ(machine.Attrs(1, 25, 1), "03") << setup;    // the whole screen cleared in 03h
        // The cursor ends at the start of the row below the message.
        EXPECT_EQ(platform::WhereY(), 8) << setup;
        EXPECT_EQ(platform::WhereX(), 1) << setup;
    }
}

}  // namespace
}  // namespace vellmora::app
