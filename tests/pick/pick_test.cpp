// PickItem on the headless machine: what the list draws while it waits for each command, what
// the commands and the mouse do to it, and what is left when it ends.

#include "pick/pick.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "keycmd/commands.h"
#include "platform/headless/headless.h"
#include "platform/keys.h"
#include "platform/mouse.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "tests/support/key_script.h"
#include "tests/support/program_state.h"
#include "tests/support/screen_snapshot.h"

namespace vellmora::pick {
namespace {

using namespace keycmd;
using platform::Rect;
using testing::ChangedCells;
using testing::Snapshot;
using testing::TakeSnapshot;
using testing::WhereChanged;

// --- What the list is given, and what it is seen to do -----------------------------------------

std::vector<std::string> items;
int text_calls = 0;  // PickItemTextHook calls

platform::String ItemText(std::uint16_t item) {
    ++text_calls;
    return platform::String(items.at(item - 1));
}

std::vector<std::string> Numbered(int n) {
    std::vector<std::string> list;
    for (int i = 1; i <= n; ++i)
        list.push_back(" Item " + std::to_string(i) + " ");
    return list;
}

// Every time the list waits for a key: the watched part of the screen, what changed on the whole
// screen since the last wait, the cell the user sees under the pointer, and the hook calls made
// since the last wait.
struct Wait {
    Snapshot screen;
    std::string changed;
    std::size_t changed_cells;
    platform::Cell pointer_cell;
    bool pointer_shown;
    bool break_check;
    Rect confinement;
    int text_calls;
};
std::vector<Wait> waits;
Rect watched;
std::optional<Snapshot> last_wait;

platform::KeyWord RecordAndRead() {
    Wait w{.screen = TakeSnapshot(watched),
           .changed = last_wait ? WhereChanged(*last_wait) : "",
           .changed_cells = last_wait ? ChangedCells(*last_wait) : 0,
           .pointer_cell = platform::DisplayedCell(platform::MouseX(), platform::MouseY()),
           .pointer_shown = platform::MouseVisible(),
           .break_check = platform::BreakCheck(),
           .confinement = platform::MouseConfinement(),
           .text_calls = text_calls};
    waits.push_back(w);
    last_wait = TakeSnapshot();
    text_calls = 0;
    return Settings.PickMouseOn ? platform::ReadKeyOrButton() : platform::ReadKeyWord();
}

// The watched part of the screen at a wait against a literal.
::testing::AssertionResult Shows(std::size_t wait, std::string_view literal) {
    if (wait >= waits.size()) {
        return ::testing::AssertionFailure() << "the list waited only " << waits.size() << " times";
    }
    return testing::SameScreen(testing::ParseSnapshot(literal, watched), waits[wait].screen);
}

std::vector<std::uint16_t> moves;  // PickMoveHook calls

// A move hook as the menu has one: the item's number on the bottom row.
void ShowItemNumber(std::uint16_t item) {
    moves.push_back(item);
    platform::FastFill(80, ' ', 25, 1, 0x1F);
    platform::FastWrite("Item " + std::to_string(item), 25, 1, 0x1B);
}

constexpr PickColorSet kColors = {0x3F, 0x31, 0x3E, 0x1E, 0x3F, 0x1E};
// The menu's rectangle on 80 x 25 for short titles.
constexpr Rect kMenuRect = {30, 8, 50, 20};

PickWindow MenuWindow(std::string_view header = " Configurations ") {
    return {.rect = kMenuRect, .framed = true, .colors = kColors, .header = header};
}

// An 80 x 25 screen of blue with a pattern, the cursor in a fat shape at (5, 3) in a text window
// of rows 2 to 24, TextAttr 17h: what the list must give back exactly.
class PickList : public ::testing::Test {
  protected:
    PickList() { Start({}); }

    void Start(const platform::MachineConfig& config) {
        machine.reset();
        machine.emplace(config);
        testing::ResetProgramState();
        Settings.PickKeyReader = RecordAndRead;
        items.clear();
        waits.clear();
        last_wait.reset();
        watched = kMenuRect;
        moves.clear();
        text_calls = 0;
        choice = 1;
        for (std::uint8_t row = 1; row <= 25; ++row)
            platform::FastFill(80, static_cast<char>('a' + row), row, 1, 0x1F);
        platform::SetWindow({1, 2, 80, 24});
        platform::GotoXY(5, 2);
        platform::SetTextAttr(0x17);
        platform::SetCursorShape(platform::CursorShape::Fat);
    }

    // Runs the list over the items on the scripted input; PickItem's result.
    bool Pick(std::string_view script, const PickWindow& window = MenuWindow()) {
        testing::ScriptInput(*machine, script);
        const bool shown =
            PickItem(ItemText, static_cast<std::uint16_t>(items.size()), window, choice);
        EXPECT_EQ(machine->ScriptLeft(), 0u) << "the list ended before the script did";
        return shown;
    }

    std::optional<platform::headless::Machine> machine;
    std::uint16_t choice = 1;
};

// --- Drawing ------------------------------------------------------------------------------------

TEST_F(PickList, FiveItemsInTheMenusWindow) {
    items = {" Clean boot ", " Games ", " Windows 3.1 ", " Network ", " Maximum memory "};
    watched = {30, 8, 50, 15};
    const Snapshot before = TakeSnapshot();
    ASSERT_TRUE(Pick("Esc"));
    ASSERT_EQ(waits.size(), 1u);
    // Rows 8 to 14: the window is as tall as its items; no more indicator.
    EXPECT_TRUE(Shows(0, R"(
        |╒═ Configurations ══╕
        |│ Clean boot        │
        |│ Games             │
        |│ Windows 3.1       │
        |│ Network           │
        |│ Maximum memory    │
        |╘═══════════════════╛
        |ppppppppppppppppppppp
        attr f=31 h=3E s=1E w=3F b=1F
        |ffhhhhhhhhhhhhhhhhfff
        |fsssssssssssssssssssf
        |fwwwwwwwwwwwwwwwwwwwf
        |fwwwwwwwwwwwwwwwwwwwf
        |fwwwwwwwwwwwwwwwwwwwf
        |fwwwwwwwwwwwwwwwwwwwf
        |f
        |b
        cursor 31,9 hidden
    )"));
    EXPECT_EQ(WhereChanged(before), "");
    EXPECT_TRUE(testing::SameScreen(before, TakeSnapshot()));
    EXPECT_EQ(platform::GetWindow(), (Rect{1, 2, 80, 24}));
    EXPECT_EQ(platform::GetTextAttr(), 0x17);
    EXPECT_EQ(Settings.PickCommand, pkExit);
    EXPECT_EQ(Settings.PickChar, 0x1B);
    EXPECT_EQ(choice, 1);
}

// 30 items in 11 rows: the bottom frame line tells which way the list goes on.
TEST_F(PickList, ThirtyItemsScrollWithTheMoreIndicator) {
    items = Numbered(30);
    ASSERT_TRUE(Pick("PgDn\nEnd\nEsc"));
    EXPECT_TRUE(Shows(0, R"(
        |╒═ Configurations ══╕
        |│ Item 1            │
        |│ Item 2            │
        |│ Item 3            │
        |│ Item 4            │
        |│ Item 5            │
        |│ Item 6            │
        |│ Item 7            │
        |│ Item 8            │
        |│ Item 9            │
        |│ Item 10           │
        |│ Item 11           │
        |╘════  ↓ for more ══╛
        attr f=31 h=3E s=1E w=3F
        |ffhhhhhhhhhhhhhhhhfff
        |fsssssssssssssssssssf
        |fwwwwwwwwwwwwwwwwwwwf
        |fwwwwwwwwwwwwwwwwwwwf
        |fwwwwwwwwwwwwwwwwwwwf
        |fwwwwwwwwwwwwwwwwwwwf
        |fwwwwwwwwwwwwwwwwwwwf
        |fwwwwwwwwwwwwwwwwwwwf
        |fwwwwwwwwwwwwwwwwwwwf
        |fwwwwwwwwwwwwwwwwwwwf
        |fwwwwwwwwwwwwwwwwwwwf
        |fwwwwwwwwwwwwwwwwwwwf
        |f
        cursor 31,9 hidden
    )"));
    // PgDn: item 12 on the last row, rows 2 to 12 shown, arrows both ways.
    EXPECT_TRUE(Shows(1, R"(
        |╒═ Configurations ══╕
        |│ Item 2            │
        |│ Item 3            │
        |│ Item 4            │
        |│ Item 5            │
        |│ Item 6            │
        |│ Item 7            │
        |│ Item 8            │
        |│ Item 9            │
        |│ Item 10           │
        |│ Item 11           │
        |│ Item 12           │
        |╘════ ↑↓ for more ══╛
        cursor 31,19 hidden
    )"));
    // End: rows 20 to 30, item 30 on the last row.
    EXPECT_TRUE(Shows(2, R"(
        |╒═ Configurations ══╕
        |│ Item 20           │
        |│ Item 21           │
        |│ Item 22           │
        |│ Item 23           │
        |│ Item 24           │
        |│ Item 25           │
        |│ Item 26           │
        |│ Item 27           │
        |│ Item 28           │
        |│ Item 29           │
        |│ Item 30           │
        |╘════ ↑  for more ══╛
        attr f=31 h=3E s=1E w=3F
        |ffhhhhhhhhhhhhhhhhfff
        |fwwwwwwwwwwwwwwwwwwwf
        |fwwwwwwwwwwwwwwwwwwwf
        |fwwwwwwwwwwwwwwwwwwwf
        |fwwwwwwwwwwwwwwwwwwwf
        |fwwwwwwwwwwwwwwwwwwwf
        |fwwwwwwwwwwwwwwwwwwwf
        |fwwwwwwwwwwwwwwwwwwwf
        |fwwwwwwwwwwwwwwwwwwwf
        |fwwwwwwwwwwwwwwwwwwwf
        |fwwwwwwwwwwwwwwwwwwwf
        |fsssssssssssssssssssf
        |f
        cursor 31,19 hidden
    )"));
    EXPECT_EQ(choice, 30);
}

TEST_F(PickList, TheShortIndicatorAndNone) {
    struct Case {
        std::uint8_t right;       // the window's right column; the list area is 2 narrower
        const char* bottom_line;  // from column 30
    } cases[] = {
        {45, "╘════════ ↑↓ ══╛"},  // list area 14: the short form at list column 9
        {36, "╘═════╛"},           // list area 5: none
        {37, "╘ ↑↓ ══╛"},          // list area 6: the short form at list column 1
    };
    for (const Case& c : cases) {
        Start({});
        items = Numbered(30);
        watched = {30, 20, c.right, 20};
        ASSERT_TRUE(Pick("PgDn\nEsc", {.rect = {30, 8, c.right, 20}, .colors = kColors}));
        EXPECT_TRUE(Shows(1, std::string("|") + c.bottom_line + "\nattr f=31\n|f"))
            << c.bottom_line;
    }
}

// The list redraws only what a command changes: a move inside the page rewrites the two item
// cells (and the caller's description row), a page or an end redraws the page once.
TEST_F(PickList, ACommandRedrawsOnlyWhatItChanged) {
    items = Numbered(30);
    Settings.PickMoveHook = ShowItemNumber;
    ASSERT_TRUE(Pick("Down\nPgDn\nEnd\nEsc"));
    ASSERT_EQ(waits.size(), 4u);
    EXPECT_EQ(waits[0].text_calls, 12) << "the first page, then the highlight";
    // Down: item 1 and item 2 change colours, the description its number.
    EXPECT_EQ(waits[1].text_calls, 2);
    EXPECT_EQ(waits[1].changed, "9:31-49 10:31-49 25:6");
    EXPECT_EQ(waits[1].changed_cells, 39u);
    // PgDn from item 2 on row 2: item 13 on row 11, rows 3 to 13.
    EXPECT_EQ(waits[2].text_calls, 12);
    EXPECT_EQ(waits[2].changed,
              "9:37 10:31-49 11:37 12:37 13:37 14:37 15:37 16:37-38 17:37-38 18:38 19:31-49 "
              "20:36 25:6-7");
    // End: rows 20 to 30.
    EXPECT_EQ(waits[3].text_calls, 12);
    EXPECT_EQ(waits[3].changed,
              "9:37-38 10:37-38 11:37-38 12:37-38 13:37-38 14:37-38 15:37-38 "
              "16:37-38 17:37-38 18:37-38 19:37-38 20:37 25:6-7");
    EXPECT_EQ(moves, (std::vector<std::uint16_t>{1, 2, 13, 30}));
}

TEST_F(PickList, OpensOnTheCallersChoice) {
    struct Case {
        std::uint16_t given, opened;
        const char* row_9;   // the list's first row
        const char* row_19;  // and its last
    } cases[] = {
        {0, 1, "|│ Item 1            │", "|│ Item 11           │"},
        {31, 1, "|│ Item 1            │", "|│ Item 11           │"},
        {11, 11, "|│ Item 1            │", "|│ Item 11           │"},
        {25, 25, "|│ Item 15           │", "|│ Item 25           │"},
    };
    for (const Case& c : cases) {
        Start({});
        items = Numbered(30);
        watched = {30, 9, 50, 19};
        choice = c.given;
        ASSERT_TRUE(Pick("Esc"));
        EXPECT_EQ(choice, c.opened) << c.given;
        std::istringstream shown(testing::FormatSnapshot(waits[0].screen));
        std::vector<std::string> rows;
        for (std::string row; std::getline(shown, row) && row.starts_with('|');)
            rows.push_back(row);
        ASSERT_EQ(rows.size(), 11u) << c.given;
        EXPECT_EQ(rows.front(), c.row_9) << c.given;
        EXPECT_EQ(rows.back(), c.row_19) << c.given;
    }
}

// Three columns of 9 rows: items 1-9, 10-18 and 19-25, the last column blank below item 25.
TEST_F(PickList, ThreeColumnsWithLeftAndRight) {
    items = Numbered(25);
    Settings.PickColumns = 3;
    watched = {20, 8, 52, 18};
    choice = 20;
    ASSERT_TRUE(Pick("Right\nLeft\nLeft\nEsc", {.rect = {20, 8, 52, 20}, .colors = kColors}));
    EXPECT_TRUE(Shows(0, R"(
        |╒═══════════════════════════════╕
        |│ Item 1    Item 10   Item 19   │
        |│ Item 2    Item 11   Item 20   │
        |│ Item 3    Item 12   Item 21   │
        |│ Item 4    Item 13   Item 22   │
        |│ Item 5    Item 14   Item 23   │
        |│ Item 6    Item 15   Item 24   │
        |│ Item 7    Item 16   Item 25   │
        |│ Item 8    Item 17             │
        |│ Item 9    Item 18             │
        |╘═══════════════════════════════╛
        attr f=31 s=1E w=3F
        |f
        |fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf
        |fwwwwwwwwwwwwwwwwwwwwsssssssssswf
        |fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf
        |fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf
        |fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf
        |fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf
        |fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf
        |fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf
        |fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf
        |f
        cursor 41,10 hidden
    )"));
    // Right on item 20: item 3, the first column's next row; Left: back to 20; Left: item 11.
    EXPECT_EQ(waits[1].changed, "10:41-50 11:21-30");
    EXPECT_EQ(waits[2].changed, "10:41-50 11:21-30");
    EXPECT_EQ(waits[3].changed, "10:31-50");
    EXPECT_EQ(choice, 11);
}

TEST_F(PickList, TheHeaderIsCentredAndCut) {
    struct Case {
        const char* header;
        const char* top_line;
    } cases[] = {
        {"", "╒═══════════════════╕"},
        {" Pick ", "╒══════ Pick ═══════╕"},
        {" A header of twenty one ", "╒ A header of twenty╕"},
    };
    for (const Case& c : cases) {
        Start({});
        items = Numbered(3);
        watched = {30, 8, 50, 8};
        ASSERT_TRUE(Pick("Esc", MenuWindow(c.header)));
        EXPECT_TRUE(Shows(0, std::string("|") + c.top_line)) << c.header;
    }
}

// --- Keys and hooks ------------------------------------------------------------------------------

TEST_F(PickList, ResultsOfTheExitKeys) {
    struct Case {
        const char* keys;
        CommandCode command;
        std::uint8_t ch;
        std::uint16_t choice;
    } cases[] = {
        {"Esc", pkExit, 0x1B, 1},
        {"Down\nEnter", pkSelect, 0x0D, 2},
        {"End\nCtrl-Q\nr\nDown\nEsc", pkExit, 0x1B, 2},  // Ctrl-Q R is Home
        {"Ctrl-Q\nCtrl-C\nEnter", pkSelect, 0x0D, 5},    // Ctrl-Q C is End
        {"Ctrl-X\nCtrl-X\nCtrl-E\nEnter", pkSelect, 0x0D, 2},
        {"F1\nF5\nx\nEnter", pkSelect, 0x0D, 1},  // no help hook; unbound keys; no search
    };
    for (const Case& c : cases) {
        Start({});
        items = Numbered(5);
        ASSERT_TRUE(Pick(c.keys));
        EXPECT_EQ(Settings.PickCommand, c.command) << c.keys;
        EXPECT_EQ(Settings.PickChar, c.ch) << c.keys;
        EXPECT_EQ(choice, c.choice) << c.keys;
    }
}

struct HelpCall {
    std::uint8_t caller;
    PickItemTextHook source;
    std::uint16_t item;
    std::uint8_t pick_char;
};
std::vector<HelpCall> help_calls;

void RecordHelp(std::uint8_t caller, PickItemTextHook source, std::uint16_t item) {
    help_calls.push_back({caller, source, item, Settings.PickChar});
}

// The move hook is called after every refresh, also after a command that changed nothing, and the
// help hook on F1 with the highlighted item; the screen stays as it was.
TEST_F(PickList, MoveAndHelpHooks) {
    items = Numbered(5);
    help_calls.clear();
    Settings.PickMoveHook = ShowItemNumber;
    Settings.PickHelpHook = RecordHelp;
    ASSERT_TRUE(Pick("Down\nF1\nF5\nUp\nEsc"));
    EXPECT_EQ(moves, (std::vector<std::uint16_t>{1, 2, 2, 2, 1}));
    ASSERT_EQ(help_calls.size(), 1u);
    EXPECT_EQ(help_calls[0].caller, 1);
    EXPECT_EQ(help_calls[0].source, ItemText);
    EXPECT_EQ(help_calls[0].item, 2);
    EXPECT_EQ(help_calls[0].pick_char, 0xBB) << "F1's scan code with bit 7";
    EXPECT_EQ(waits[2].changed, "");
    EXPECT_EQ(waits[2].text_calls, 1) << "only the highlighted cell is drawn again";
}

TEST_F(PickList, SearchModeFourEndsOnTheFirstMatch) {
    items = {" Alpha ", " Beta ", " Gamma "};
    Settings.PickSearchMode = 4;
    Settings.PickMoveHook = ShowItemNumber;
    ASSERT_TRUE(Pick("g"));
    EXPECT_EQ(Settings.PickCommand, pkSelect);
    EXPECT_EQ(Settings.PickChar, 'g');
    EXPECT_EQ(choice, 3);
    EXPECT_EQ(moves, (std::vector<std::uint16_t>{1, 3}));
}

// Modes 1 and 2 show the search text on the bottom frame line, in the header colour, and wipe it
// when a search finds nothing; never as far as the more indicator.
TEST_F(PickList, TheSearchLine) {
    items = {" AB ", " AC "};
    Settings.PickSearchMode = 1;
    watched = {30, 11, 50, 11};
    ASSERT_TRUE(Pick("a\nc\nx\nEsc"));
    EXPECT_TRUE(Shows(1, "|╘ A ════════════════╛\nattr f=31 h=3E\n|fhhhf"));
    EXPECT_TRUE(Shows(2, "|╘ AC ═══════════════╛\nattr f=31 h=3E\n|fhhhhf"));
    EXPECT_TRUE(Shows(3, "|╘═══════════════════╛\nattr f=31\n|f"));

    Start({});
    items = Numbered(30);
    items[0] = " ABCDEFGH ";
    Settings.PickSearchMode = 2;
    watched = {30, 20, 50, 20};
    ASSERT_TRUE(Pick("a\nb\nc\nEsc"));
    EXPECT_TRUE(Shows(3, "|╘ ABC  ↓ for more ══╛\nattr f=31 h=3E\n|fhhhhf"))
        << "cut to the four characters before the indicator";

    Start({});
    items = Numbered(5);
    Settings.PickSearchMode = 1;
    Settings.PickShowSearch = false;
    watched = {30, 14, 50, 14};
    ASSERT_TRUE(Pick("i\nEsc"));
    EXPECT_TRUE(Shows(1, "|╘═══════════════════╛\nattr f=31\n|f"));
}

// A help hook may open a list of its own with other settings (and put the outer list's back for
// it); the outer list then goes on with its own layout, settings and screen.
std::vector<std::string> outer_items;
std::uint16_t nested_choice = 0;

void NestedList(std::uint8_t, PickItemTextHook, std::uint16_t) {
    const PickSettings outer = Settings;
    outer_items = items;
    items = {" A1 ", " B2 ", " C3 ", " D4 ", " E5 ", " F6 ", " G7 ", " H8 ", " I9 "};
    Settings.PickColumns = 3;
    Settings.PickSearchMode = 1;
    Settings.PickMoveHook = nullptr;
    nested_choice = 2;
    EXPECT_TRUE(PickItem(ItemText, 9, {.rect = {10, 2, 40, 6}, .colors = kColors, .header = " In "},
                         nested_choice));
    items = outer_items;
    Settings = outer;
}

TEST_F(PickList, AHelpHookOpensANestedList) {
    items = {" Alpha ", " Beta ", " Apple ", " Bravo "};
    Settings.PickSearchMode = 3;
    Settings.PickMoveHook = ShowItemNumber;
    Settings.PickHelpHook = NestedList;
    watched = {1, 1, 80, 25};
    // Outer: b finds Beta, F1 opens the nested list, where Right moves a column and g searches in
    // mode 1; Esc leaves it. Outer again, in mode 3: b finds Bravo, a then Alpha after wrapping.
    ASSERT_TRUE(Pick("b\nF1\nRight\ng\nEsc\nb\na\nEsc"));
    EXPECT_EQ(nested_choice, 7);
    EXPECT_EQ(choice, 1);
    EXPECT_EQ(moves, (std::vector<std::uint16_t>{1, 2, 2, 4, 1}));
    ASSERT_EQ(waits.size(), 8u);
    // The nested list in three columns of 9-character cells, G7 highlighted in its third.
    const auto cell = [](const Snapshot& screen, int col, int row) {
        return screen.cells[static_cast<std::size_t>((row - 1) * 80 + col - 1)];
    };
    EXPECT_EQ(cell(waits[4].screen, 29, 3), (platform::Cell{' ', 0x1E}));
    EXPECT_EQ(cell(waits[4].screen, 30, 3), (platform::Cell{'G', 0x1E}));
    // After the nested list the screen is exactly as before it.
    EXPECT_TRUE(testing::SameScreen(waits[1].screen, waits[5].screen));
    EXPECT_EQ(Settings.PickColumns, 1);
    EXPECT_EQ(Settings.PickSearchMode, 3);
    EXPECT_EQ(Settings.PickHelpHook, NestedList);
}

// --- Settings, cursor and Ctrl-Break around the call --------------------------------------------

void ChangeSettings(std::uint16_t) {
    Settings.PickSearchMode = 2;
    Settings.PickSearchStart = 5;
    Settings.PickKeyReader = platform::ReadKeyWord;
    Settings.PickPageMovesRow = false;
    Settings.PickShowSearch = false;
    Settings.PickMoveHook = nullptr;
}

TEST_F(PickList, SettingsComeBackButForTheUnsavedOnes) {
    items = Numbered(5);
    Settings.PickMoveHook = ChangeSettings;
    ASSERT_TRUE(Pick("Esc"));
    EXPECT_EQ(Settings.PickSearchMode, 0);
    EXPECT_EQ(Settings.PickSearchStart, 1);
    EXPECT_EQ(Settings.PickKeyReader, RecordAndRead);
    EXPECT_EQ(Settings.PickMoveHook, ChangeSettings);
    EXPECT_FALSE(Settings.PickPageMovesRow) << "not part of the saved set";
    EXPECT_FALSE(Settings.PickShowSearch) << "not part of the saved set";
    EXPECT_EQ(Settings.PickCommand, pkExit);
}

TEST_F(PickList, CursorAndBreakCheckWhileTheListRuns) {
    items = Numbered(5);
    Settings.PickHideCursor = false;
    watched = {31, 9, 31, 9};
    ASSERT_TRUE(Pick("Down\nbreak\nEnter"));
    EXPECT_TRUE(Shows(0, "|\ncursor 31,9 fat"));
    EXPECT_TRUE(Shows(1, "|\ncursor 31,10 fat"));
    EXPECT_FALSE(waits[1].break_check);
    EXPECT_EQ(waits.size(), 3u) << "Ctrl-Break is a key without a command";
    EXPECT_EQ(choice, 2);
    EXPECT_TRUE(platform::BreakCheck());
    EXPECT_EQ(platform::WhereXAbs(), 5);
    EXPECT_EQ(platform::WhereYAbs(), 3);
    EXPECT_EQ(platform::GetCursorShape(), platform::CursorShape::Fat);
}

TEST_F(PickList, AListThatCannotBeShownDrawsNothingAndChangesNothing) {
    struct Case {
        const char* what;
        int items;
        bool hook;
        Rect rect;
        std::uint32_t heap;
    } cases[] = {
        {"no items", 0, true, kMenuRect, platform::kDefaultHeapLimit},
        {"no hook", 5, false, kMenuRect, platform::kDefaultHeapLimit},
        {"a window below the screen", 30, true, {30, 8, 50, 30}, platform::kDefaultHeapLimit},
        {"no heap for the window", 5, true, kMenuRect, 100},
        {"a rectangle too narrow for the frame",
         5,
         true,
         {30, 8, 31, 20},
         platform::kDefaultHeapLimit},
    };
    for (const Case& c : cases) {
        Start({.mouse_present = true, .heap_limit = c.heap});
        platform::ShowMouse();
        items = Numbered(c.items);
        Settings.PickCommand = 77;
        Settings.PickChar = 'q';
        Settings.PickSearchMode = 2;
        choice = 4;
        const Snapshot before = TakeSnapshot();
        EXPECT_FALSE(PickItem(c.hook ? ItemText : nullptr, static_cast<std::uint16_t>(c.items),
                              {.rect = c.rect, .colors = kColors}, choice))
            << c.what;
        EXPECT_EQ(WhereChanged(before), "") << c.what;
        EXPECT_EQ(choice, 4) << c.what;
        EXPECT_EQ(Settings.PickCommand, 77) << c.what;
        EXPECT_EQ(Settings.PickChar, 'q') << c.what;
        EXPECT_EQ(Settings.PickSearchMode, 2) << c.what;
        EXPECT_TRUE(platform::MouseVisible()) << c.what;
        EXPECT_EQ(platform::MaxAvail(), c.heap) << c.what;
    }
}

TEST(PickMouse, EnableDisableAndReset) {
    for (const bool present : {false, true}) {
        platform::headless::Machine machine({.mouse_present = present});
        testing::ResetProgramState();
        EnablePickMouse();
        EXPECT_EQ(Settings.PickMouseOn, present);
        EXPECT_EQ(platform::MouseHandlerInstalled(), present);
        EXPECT_EQ(Settings.PickKeyReader,
                  present ? platform::ReadKeyOrButton : platform::ReadKeyWord);
        DisablePickMouse();
        EXPECT_FALSE(Settings.PickMouseOn);
        EXPECT_FALSE(platform::MouseHandlerInstalled());
        EXPECT_EQ(Settings.PickKeyReader, platform::ReadKeyWord);

        EnablePickMouse();
        Settings.PickMoveHook = ShowItemNumber;
        Settings.PickHelpHook = RecordHelp;
        Settings.PickSearchMode = 3;
        ResetPickHooks();
        EXPECT_FALSE(Settings.PickMouseOn);
        EXPECT_EQ(Settings.PickKeyReader, platform::ReadKeyWord);
        EXPECT_EQ(Settings.PickMoveHook, nullptr);
        EXPECT_EQ(Settings.PickHelpHook, nullptr);
        EXPECT_EQ(Settings.PickSearchMode, 3) << "not a hook";
    }
}

// --- The mouse ---------------------------------------------------------------------------------

class PickListWithMouse : public PickList {
  protected:
    PickListWithMouse() { StartWithMouse(); }

    // As the menu prepares it: the pointer's cell in 4Fh, shown, the list's mouse input on.
    void StartWithMouse() {
        Start({.mouse_present = true});
        platform::SetTextPointer(0x00FF, 0x4F00);
        platform::ShowMouse();
        EnablePickMouse();
        Settings.PickKeyReader = RecordAndRead;
    }
};

TEST_F(PickListWithMouse, ThePointerIsShownWhileTheListWaits) {
    items = Numbered(5);
    platform::MoveMouse(5, 5);  // outside the list: it goes to the list's top-left cell
    const Snapshot before = TakeSnapshot();
    ASSERT_TRUE(Pick("Down\nEsc"));
    for (const Wait& w : waits) {
        EXPECT_TRUE(w.pointer_shown);
        EXPECT_EQ(w.confinement, (Rect{31, 9, 49, 13}));
        EXPECT_FALSE(w.break_check);
    }
    EXPECT_EQ(waits[0].pointer_cell, (platform::Cell{' ', 0x4F})) << "on the highlight's blank";
    EXPECT_EQ(platform::MouseX(), 31);
    EXPECT_EQ(platform::MouseY(), 9);
    EXPECT_TRUE(platform::MouseVisible());
    EXPECT_EQ(platform::MouseConfinement(), (Rect{1, 1, 80, 25}));
    EXPECT_TRUE(testing::SameScreen(before, TakeSnapshot()));

    // A pointer that stands in the list stays where it is; one hidden when the list starts is
    // shown while it waits and hidden again after.
    Start({.mouse_present = true});
    EnablePickMouse();
    Settings.PickKeyReader = RecordAndRead;
    items = Numbered(5);
    platform::MoveMouse(35, 12);
    ASSERT_TRUE(Pick("Esc"));
    EXPECT_TRUE(waits[0].pointer_shown);
    EXPECT_EQ(waits[0].pointer_cell.ch, 'm') << "a character of \" Item 4 \" under the pointer";
    EXPECT_FALSE(platform::MouseVisible());
    EXPECT_EQ(platform::MouseX(), 35);
    EXPECT_EQ(platform::MouseY(), 12);
}

TEST_F(PickListWithMouse, ClicksOnItems) {
    struct Case {
        const char* what;
        const char* script;
        CommandCode command;
        std::uint8_t ch;
        std::uint16_t choice;
    } cases[] = {
        {"a click highlights, a second chooses", "click left 35 11\nclick left 40 11", pkSelect,
         0xEF, 3},
        {"the last character of a cell takes no click", "click left 49 12\nEsc", pkExit, 0x1B, 1},
        {"the one before it does", "click left 48 12\nEnter", pkSelect, 0x0D, 4},
        {"the right button leaves", "click left 31 13\nclick right 31 13", pkExit, 0xEE, 5},
        {"a click on the highlighted item chooses it", "click left 33 9", pkSelect, 0xEF, 1},
    };
    for (const Case& c : cases) {
        StartWithMouse();
        items = Numbered(5);
        const Snapshot before = TakeSnapshot();
        ASSERT_TRUE(Pick(c.script)) << c.what;
        EXPECT_EQ(Settings.PickCommand, c.command) << c.what;
        EXPECT_EQ(Settings.PickChar, c.ch) << c.what;
        EXPECT_EQ(choice, c.choice) << c.what;
        EXPECT_TRUE(testing::SameScreen(before, TakeSnapshot())) << c.what;
    }
}

TEST_F(PickListWithMouse, BothButtonsRunTheHelpHook) {
    items = Numbered(5);
    help_calls.clear();
    Settings.PickHelpHook = RecordHelp;
    ASSERT_TRUE(Pick("Down\nmouse left 60 3\nmouse left+right 60 3\nmouse release 60 3\nEsc"));
    ASSERT_EQ(help_calls.size(), 1u);
    EXPECT_EQ(help_calls[0].item, 2);
    EXPECT_EQ(help_calls[0].pick_char, 0xED);
}

// 30 items: the scroll bar on the right frame column replaces the more indicator.
TEST_F(PickListWithMouse, TheScrollBar) {
    items = Numbered(30);
    Settings.PickMoveHook = ShowItemNumber;
    watched = {50, 8, 50, 20};
    ASSERT_TRUE(Pick(R"(
        click left 50 8    # the up arrow on item 1: no wrap
        click left 50 20   # the down arrow: item 2
        click left 50 14   # the bar's row 14: item 16, whose thumb is the first there
        click left 50 19   # the bar's last row: item 30
        click left 50 9    # the first: item 1
        click left 50 20   # item 2 again
        End
        click left 50 20   # the down arrow on the last item: no wrap
        Esc
    )"));
    const char* thumbs[] = {"9", "9", "9", "14", "19", "9", "9", "19", "19"};
    EXPECT_EQ(moves, (std::vector<std::uint16_t>{1, 1, 2, 16, 30, 1, 2, 30, 30}));
    ASSERT_EQ(waits.size(), 9u);
    for (std::size_t i = 0; i < waits.size(); ++i) {
        std::string bar = "|↑\n";
        for (int row = 9; row <= 19; ++row)
            bar += std::to_string(row) == thumbs[i] ? "|▓\n" : "|│\n";
        bar += "|↓\nattr f=31\n|f";
        EXPECT_TRUE(Shows(i, bar)) << "wait " << i;
    }
    EXPECT_EQ(choice, 30);
    EXPECT_EQ(waits[0].confinement, (Rect{31, 8, 50, 20}));
}

}  // namespace
}  // namespace vellmora::pick
