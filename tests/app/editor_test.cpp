// The configuration file editor as the whole program shows it: opened with F1 (or both mouse
// buttons) on the menu's highlighted entry, its split screen, its keys, its files on disk, its
// failures, and the menu as it comes back.

#include "app/editor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/failure_report.h"
#include "keycmd/tables.h"
#include "platform/headless/headless.h"
#include "platform/mouse.h"
#include "platform/runtime.h"
#include "tests/app/drive_held.h"
#include "tests/app/run_program.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/key_script.h"
#include "tests/support/screen_snapshot.h"
#include "tests/support/temp_drive.h"

namespace vellmora::app {
namespace {

using platform::MachineConfig;
using platform::Outcome;
using platform::Rect;
using testing::TempDrive;

// Five entries, so that the menu's list area (columns 31 to 49, rows 9 to 13) has room for a
// message of three lines; the editor is opened on the second.
constexpr std::string_view kCatalogue =
    "CLEAN\r\nClean boot\r\nPlain DOS.\r\n"
    "GAMES\r\nGames with EMS\r\nHIMEM + EMM386.\r\n"
    "WIN31\r\nWindows 3.1\r\n\r\n"
    "NETWORK\r\nNetwork\r\nPacket driver.\r\n"
    "MAXMEM\r\nMaximum memory\r\nEverything high.\r\n";
constexpr std::string_view kOpen = "Down\nF1\n";

// count lines "REM <what> NN" after two of their own, the second with a tab in it.
std::string Lines(std::string_view first, std::string_view second, std::string_view what,
                  int count) {
    std::string text = std::string(first) + "\r\n" + std::string(second);
    for (int i = 3; i <= count; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "\r\nREM %.*s %02d", static_cast<int>(what.size()),
                      what.data(), i);
        text += line;
    }
    return text + "\r\n";
}

const std::string kBat = Lines("@ECHO OFF", "SET\tTEMP=C:\\TEMP", "bat", 30);
const std::string kSys = Lines("FILES=30", "BUFFERS=\t20", "sys", 30);

// The headless machine, noting how the mouse pointer is shown and how much heap is free when the
// program waits past the script's end (the run then unwinds, hides the pointer and gives its
// memory back on its way).
class Machine : public platform::headless::Machine {
  public:
    using platform::headless::Machine::Machine;
    void Idle() override {
        if (ScriptLeft() == 0) {
            pointer_shown = platform::MouseVisible();
            pointer = platform::DisplayedCell(platform::MouseX(), platform::MouseY());
            free_at_last_wait = platform::MaxAvail();
        }
        platform::headless::Machine::Idle();
    }
    bool pointer_shown = false;
    platform::Cell pointer;  // the cell under the pointer, as shown
    std::uint32_t free_at_last_wait = 0;
};

class Editor : public ::testing::Test {
  protected:
    void SetUp() override { FreshDrive(); }

    // The catalogue and the pair of GAMES, on a drive of their own.
    void FreshDrive() {
        drive.reset();
        drive.emplace();
        drive->Write("VELLMORA.CFG", kCatalogue);
        drive->Write("GAMES.BAT", kBat);
        drive->Write("GAMES.SYS", kSys);
    }

    // Empty when the script ran out while the program waited: the screen then stands as it was
    // at that wait.
    std::optional<Outcome> Run(std::string_view script, const MachineConfig& config = {}) {
        machine.reset();
        machine.emplace(config);
        testing::ScriptInput(*machine, script);
        return testing::RunProgramWhileInputLasts("");
    }

    std::optional<Outcome> Open(std::string_view keys, const MachineConfig& config = {}) {
        return Run(std::string(kOpen) + std::string(keys), config);
    }

    std::optional<TempDrive> drive;
    std::optional<Machine> machine;
};

// At 80 x 25: the status line of the upper memo on row 1, .BAT lines 1 to 12 on rows 2 to 13 in
// light cyan on blue, .SYS lines 1 to 12 on rows 14 to 25 in white on red, control characters in
// light red on blue in both; the cursor on the first line of the upper window, fat for insert.
TEST_F(Editor, TheSplitScreen) {
    ASSERT_FALSE(Open(""));
    EXPECT_SCREEN(R"(
        | Line: 1      Column: 1      0%  Insert: On   Indent: On   Word wrap: Off
        |@ECHO OFF
        |SETITEMP=C:\TEMP
        |REM bat 03
        |REM bat 04
        |REM bat 05
        |REM bat 06
        |REM bat 07
        |REM bat 08
        |REM bat 09
        |REM bat 10
        |REM bat 11
        |REM bat 12
        |FILES=30
        |BUFFERS=I20
        |REM sys 03
        |REM sys 04
        |REM sys 05
        |REM sys 06
        |REM sys 07
        |REM sys 08
        |REM sys 09
        |REM sys 10
        |REM sys 11
        |REM sys 12
        attr s=2F u=1B c=1C l=4F
        |s
        |u
        |uuucu
        |u
        |u
        |u
        |u
        |u
        |u
        |u
        |u
        |u
        |u
        |l
        |llllllllcl
        |l
        cursor 1,2 fat
    )");
}

// Half the rows, rounded down, go to the upper window after the status row; the monochrome
// attributes on the monochrome adapter (mode 7) and on the 80-column mode without colour (2).
TEST_F(Editor, TheSplitOnEveryScreen) {
    struct Case {
        MachineConfig config;
        std::uint8_t upper_last;  // H + 1
        const char* attrs;        // status, upper text, upper control, lower text, lower control
    } cases[] = {
        {{}, 13, "2F 1B 1C 4F 1C"},
        {{.rows = 43}, 22, "2F 1B 1C 4F 1C"},
        {{.rows = 50}, 26, "2F 1B 1C 4F 1C"},
        {{.video_mode = 7}, 13, "70 07 0F 4F 0F"},
        {{.video_mode = 2}, 13, "70 07 0F 4F 0F"},
    };
    for (const Case& c : cases) {
        const std::string what =
            std::to_string(c.config.rows) + " rows, mode " + std::to_string(c.config.video_mode);
        ASSERT_FALSE(Open("", c.config)) << what;
        const std::uint8_t rows = static_cast<std::uint8_t>(c.config.rows);
        const std::uint8_t lower_first = c.upper_last + 1;
        char last_bat[16], last_sys[16];
        std::snprintf(last_bat, sizeof last_bat, "REM bat %02d", c.upper_last - 1);
        std::snprintf(last_sys, sizeof last_sys, "REM sys %02d", rows - lower_first + 1);
        EXPECT_EQ(machine->Chars(1, c.upper_last, 10), last_bat) << what;
        EXPECT_EQ(machine->Chars(1, lower_first, 10), "FILES=30  ") << what;
        EXPECT_EQ(machine->Chars(1, rows, 10), last_sys) << what;
        const std::string attrs = machine->Attrs(80, 1, 1) + " " + machine->Attrs(80, 2, 1) + " " +
                                  machine->Attrs(4, 3, 1) + " " + machine->Attrs(80, rows, 1) +
                                  " " + machine->Attrs(9, lower_first + 1, 1);
        EXPECT_EQ(attrs, c.attrs) << what;
    }
}

// F6 edits the other window where its cursor was left; the window left keeps its text on the
// screen, edits included.
TEST_F(Editor, EachWindowKeepsItsCursor) {
    struct Case {
        const char* keys;
        const char* status;  // row 1 up to the column field
        std::uint8_t col, row;
        std::uint8_t check_row;
        const char* check_text;
    } cases[] = {
        {"Down\nDown\nEnd\nF6", " Line: 1      Column: 1  ", 1, 14, 4, "REM bat 03"},
        {"Down\nDown\nEnd\nF6\nDown\nRight\nRight\n\"X\"", " Line: 2      Column: 4  ", 4, 15, 15,
         "BUXFFERS=I20"},
        {"Down\nDown\nEnd\nF6\nDown\nRight\nRight\n\"X\"\nF6", " Line: 3      Column: 11 ", 11, 4,
         15, "BUXFFERS=I20"},
        {"Down\nDown\nEnd\nF6\nF6\nF6", " Line: 1      Column: 1  ", 1, 14, 4, "REM bat 03"},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(Open(c.keys)) << c.keys;
        EXPECT_EQ(machine->Chars(1, 1, 25), c.status) << c.keys;
        EXPECT_EQ(machine->Chars(1, c.check_row, 12).substr(0, std::strlen(c.check_text)),
                  c.check_text)
            << c.keys;
        const testing::Snapshot now = testing::TakeSnapshot();
        ASSERT_TRUE(now.cursor);
        EXPECT_EQ(now.cursor->col, c.col) << c.keys;
        EXPECT_EQ(now.cursor->row, c.row) << c.keys;
    }
}

// Without a change, every way of leaving returns at once: the menu as it stood before F1, cursor
// included, and no file written.
TEST_F(Editor, LeavingUnchangedReturnsAtOnce) {
    ASSERT_FALSE(Run("Down"));
    const testing::Snapshot menu = testing::TakeSnapshot();
    for (const char* keys :
         {"Esc", "Alt-F2", "Ctrl-K\nq", "Ctrl-K\nCtrl-Q", "break", "Down\nF6\nPgDn\nEsc"}) {
        ASSERT_FALSE(Open(keys)) << keys;
        EXPECT_SCREEN(menu) << keys;
        EXPECT_EQ(drive->Read("GAMES.BAT"), kBat) << keys;
        EXPECT_EQ(drive->Read("GAMES.SYS"), kSys) << keys;
    }
}

// After a change the question stands on row 1 with the cursor after it; only Y and N answer it.
// N goes on editing where the cursor was, Y leaves without saving.
TEST_F(Editor, LeavingAChangedTextAsksFirst) {
    for (const char* leave : {"Esc", "Alt-F2", "Ctrl-K\nQ"}) {
        const std::string changed = "F6\n\"y\"\nF6\n\"x\"\n" + std::string(leave) + "\n";
        ASSERT_FALSE(Open(changed)) << leave;
        EXPECT_REGION((Rect{1, 1, 80, 2}), R"(
            |File modified. Quit anyway?
            |x@ECHO OFF
            attr m=1F u=1B
            |m
            |u
            cursor 29,1 normal
        )") << leave;

        ASSERT_FALSE(Open(changed + "x\nEsc\nEnter\nF1\nSpace\nN")) << leave;
        EXPECT_REGION((Rect{1, 1, 80, 2}), R"(
            | Line: 1      Column: 2      0%  Insert: On   Indent: On   Word wrap: Off  SAVE
            |x@ECHO OFF
            cursor 2,2 fat
        )") << leave;

        const std::optional<Outcome> outcome = Open(changed + "n\nEsc\ny\nEsc");
        ASSERT_TRUE(outcome) << leave;
        EXPECT_EQ(outcome->exit_code, 1);
        EXPECT_EQ(drive->Read("GAMES.BAT"), kBat) << leave;
        EXPECT_EQ(drive->Read("GAMES.SYS"), kSys) << leave;
    }
}

// Both files are written, each with one 1Ah at its end, and both memos count as unchanged: F2
// and Ctrl-K S go on editing (and Esc then leaves without a question), Ctrl-F2 and Ctrl-K X leave.
TEST_F(Editor, SavingWritesBothFiles) {
    struct Case {
        const char* keys;
        bool leaves;
    } cases[] = {
        {"F2", false},     {"Ctrl-K\ns", false}, {"Ctrl-K\nCtrl-S", false},
        {"Ctrl-F2", true}, {"Ctrl-K\nX", true},
    };
    ASSERT_FALSE(Run("Down"));
    const testing::Snapshot menu = testing::TakeSnapshot();
    for (const Case& c : cases) {
        FreshDrive();
        const std::string edits = "\"x\"\nF6\n\"y\"\n" + std::string(c.keys) + "\n";
        ASSERT_FALSE(Open(edits)) << c.keys;
        if (c.leaves) {
            EXPECT_SCREEN(menu) << c.keys;
        } else {
            EXPECT_EQ(machine->Row(1).substr(0, 30), " Line: 1      Column: 2      0") << c.keys;
            EXPECT_EQ(machine->Chars(76, 1, 4), "    ") << c.keys << ": still marked changed";
            FreshDrive();
            ASSERT_FALSE(Open(edits + "Esc")) << c.keys;
            EXPECT_SCREEN(menu) << c.keys;
        }
        EXPECT_EQ(drive->Read("GAMES.BAT"), "x" + kBat + "\x1A") << c.keys;
        EXPECT_EQ(drive->Read("GAMES.SYS"), "y" + kSys + "\x1A") << c.keys;
    }
}

// A configuration without a .SYS file shows an empty lower window; the save creates the file
// as the empty text, the single byte 1Ah. The .BAT is written unchanged with its 1Ah added.
TEST_F(Editor, AMissingFileIsCreatedBySaving) {
    std::filesystem::remove(drive->Path("GAMES.SYS"));
    ASSERT_FALSE(Open(""));
    for (std::uint8_t row = 14; row <= 25; ++row)
        EXPECT_EQ(machine->Row(row), std::string(80, ' ')) << row;
    EXPECT_EQ(machine->Attrs(1, 14, 1), "4F");
    ASSERT_FALSE(Open("F2"));
    EXPECT_EQ(drive->Read("GAMES.SYS"), "\x1A");
    EXPECT_EQ(drive->Read("GAMES.BAT"), kBat + "\x1A");
}

// A file without its write bit opens as an empty half, as the editor's load asks for reading and
// writing, and F2 fails to create it; the program's end says why, once for both.
TEST_F(Editor, AFileWithoutItsWriteBitIsExplainedAtTheEnd) {
    drive->MakeReadOnly("GAMES.SYS");
    ASSERT_FALSE(Open("F2"));
    EXPECT_EQ(machine->Row(14), std::string(80, ' '));
    EXPECT_EQ(FailureReport({}),
              "vellmora: GAMES.SYS: opening it for reading and writing: permission denied: the "
              "file has no write bit (ATTRIB +R)\n"
              "vellmora: GAMES.SYS: creating its temporary file: permission denied: the file has "
              "no write bit (ATTRIB +R)\n");
    EXPECT_EQ(drive->Read("GAMES.SYS"), kSys);
}

// A drive whose lock cannot be had at once (its file made a link to a file outside) is not
// another run's: the save says so without naming one, writes nothing through the link, and the
// program's end gives the reason.
TEST_F(Editor, ADriveLockRefusedAtOnceIsNoOtherRun) {
    const std::filesystem::path notes = drive->Path("").parent_path().string() + "-notes.txt";
    testing::WriteFile(notes, "mine\n");
    std::filesystem::create_symlink(notes, drive->Path("VELLMORA.LCK"));
    ASSERT_FALSE(Open("\"x\"\nF2"));
    EXPECT_EQ(machine->Row(1).substr(0, 46), "The drive cannot be locked; nothing was saved ");
    EXPECT_EQ(FailureReport({}),
              "vellmora: GAMES.BAT: taking the drive for the save: cannot lock "
              "the drive: " +
                  drive->Path("VELLMORA.LCK").string() + " is a link\n");
    EXPECT_EQ(drive->Read("GAMES.BAT"), kBat);
    EXPECT_EQ(testing::ReadFile(notes), "mine\n");
    std::filesystem::remove(notes);
}

// A text of lines of 100 characters, size bytes long, ending in tail.
std::string TextOf(std::size_t size, std::string_view tail = "") {
    std::string text;
    while (text.size() + 102 <= size - tail.size())
        text += std::string(100, 'x') + "\r\n";
    text += std::string(size - tail.size() - text.size(), 'y');
    return text + std::string(tail);
}

// The full buffer of 65,521 bytes holds a file of 65,518; one byte more ends the program with the
// file's name inside the menu window, except where that byte is the 1Ah that ends the text, as
// the editor saves a full buffer.
TEST_F(Editor, FileSizeLimits) {
    struct Case {
        const char* what;
        const char* file;
        std::string bytes;
        const char* message;  // the list area's rows, or null when the file loads
    } cases[] = {
        {"65,518 bytes", "GAMES.BAT", TextOf(65518), nullptr},
        {"65,519 bytes", "GAMES.BAT", TextOf(65519), "|GAMES.BAT is too la\n|rge to edit"},
        {"65,519 bytes ending in 1Ah", "GAMES.BAT", TextOf(65519, "\x1A"), nullptr},
        {"a .SYS of 65,519 bytes", "GAMES.SYS", TextOf(65519),
         "|GAMES.SYS is too la\n|rge to edit"},
    };
    for (const Case& c : cases) {
        FreshDrive();
        drive->Write(c.file, c.bytes);
        const std::optional<Outcome> outcome = Open("");
        if (c.message == nullptr) {
            ASSERT_FALSE(outcome) << c.what;
            EXPECT_EQ(machine->Chars(28, 1, 3), "100") << c.what;
            EXPECT_EQ(machine->Chars(1, c.file == std::string_view("GAMES.BAT") ? 2 : 14, 4),
                      "xxxx")
                << c.what;
            continue;
        }
        ASSERT_TRUE(outcome) << c.what;
        EXPECT_EQ(outcome->exit_code, 1) << c.what;
        EXPECT_REGION((Rect{31, 9, 49, 13}), std::string(c.message) + R"(
            attr w=3F
            |w
        )") << c.what;
        EXPECT_EQ(machine->Chars(1, 1, 18), "                  ") << c.what << ": the banner";
        EXPECT_EQ(drive->Read(c.file), c.bytes) << c.what;
    }
}

// A base name with a folder that does not exist. The mouse pointer, hidden while the editor ran,
// stays hidden in the last frame.
TEST_F(Editor, AnInvalidPathEndsTheProgram) {
    std::string catalogue(kCatalogue);
    catalogue.replace(catalogue.find("GAMES"), 5, "NO\\GAMES");
    drive->Write("VELLMORA.CFG", catalogue);
    const std::optional<Outcome> outcome = Open("", {.mouse_present = true});
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->exit_code, 1);
    EXPECT_FALSE(platform::MouseVisible());
    EXPECT_REGION((Rect{31, 9, 49, 13}), R"(
        |NO\GAMES.BAT is an
        |invalid pathname
        attr w=3F
        |w
    )");
}

// A save that fails (a read-only file, which loads as an empty text, or a full disk) says so on
// row 1 and editing goes on: both texts on the screen, the old files whole, a failed .BAT leaving
// the .SYS unwritten; the key that takes the message away is not typed, and leaving still asks, as
// a text is still unsaved. Once the fault is gone, F2 writes both texts and the editor leaves
// without a question.
TEST_F(Editor, ASaveThatFailsKeepsBothTextsAndASecondSaveWritesThem) {
    struct Case {
        const char* what;
        const char* read_only;   // a file without its owner's write bit, or none
        std::size_t disk_limit;  // 0 for none
        const char* message;
        bool bat_saved;
    } cases[] = {
        {"a read-only .BAT", "GAMES.BAT", 0, "Error creating GAMES.BAT", false},
        {"a disk full in the .BAT", nullptr, 200, "Error writing to GAMES.BAT", false},
        {"a read-only .SYS", "GAMES.SYS", 0, "Error creating GAMES.SYS", true},
    };
    const std::string bat = kBat + std::string(300, 'b');
    for (const Case& c : cases) {
        FreshDrive();
        drive->Write("GAMES.BAT", bat);
        if (c.read_only) drive->MakeReadOnly(c.read_only);
        const std::string_view read_only = c.read_only ? c.read_only : "";
        const std::string edited_bat = "x" + (read_only == "GAMES.BAT" ? "" : bat) + "\x1A";
        const std::string edited_sys = "y" + (read_only == "GAMES.SYS" ? "" : kSys) + "\x1A";
        std::optional<testing::FileSizeLimit> limit;
        if (c.disk_limit) limit.emplace(c.disk_limit);
        machine.reset();
        machine.emplace();
        testing::ScriptInput(*machine, std::string(kOpen) + "\"x\"\nF6\n\"y\"\nF2");
        machine->Do([&] {
            const std::string prompt = std::string("|") + c.message + "\nattr m=1F\n|m\ncursor " +
                                       std::to_string(std::strlen(c.message) + 2) + ",1 normal";
            EXPECT_REGION((Rect{1, 1, 80, 1}), prompt) << c.what;
            EXPECT_EQ(machine->Chars(1, 2, 1) + machine->Chars(1, 14, 1), "xy") << c.what;
            EXPECT_EQ(drive->Read("GAMES.BAT"), c.bat_saved ? edited_bat : bat) << c.what;
            EXPECT_EQ(drive->Read("GAMES.SYS"), kSys) << c.what;
            EXPECT_EQ(drive->Listing(), "GAMES.BAT GAMES.SYS VELLMORA.CFG") << c.what;
            if (c.read_only) {
                std::filesystem::permissions(drive->Path(c.read_only),
                                             std::filesystem::perms::owner_write,
                                             std::filesystem::perm_options::add);
            }
            limit.reset();
        });
        testing::ScriptInput(*machine, "\"z\"\nEsc");
        machine->Do([&] {
            EXPECT_EQ(machine->Chars(1, 1, 27), "File modified. Quit anyway?") << c.what;
            EXPECT_EQ((machine->Row(2) + machine->Row(14)).find('z'), std::string::npos)
                << c.what << ": the key that took the message away was typed";
        });
        testing::ScriptInput(*machine, "n\nF2\nEsc\nEsc");
        const std::optional<Outcome> outcome = testing::RunProgramWhileInputLasts("");
        ASSERT_TRUE(outcome) << c.what;
        EXPECT_EQ(outcome->exit_code, 1) << c.what;
        EXPECT_EQ(drive->Read("GAMES.BAT"), edited_bat) << c.what;
        EXPECT_EQ(drive->Read("GAMES.SYS"), edited_sys) << c.what;
        EXPECT_EQ(drive->Listing(), "GAMES.BAT GAMES.SYS VELLMORA.CFG") << c.what;
    }
}

// Another run holds the drive: the save waits until it is given back, then writes both files,
// and the editor goes on; the drive's lock file goes with the save.
TEST_F(Editor, ASaveWaitsWhileAnotherRunHoldsTheDrive) {
    bool ended = true;
    const auto waited = WhileTheDriveIsHeld(std::chrono::milliseconds(300), [&] {
        ended = Open("\"x\"\nF6\n\"y\"\nF2\n").has_value();
    });
    ASSERT_FALSE(ended);
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_EQ(machine->Row(1).substr(0, 30), " Line: 1      Column: 2      0");
    EXPECT_EQ(drive->Read("GAMES.BAT"), "x" + kBat + "\x1A");
    EXPECT_EQ(drive->Read("GAMES.SYS"), "y" + kSys + "\x1A");
    EXPECT_EQ(drive->Listing(), "GAMES.BAT GAMES.SYS VELLMORA.CFG");
}

// The four exit commands go into the memo's key table at the first opening, after its default
// entries; a second opening in the same run finds them there and changes nothing, and loads both
// files from disk again (the first opening's edits were thrown away).
TEST_F(Editor, ASecondOpeningReloadsAndKeepsTheKeyTable) {
    std::vector<std::uint8_t> expected(std::begin(keycmd::MemoKeyTable),
                                       std::end(keycmd::MemoKeyTable));
    std::size_t end = 0;  // the terminator: each entry is its length byte and that many more
    while (expected[end] != 0x00)
        end += expected[end] + 1u;
    const std::uint8_t added[] = {
        0x03, 0x0B, 0x13, keycmd::mcSaveFiles,    0x03, 0x00, 0x3C, keycmd::mcSaveFiles,
        0x03, 0x0B, 0x18, keycmd::mcSaveExit,     0x03, 0x00, 0x5F, keycmd::mcSaveExit,
        0x03, 0x0B, 0x11, keycmd::mcAbandon,      0x03, 0x00, 0x69, keycmd::mcAbandon,
        0x03, 0x00, 0x40, keycmd::mcSwitchWindow,
    };
    std::copy(std::begin(added), std::end(added), expected.begin() + end);

    for (const char* keys : {"Esc\nEsc", "\"x\"\nEsc\ny\nF1\nEsc\nEsc"}) {
        ASSERT_TRUE(Open(keys)) << keys;
        const std::vector<std::uint8_t> table(std::begin(keycmd::MemoKeyTable),
                                              std::end(keycmd::MemoKeyTable));
        EXPECT_EQ(table, expected) << keys;
    }
    ASSERT_FALSE(Open("\"x\"\nEsc\ny\nF1"));
    EXPECT_EQ(machine->Chars(1, 2, 10), "@ECHO OFF ");
}

// Both mouse buttons together open the editor as F1 does; after it the pointer is shown again on
// the menu as it stood.
TEST_F(Editor, BothButtonsOpenItAndThePointerComesBack) {
    const MachineConfig mouse{.mouse_present = true};
    ASSERT_FALSE(Run("Down", mouse));
    const testing::Snapshot menu = testing::TakeSnapshot();
    ASSERT_FALSE(Run("Down\nmouse left+right 40 10\nmouse release 40 10", mouse));
    EXPECT_EQ(machine->Chars(1, 2, 9), "@ECHO OFF");
    EXPECT_FALSE(machine->pointer_shown) << "the pointer stays off the editor";
    ASSERT_FALSE(Run("Down\nmouse left+right 40 10\nmouse release 40 10\nEsc", mouse));
    EXPECT_SCREEN(menu);
    EXPECT_TRUE(machine->pointer_shown);
    EXPECT_EQ(machine->pointer, (platform::Cell{machine->At(40, 10).ch, 0x4F}));
}

// The editor needs the screen copy (4,000 bytes at 80 x 25) and two buffers of the largest free
// block up to 65,521 bytes. When the heap cannot give one of them the program ends with
// run-time error 203 before the editor draws anything; what it gives back on leaving is there
// for the next opening.
TEST_F(Editor, TheHeap) {
    ASSERT_FALSE(Run(""));
    const std::uint32_t menu_uses = platform::kDefaultHeapLimit - machine->free_at_last_wait;
    constexpr std::uint32_t kCopy = 4000, kFull = 65521;
    struct Case {
        const char* what;
        std::uint32_t heap;  // beyond what the menu uses
        int exit_code;
    } cases[] = {
        {"room for everything, twice in a row", kCopy + 2 * kFull, 1},
        {"one byte short of the second buffer", kCopy + 2 * kFull - 1, 203},
        {"one full buffer", kCopy + kFull, 203},
        {"nothing left after the screen copy", kCopy, 203},
        {"no room for the screen copy", kCopy - 1, 203},
    };
    for (const Case& c : cases) {
        for (const bool mouse : {false, true}) {
            const MachineConfig config{.mouse_present = mouse, .heap_limit = menu_uses + c.heap};
            ASSERT_FALSE(Run("Down", config));
            testing::Snapshot above = testing::TakeSnapshot(Rect{1, 1, 80, 9});
            testing::Snapshot below = testing::TakeSnapshot(Rect{1, 11, 80, 25});
            const std::string highlight_row = machine->Row(10);
            above.cursor.reset();
            below.cursor.reset();
            const std::optional<Outcome> outcome = Open("Esc\nF1\nEsc\nEsc", config);
            ASSERT_TRUE(outcome) << c.what;
            EXPECT_EQ(outcome->exit_code, c.exit_code) << c.what;
            if (c.exit_code != 203) continue;
            // The exit's line stands where the cursor was, on the highlighted entry; the rest of
            // the screen is the menu's.
            EXPECT_EQ(machine->Chars(31, 10, 21), "Runtime error 203 at ") << c.what;
            EXPECT_EQ(machine->Chars(1, 10, 30), highlight_row.substr(0, 30)) << c.what;
            EXPECT_TRUE(testing::SameScreen(above, testing::TakeSnapshot(above.area))) << c.what;
            EXPECT_TRUE(testing::SameScreen(below, testing::TakeSnapshot(below.area))) << c.what;
            EXPECT_FALSE(platform::MouseVisible()) << c.what << ": no pointer in the last frame";
        }
    }
}

}  // namespace
}  // namespace vellmora::app
