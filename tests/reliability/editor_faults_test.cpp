// Every host call of the configuration file editor's loads and saves made to fail, one at a time,
// in a run that opens the editor from the menu, types a character, saves both files with F2 and
// leaves: a failed load ends the run with its message in the menu's window and exit code 1, a
// failed save shows its message on row 1 and the editor goes on (the run then leaves it without
// saving), a failure that is none of the editor's changes nothing; the .BAT and the .SYS are each
// their old bytes or the whole saved text, with no temporary file beside them.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/file_faults.h"
#include "platform/headless/headless.h"
#include "platform/host_path.h"
#include "platform/keys.h"
#include "platform/runtime.h"
#include "tests/app/run_program.h"
#include "tests/reliability/fault_table.h"
#include "tests/support/host_features.h"
#include "tests/support/temp_drive.h"

namespace vellmora {
namespace {

using platform::Outcome;
using platform::faults::Call;
using platform::faults::Fault;
using platform::faults::Plan;
using testing::Describe;
using testing::OnePastTheLast;

constexpr char kCatalogue[] =
    "GAMES\r\nGames\r\nEMS\r\nCLEAN\r\nClean boot\r\nNo drivers\r\nWIN\r\nWindows\r\n\r\n";
constexpr char kOldBat[] = "@ECHO OFF\r\nPATH C:\\DOS\r\n";
constexpr char kOldSys[] = "FILES=30\r\n";
// What F2 saves: the character typed at the start of the .BAT, and the .SYS as loaded.
constexpr char kNewBat[] = "x@ECHO OFF\r\nPATH C:\\DOS\r\n\x1A";
constexpr char kNewSys[] = "FILES=30\r\n\x1A";
// An empty .BAT, as a file that cannot be opened loads, with the character typed.
constexpr char kTypedBat[] = "x\x1A";

constexpr char kLeft[] = "Vellmora v1.1 terminated by <Esc>.";

// Where a failure's message stands.
enum class Shown : std::uint8_t {
    InTheMenuWindow,  // a load: the run ends there
    OnRow1,           // a save: the editor goes on
};

struct EditorCase {
    Fault fault;
    const char* message;  // the editor's message, or nullptr: the run leaves the menu with Esc
    const char* bat;      // the .BAT and .SYS at the end
    const char* sys;
    Shown shown = Shown::InTheMenuWindow;
};

// The menu's list area (the current text window while the editor runs), where a failure's
// message stands: its rows one after the other, the blanks after the message cut.
std::string ListArea(const platform::headless::Machine& machine) {
    std::string text;
    for (std::uint8_t row = 9; row <= 11; ++row)
        text += machine.Chars(31, row, 19);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The calls after the catalogue's (two opens, three reads, two closes): the .BAT loaded (open,
// one block read, close) and the .SYS the same; then F2 saves the .BAT (its folder and temporary
// file made, one block write, the flush, the close, the rename, the folder's flush) and the .SYS
// the same. The temporary files are named ones, as on a FAT drive.
TEST(EditorFaults, EachFailureIsHandledAsTheEditorsRulesSayAndLeavesBothFilesWhole) {
    const EditorCase cases[] = {
        // A file that cannot be opened is no failure: it is edited as an empty text, and the save
        // replaces it.
        {{.call = Call::Open, .nth = 3, .error = EACCES}, nullptr, kTypedBat, kNewSys},
        {{.call = Call::Open, .nth = 3, .error = ENOTDIR},
         "GAMES.BAT is an invalid pathname",
         kOldBat,
         kOldSys},
        {{.call = Call::Read, .nth = 4, .error = EIO}, "Error reading GAMES.BAT", kOldBat, kOldSys},
        {{.call = Call::Read, .nth = 4, .moved = 0}, "Error reading GAMES.BAT", kOldBat, kOldSys},
        {{.call = Call::Read, .nth = 4, .moved = 5}, nullptr, kNewBat, kNewSys},
        {{.call = Call::Close, .nth = 3, .error = EIO},
         "Error closing GAMES.BAT",
         kOldBat,
         kOldSys},
        {{.call = Call::Open, .nth = 4, .error = ENOTDIR},
         "GAMES.SYS is an invalid pathname",
         kOldBat,
         kOldSys},
        {{.call = Call::Read, .nth = 5, .error = EIO}, "Error reading GAMES.SYS", kOldBat, kOldSys},
        {{.call = Call::Close, .nth = 4, .error = EIO},
         "Error closing GAMES.SYS",
         kOldBat,
         kOldSys},

        {{.call = Call::Create, .nth = 1, .error = EACCES},
         "Error creating GAMES.BAT",
         kOldBat,
         kOldSys,
         Shown::OnRow1},
        {{.call = Call::Create, .nth = 2, .error = ENOSPC},
         "Error creating GAMES.BAT",
         kOldBat,
         kOldSys,
         Shown::OnRow1},
        {{.call = Call::Write, .nth = 1, .error = ENOSPC},
         "Error writing to GAMES.BAT",
         kOldBat,
         kOldSys,
         Shown::OnRow1},
        {{.call = Call::Write, .nth = 1, .moved = 0},
         "Error writing to GAMES.BAT",
         kOldBat,
         kOldSys,
         Shown::OnRow1},
        {{.call = Call::Write, .nth = 1, .moved = 9}, nullptr, kNewBat, kNewSys},
        {{.call = Call::Flush, .nth = 1, .error = EIO},
         "Error closing GAMES.BAT",
         kOldBat,
         kOldSys,
         Shown::OnRow1},
        {{.call = Call::Close, .nth = 5, .error = EIO},
         "Error closing GAMES.BAT",
         kOldBat,
         kOldSys,
         Shown::OnRow1},
        {{.call = Call::Rename, .nth = 1, .error = EACCES},
         "Error closing GAMES.BAT",
         kOldBat,
         kOldSys,
         Shown::OnRow1},
        {{.call = Call::Flush, .nth = 2, .error = EIO}, nullptr, kNewBat, kNewSys},
        // The .SYS fails after the .BAT was saved.
        {{.call = Call::Create, .nth = 3, .error = EROFS},
         "Error creating GAMES.SYS",
         kNewBat,
         kOldSys,
         Shown::OnRow1},
        {{.call = Call::Create, .nth = 4, .error = EMFILE},
         "Error creating GAMES.SYS",
         kNewBat,
         kOldSys,
         Shown::OnRow1},
        {{.call = Call::Write, .nth = 2, .error = EDQUOT},
         "Error writing to GAMES.SYS",
         kNewBat,
         kOldSys,
         Shown::OnRow1},
        {{.call = Call::Flush, .nth = 3, .error = ENOSPC},
         "Error closing GAMES.SYS",
         kNewBat,
         kOldSys,
         Shown::OnRow1},
        {{.call = Call::Close, .nth = 6, .error = EIO},
         "Error closing GAMES.SYS",
         kNewBat,
         kOldSys,
         Shown::OnRow1},
        {{.call = Call::Rename, .nth = 2, .error = EIO},
         "Error closing GAMES.SYS",
         kNewBat,
         kOldSys,
         Shown::OnRow1},
        {{.call = Call::Flush, .nth = 4, .error = EIO}, nullptr, kNewBat, kNewSys},
    };
    const testing::HostFeaturesSaved features;
    platform::host::HostFeatures().unnamed_temp = false;
    // After F2: row 1 as it stands then; Esc takes a save's message away, Esc asks and Y leaves
    // the editor, or (after a save) Esc leaves the editor and Esc the menu.
    const auto run = [](const Fault& fault, testing::TempDrive& drive,
                        platform::headless::Machine& machine, std::string& row1) {
        drive.Write("VELLMORA.CFG", kCatalogue);
        drive.Write("GAMES.BAT", kOldBat);
        drive.Write("GAMES.SYS", kOldSys);
        machine.Keys({platform::kF1, platform::CharKey('x'), platform::kF2});
        machine.Do(
            [&] { row1 = machine.Row(1).substr(0, machine.Row(1).find_last_not_of(' ') + 1); });
        machine.Keys({platform::kEsc, platform::kEsc, platform::CharKey('y'), platform::kEsc});
        const Plan plan({fault});
        const Outcome outcome = testing::RunProgram("");
        return std::pair{outcome, plan.AllFired()};
    };
    std::vector<Fault> faults;
    for (const EditorCase& c : cases) {
        faults.push_back(c.fault);
        const std::string what = Describe(c.fault);
        testing::TempDrive drive;
        platform::headless::Machine machine;
        std::string row1;
        const auto [outcome, fired] = run(c.fault, drive, machine, row1);
        EXPECT_TRUE(fired) << what;
        EXPECT_EQ(outcome.kind, Outcome::Kind::Exit) << what;
        EXPECT_EQ(outcome.exit_code, 1) << what;
        if (c.message != nullptr && c.shown == Shown::InTheMenuWindow) {
            EXPECT_EQ(ListArea(machine), c.message) << what;
        } else {
            if (c.message != nullptr) {
                EXPECT_EQ(row1, c.message) << what;
            }
            EXPECT_EQ(machine.Chars(1, 8, sizeof kLeft - 1), kLeft) << what;
        }
        EXPECT_EQ(drive.Read("GAMES.BAT"), c.bat) << what;
        EXPECT_EQ(drive.Read("GAMES.SYS"), c.sys) << what;
        EXPECT_EQ(drive.Listing(), "GAMES.BAT GAMES.SYS VELLMORA.CFG") << what;
    }
    for (const Fault& past : OnePastTheLast(faults)) {
        testing::TempDrive drive;
        platform::headless::Machine machine;
        std::string row1;
        const auto [outcome, fired] = run(past, drive, machine, row1);
        EXPECT_FALSE(fired) << "the table leaves out " << Describe(past);
        EXPECT_EQ(drive.Read("GAMES.BAT"), kNewBat) << Describe(past);
    }
}

}  // namespace
}  // namespace vellmora
