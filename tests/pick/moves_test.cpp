// The moves of the pick list as the command loop makes them: a move, then the view rule.

#include "pick/moves.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "keycmd/commands.h"

namespace vellmora::pick {
namespace {

using namespace keycmd;

// What the list shows after a command: the highlighted item, its list row and the first row.
struct Shown {
    std::uint16_t choice;
    std::int32_t row;
    std::uint16_t first_row;
    // Both EXPECT_EQ and the message need this type: the comparison takes the three members
    // together, so a right item in a wrongly scrolled view still fails.
    friend bool operator==(const Shown&, const Shown&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Shown& s) {
        return out << "item " << s.choice << " on row " << s.row << ", rows from " << s.first_row;
    }
};

// Makes one move and returns the view as the move left it. The row may lie outside the page until
// the caller runs ApplyViewRule. The layout and view go in as arguments and nothing is kept
// between calls, so a sequence depends only on the view handed on.
PickView Apply(const PickLayout& l, PickView v, CommandCode command, bool page_moves_row) {
    switch (command) {
        case pkUp:
            return MoveUp(l, v);
        case pkDown:
            return MoveDown(l, v);
        case pkPageUp:
            // Only the two page moves take the flag, which decides whether the highlight's row
            // moves along with the item.
            return MovePageUp(l, v, page_moves_row);
        case pkPageDown:
            return MovePageDown(l, v, page_moves_row);
        case pkLeft:
            return MoveLeft(l, v);
        case pkRight:
            return MoveRight(l, v);
        case pkHome:
            return MoveHome(l, v);
        case pkEnd:
            return MoveEnd(l, v);
    }
    // A non-fatal failure, so the caller gets its view back unchanged and the run goes on. The int
    // makes the stream print a number even if the code has a character type.
    ADD_FAILURE() << "no move for command " << int{command};
    return v;
}

// One run of commands from a single start. Each command acts on the view the one before it left,
// so changing an entry shifts all the states after it.
struct MoveCase {
    const char* what;
    PickLayout layout;
    std::uint16_t start;  // as a call opens on it
    std::vector<CommandCode> commands;
    std::vector<Shown> shown;  // after each command
    // Last and with a default, so that a case names it only to switch it off. PgDn from item 1 of
    // 30 gives item 12 on row 11 when true, and item 12 still on row 1 when false.
    bool page_moves_row = true;
};

// The lists of the examples, laid out as PickItem lays them out.
const PickLayout kFive = ComputeLayout(5, 19, 11, true, {});
// With 11 rows shown, the first row goes no higher than 30 - 11 + 1 = 20.
const PickLayout kThirty = ComputeLayout(30, 19, 11, true, {});
// Columns of 9 hold items 1-9, 10-18 and 19-25, which leaves cells 26 and 27 empty. All 9 rows
// fit, so the first row stays 1.
const PickLayout kThreeColumns = ComputeLayout(25, 30, 9, true, {.PickColumns = 3});
// The same columns with only 4 rows shown, so the first row can reach 9 - 4 + 1 = 6.
const PickLayout kThreeColumnsScrolling = ComputeLayout(25, 30, 4, true, {.PickColumns = 3});

// In these cases the ends wrap in the layouts whose rows all fit, and hold in the two that scroll.
TEST(Moves, ThePickListExamples) {
    const MoveCase cases[] = {
        {"5 items wrap at both ends",
         kFive,
         1,
         {pkUp, pkDown, pkPageUp, pkPageDown, pkPageDown},
         {{5, 5, 1}, {1, 1, 1}, {5, 5, 1}, {1, 1, 1}, {5, 5, 1}}},
        {"30 items do not wrap",
         kThirty,
         1,
         {pkUp, pkEnd, pkDown, pkPageDown, pkHome},
         {{1, 1, 1}, {30, 11, 20}, {30, 11, 20}, {30, 11, 20}, {1, 1, 1}}},
        {"PgDn and PgUp on 30 items",
         kThirty,
         1,
         {pkPageDown, pkPageDown, pkPageDown, pkPageUp},
         {{12, 11, 2}, {23, 11, 13}, {30, 11, 20}, {19, 1, 19}}},
        {"Down and Up inside the page",
         kThirty,
         4,
         {pkDown, pkUp, pkUp},
         {{5, 5, 1}, {4, 4, 1}, {3, 3, 1}}},
        {"Down past the page scrolls by a row",
         kThirty,
         11,
         {pkDown, pkDown, pkUp},
         {{12, 11, 2}, {13, 11, 3}, {12, 10, 3}}},
        {"PgUp stops at the first row", kThirty, 5, {pkPageUp, pkPageUp}, {{1, 1, 1}, {1, 1, 1}}},
        {"a page that keeps its row",
         kThirty,
         1,
         {pkPageDown, pkPageDown, pkPageUp},
         {{12, 1, 12}, {23, 4, 20}, {12, 4, 9}},
         false},
        {"Right on item 20 goes to the next row of column 1",
         kThreeColumns,
         20,
         {pkRight},
         {{3, 3, 1}}},
        {"Left on item 1 goes back from the empty cell 27",
         kThreeColumns,
         1,
         {pkLeft},
         {{18, 9, 1}}},
        {"Left on item 5 goes to the last column, one row up",
         kThreeColumns,
         5,
         {pkLeft},
         {{22, 4, 1}}},
        {"Right and Left across the columns",
         kThreeColumns,
         2,
         {pkRight, pkRight, pkRight, pkLeft},
         {{11, 2, 1}, {20, 2, 1}, {3, 3, 1}, {20, 2, 1}}},
        {"Right on the last item goes to the next row of column 1",
         kThreeColumns,
         25,
         {pkRight},
         {{8, 8, 1}}},
        {"Right on the last row of the last full column wraps to 1",
         kThreeColumns,
         18,
         {pkRight, pkDown},
         {{1, 1, 1}, {2, 2, 1}}},
        {"Down from a column's last row goes to the next column",
         kThreeColumns,
         9,
         {pkDown, pkUp},
         {{10, 1, 1}, {9, 9, 1}}},
        {"End and Home in columns", kThreeColumns, 12, {pkEnd, pkHome}, {{25, 7, 1}, {1, 1, 1}}},
        {"scrolling columns: Down at N moves the view in the others",
         kThreeColumnsScrolling,
         25,
         {pkDown, pkDown, pkDown},
         {{25, 3, 5}, {25, 2, 6}, {25, 2, 6}}},
        {"scrolling columns: Right at the end and Left at the start stay",
         kThreeColumnsScrolling,
         9,
         {pkRight, pkRight, pkHome, pkLeft},
         {{18, 4, 6}, {18, 4, 6}, {1, 1, 1}, {1, 1, 1}}},
    };
    for (const MoveCase& c : cases) {
        // The loop below indexes shown by the command count, so a shorter list would be read past
        // its end. ASSERT stops the test before that.
        ASSERT_EQ(c.commands.size(), c.shown.size()) << c.what;
        // The start item doubles as its row, and the rule brings it into the page: item 11 of 30
        // stays on row 11 with rows from 1.
        PickView view = ApplyViewRule(c.layout, {.Choice = c.start, .HighlightRow = c.start});
        for (std::size_t i = 0; i < c.commands.size(); ++i) {
            // The rule must run before the next command, which starts from the row it settles.
            // PgDn from item 1 of 30 asks for row 1 + 11 = 12; the rule makes that row 11 and
            // scrolls to first row 2.
            view = ApplyViewRule(c.layout, Apply(c.layout, view, c.commands[i], c.page_moves_row));
            // The extra parentheses keep the macro from splitting the braces at their commas.
            EXPECT_EQ((Shown{view.Choice, view.HighlightRow, view.FirstRow}), c.shown[i])
                << c.what << ", after command " << i + 1;
        }
    }
}

// A letter search that finds item i moves the highlight's row by i - Choice. 30 items, rows 15
// to 25 shown, item 25 on the last row.
TEST(Moves, FoundItemsKeepTheViewWhereTheyCan) {
    const PickView at25 = ApplyViewRule(kThirty, {.Choice = 25, .HighlightRow = 25});
    // The expected rows below are counted from this view, so they mean nothing if it differs.
    ASSERT_EQ(at25.FirstRow, 15);
    // Item 14 asks for row 11 + (14 - 25) = 0, which becomes row 1 with rows from 14. Item 20 asks
    // for row 6, inside the page, so the view stays at 15.
    const Shown cases[] = {{14, 1, 14}, {3, 1, 3}, {20, 6, 15}};
    for (const Shown& expected : cases) {
        // Each search starts from at25, not from the previous result, so the order of the cases
        // does not matter.
        const PickView v = ApplyViewRule(kThirty, MoveToFound(at25, expected.choice));
        EXPECT_EQ((Shown{v.Choice, v.HighlightRow, v.FirstRow}), expected);
    }
}

// The bar of 30 items beside list rows on screen rows 9 to 19.
TEST(ScrollBar, AClickJumpsToTheFirstItemWhoseThumbStandsThere) {
    constexpr std::uint16_t kTop = 9, kBottom = 19;
    EXPECT_EQ(ThumbRow(kTop, kBottom, 1, 30), 9);
    EXPECT_EQ(ThumbRow(kTop, kBottom, 30, 30), 19);
    // Agrees with 9 + (16 - 1) * (19 - 9) / 29 = 14, rounded down.
    EXPECT_EQ(ThumbRow(kTop, kBottom, 16, 30), 14);
    const PickView at12 = ApplyViewRule(kThirty, {.Choice = 12, .HighlightRow = 12});
    for (std::uint16_t row = kTop; row <= kBottom; ++row) {
        // The first item whose thumb is on the row; else the last one whose thumb is above it.
        std::uint16_t expected = 0;
        // Zero is no item number, so it marks "not found" and ends the loop at the first match.
        for (std::uint16_t k = 1; k <= 30 && expected == 0; ++k) {
            if (ThumbRow(kTop, kBottom, k, 30) == row) expected = k;
        }
        if (expected == 0) {
            for (std::uint16_t k = 1; k <= 30; ++k) {
                // There is no early exit: later matches overwrite earlier ones, which leaves the
                // last item above the row.
                if (ThumbRow(kTop, kBottom, k, 30) < row) expected = k;
            }
        }
        const PickView v = JumpToBarRow(kThirty, at12, row, kTop, kBottom);
        EXPECT_EQ(v.Choice, expected) << "row " << row;
        // Checked before the view rule, so the jump itself must put the item on row 1. For item 30
        // the rule then has to move it down, since the first row stops at 20.
        EXPECT_EQ(v.HighlightRow, 1) << "row " << row;
    }
    // Fixed numbers beside the computed ones: the loop takes its expectations from ThumbRow, so it
    // could not show an error that both functions share.
    EXPECT_EQ(JumpToBarRow(kThirty, at12, 9, kTop, kBottom).Choice, 1);
    EXPECT_EQ(JumpToBarRow(kThirty, at12, 19, kTop, kBottom).Choice, 30);
    EXPECT_EQ(JumpToBarRow(kThirty, at12, 14, kTop, kBottom).Choice, 16);
}

// With more items per column than rows on the bar, some rows hold no thumb; with three columns the
// jump stays in the highlighted item's column and never passes N.
TEST(ScrollBar, TheJumpStaysInTheColumnAndBeforeN) {
    const PickLayout l = ComputeLayout(25, 30, 4, true, {.PickColumns = 3});
    // 25 items over 3 columns round up to 9 rows; the item numbers below rest on this.
    ASSERT_EQ(l.RowsPerColumn, 9);
    // Item 20 is in the third column, whose cells start at 19, and the bar's rows 2 to 5 stand for
    // that column's 9 rows.
    const PickView at20 = ApplyViewRule(l, {.Choice = 20, .HighlightRow = 1});
    EXPECT_EQ(JumpToBarRow(l, at20, 2, 2, 5).Choice, 19);
    // The thumb reaches row 3 at the column's fourth row, as 2 + 3 * 3 / 8 rounds down to 3, and
    // 18 + 4 = 22.
    EXPECT_EQ(JumpToBarRow(l, at20, 3, 2, 5).Choice, 22);
    EXPECT_EQ(JumpToBarRow(l, at20, 5, 2, 5).Choice, 25) << "item 27 is beyond N";
    const PickView at4 = ApplyViewRule(l, {.Choice = 4, .HighlightRow = 4});
    // The same bar row as for item 25 above, but from the first column, where row 9 is item 9 and
    // needs no limit.
    EXPECT_EQ(JumpToBarRow(l, at4, 5, 2, 5).Choice, 9);
    // A bar of one row has equal top and bottom, so there is no distance to scale over, and the
    // jump must still give an item: the first.
    const PickLayout one_row = ComputeLayout(30, 19, 1, true, {});
    EXPECT_EQ(JumpToBarRow(one_row, {.Choice = 7}, 9, 9, 9).Choice, 1);
}

}  // namespace
}  // namespace vellmora::pick
