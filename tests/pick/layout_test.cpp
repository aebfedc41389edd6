// How a list is laid out in its list area, and which rows the view rule shows.

#include "pick/layout.h"

#include <gtest/gtest.h>

namespace vellmora::pick {
namespace {

// A list and its area, then the layout expected. The cases give the settings before the frame
// flag, while ComputeLayout takes them the other way round.
struct LayoutCase {
    const char* what;
    std::uint16_t items, width, height;
    PickSettings settings;
    bool framed;
    // Expected:
    std::uint16_t visible, rows_per_column;
    // The list area divided among the columns: 30 characters for 3 columns give 10.
    std::uint8_t column_width;
    bool wrap;
    std::uint8_t indicator_length;  // 0: not shown
    // The width less the indicator's length less 1, so 19 - 13 - 1 = 5. The result must be at
    // least 1: a width of 14 gives 0 for the long form and falls back to the short one at 9, and a
    // width of 5 has room for neither. With no indicator this is the width itself.
    std::uint16_t indicator_column;
};

TEST(ComputeLayout, RowsColumnsWrapAndTheMoreIndicator) {
    // Rows per column are the items divided by the columns, rounded up (25 in 3 gives 9), raised
    // to PickMinRows but not past the number of items. The height and PickMaxRows then limit what
    // is visible. Rows left out of view bring the indicator and, unless PickNoWrapWhenScrolling is
    // off, forbid wrapping.
    const LayoutCase cases[] = {
        {"the menu with 5 entries", 5, 19, 11, {}, true, 5, 5, 19, true, 0, 19},
        {"the menu with 30 entries", 30, 19, 11, {}, true, 11, 30, 19, false, 13, 5},
        {"one item", 1, 19, 11, {}, true, 1, 1, 19, true, 0, 19},
        {"a list area of 15: the long indicator", 30, 15, 11, {}, true, 11, 30, 15, false, 13, 1},
        {"a list area of 14: the short one", 30, 14, 11, {}, true, 11, 30, 14, false, 4, 9},
        {"a list area of 6", 30, 6, 11, {}, true, 11, 30, 6, false, 4, 1},
        {"a list area of 5: none", 30, 5, 11, {}, true, 11, 30, 5, false, 0, 5},
        {"unframed: none", 30, 19, 11, {}, false, 11, 30, 19, false, 0, 19},
        {"PickShowMore off", 30, 19, 11, {.PickShowMore = false}, true, 11, 30, 19, false, 0, 19},
        {"wrap asked for while scrolling",
         30,
         19,
         11,
         {.PickNoWrapWhenScrolling = false},
         true,
         11,
         30,
         19,
         true,
         13,
         5},
        {"three columns of 25", 25, 30, 11, {.PickColumns = 3}, true, 9, 9, 10, true, 0, 30},
        {"three columns, at least 10 rows",
         25,
         30,
         11,
         {.PickColumns = 3, .PickMinRows = 10},
         true,
         10,
         10,
         10,
         true,
         0,
         30},
        {"at least 40 rows of 25 items",
         25,
         30,
         11,
         {.PickMinRows = 40},
         true,
         11,
         25,
         30,
         false,
         13,
         16},
        {"at most 4 rows", 10, 19, 11, {.PickMaxRows = 4}, true, 4, 10, 19, false, 13, 5},
        {"no items", 0, 19, 11, {}, true, 0, 0, 19, false, 0, 19},
        {"no columns", 5, 19, 11, {.PickColumns = 0}, true, 0, 0, 0, false, 0, 0},
        {"more columns than characters", 5, 2, 11, {.PickColumns = 3}, true, 0, 0, 0, false, 0, 0},
    };
    for (const LayoutCase& c : cases) {
        const PickLayout l = ComputeLayout(c.items, c.width, c.height, c.framed, c.settings);
        EXPECT_EQ(l.VisibleRows, c.visible) << c.what;
        // A layout without visible rows promises nothing else, so the other numbers in those cases
        // are not compared.
        if (c.visible == 0) continue;
        EXPECT_EQ(l.RowsPerColumn, c.rows_per_column) << c.what;
        EXPECT_EQ(l.ColumnWidth, c.column_width) << c.what;
        EXPECT_EQ(l.WrapAllowed, c.wrap) << c.what;
        EXPECT_EQ(l.IndicatorShown, c.indicator_length != 0) << c.what;
        EXPECT_EQ(l.IndicatorLength, c.indicator_length) << c.what;
        EXPECT_EQ(l.IndicatorColumn, c.indicator_column) << c.what;
        // Counted from the height of the area, not from the rows in use: with PickMaxRows 4 in a
        // height of 11 it is still 12.
        EXPECT_EQ(l.IndicatorRow, c.height + 1) << c.what;
    }
}

struct ViewCase {
    std::uint16_t choice;
    // Signed and wider than the rows themselves, so that a request above the list, such as -5, can
    // be passed in.
    std::int32_t requested_row;
    std::int32_t row;  // expected
    std::uint16_t first_row;
};

// 30 items in 11 rows.
TEST(ViewRule, KeepsTheHighlightWhereMovesPutItAsFarAsTheListAllows) {
    // With 30 items and 11 rows, the last first row that leaves no gap is 30 - 11 + 1 = 20.
    const PickLayout l = ComputeLayout(30, 19, 11, true, {});
    const ViewCase cases[] = {
        {1, 1, 1, 1},     {5, 5, 5, 1},     {11, 11, 11, 1},  // the first page
        {25, 25, 11, 15},  // a call that opens on item 25: it stands on the last row
        {12, 12, 11, 2},  {12, 3, 3, 10},   {3, 9, 3, 1},  // never above the first item
        {30, 1, 11, 20},  {28, 5, 9, 20},    // never rows left empty below the last item
        {14, -5, 1, 14},  {20, 40, 11, 10},  // rows outside the list are brought back
    };
    for (const ViewCase& c : cases) {
        // The requested row is first brought within 1 to 11, then the first row is the item less
        // that row plus 1, kept within 1 to 20, and the highlight follows from it. Item 28 on row
        // 5 would start at 24; held to 20, it stands on row 9. Item 3 on row 9 would start at -5;
        // held to 1, it stands on row 3.
        const PickView v = ApplyViewRule(l, {.Choice = c.choice, .HighlightRow = c.requested_row});
        EXPECT_EQ(v.HighlightRow, c.row)
            << "item " << c.choice << " asked on row " << c.requested_row;
        EXPECT_EQ(v.FirstRow, c.first_row)
            << "item " << c.choice << " asked on row " << c.requested_row;
    }
}

}  // namespace
}  // namespace vellmora::pick
