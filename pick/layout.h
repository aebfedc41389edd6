#pragma once

// The geometry of one list, and the view rule. Items fill the columns from top to bottom, one
// column after another, and all columns scroll together: list row r shows, in column c (from 0),
// item c * RowsPerColumn + FirstRow + r - 1. Pure functions of numbers, testable without a screen.

#include <cstdint>

#include "pick/settings.h"

namespace vellmora::pick {

struct PickLayout {
    std::uint16_t NumItems = 0;                   // N
    std::uint8_t Columns = 1;                     // PickColumns when the list was laid out
    std::uint16_t ListWidth = 0, ListHeight = 0;  // the list area
    std::uint16_t VisibleRows = 0;                // list rows that show items
    std::uint16_t RowsPerColumn = 0;
    std::uint8_t ColumnWidth = 0;  // every item cell
    bool WrapAllowed = false;      // moves wrap around the ends of the list
    // The more indicator on the bottom frame line (list row IndicatorRow).
    bool IndicatorShown = false;
    std::uint8_t IndicatorLength = 0;   // 13, 4, or 0 when not shown
    std::uint16_t IndicatorColumn = 0;  // list column
    std::uint16_t IndicatorRow = 0;
};

// Lays out num_items in a list area of list_width x list_height with the settings' columns and
// row limits. A list that cannot be shown comes back with VisibleRows 0: no items, no rows, or
// settings that leave no room for a cell (no columns, or more columns than characters).
PickLayout ComputeLayout(std::uint16_t num_items, std::uint16_t list_width,
                         std::uint16_t list_height, bool framed, const PickSettings& settings);

// Where the highlight stands and what the list shows.
struct PickView {
    std::uint16_t Choice = 1;       // the highlighted item, 1 to N
    std::int32_t HighlightRow = 1;  // its list row; a move may leave it outside 1 to VisibleRows
    std::uint16_t FirstRow = 1;     // the row of each column shown on list row 1
};

// The row of choice within its column, 1 to RowsPerColumn.
std::uint16_t RowIndex(const PickLayout& layout, std::uint16_t choice);

// Brings HighlightRow back to a visible row, as near to where the moves put it as the list
// allows, and derives FirstRow: the highlighted item is always shown, and no rows stay empty
// below the end of the columns while rows above are hidden.
PickView ApplyViewRule(const PickLayout& layout, PickView view);

}  // namespace vellmora::pick
