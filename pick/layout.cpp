/*
 * Splits a list area into equal columns and keeps the highlight and the scroll position consistent
 * with each other. The numbers from ComputeLayout feed RowIndex and ApplyViewRule, and no state is
 * kept between calls. RowIndex divides by RowsPerColumn, so both need a layout that has visible
 * rows.
 */
#include "pick/layout.h"

#include <algorithm>

namespace vellmora::pick {

PickLayout ComputeLayout(std::uint16_t num_items, std::uint16_t list_width,
                         std::uint16_t list_height, bool framed, const PickSettings& settings) {
    PickLayout l;
    l.NumItems = num_items;
    l.Columns = settings.PickColumns;
    l.ListWidth = list_width;
    l.ListHeight = list_height;
    l.IndicatorRow = static_cast<std::uint16_t>(list_height + 1);
    if (l.Columns == 0) return l;
    l.ColumnWidth = static_cast<std::uint8_t>(list_width / l.Columns);
    if (l.ColumnWidth == 0) return l;

    const std::uint16_t n = num_items;
    l.VisibleRows = std::min({list_height, n, settings.PickMaxRows});
    // Rounds up: 10 items in 3 columns give 4 rows, filled 4, 4 and 2. PickMinRows may then raise
    // this, but not beyond n.
    l.RowsPerColumn = static_cast<std::uint16_t>((n + l.Columns - 1) / l.Columns);
    l.RowsPerColumn = std::max(l.RowsPerColumn, settings.PickMinRows);
    l.RowsPerColumn = std::min(l.RowsPerColumn, n);
    l.VisibleRows = std::min(l.VisibleRows, l.RowsPerColumn);
    l.WrapAllowed = l.VisibleRows == l.RowsPerColumn || !settings.PickNoWrapWhenScrolling;

    l.IndicatorShown =
        settings.PickShowMore && framed && l.RowsPerColumn > l.VisibleRows && list_width > 5;
    // The width limits keep the indicator at column 1 or later: width 6 gives 6 - 4 - 1 = 1, width
    // 15 gives 15 - 13 - 1 = 1.
    l.IndicatorLength = !l.IndicatorShown ? 0 : list_width > 14 ? 13 : 4;
    l.IndicatorColumn = l.IndicatorShown
                            ? static_cast<std::uint16_t>(list_width - l.IndicatorLength - 1)
                            : list_width;
    return l;
}

std::uint16_t RowIndex(const PickLayout& layout, std::uint16_t choice) {
    return static_cast<std::uint16_t>((choice - 1) % layout.RowsPerColumn + 1);
}

PickView ApplyViewRule(const PickLayout& layout, PickView view) {
    const std::int32_t index = RowIndex(layout, view.Choice);
    const std::int32_t visible = layout.VisibleRows;
    const std::int32_t below = layout.RowsPerColumn - index;  // rows of the column after it
    std::int32_t row = std::min({view.HighlightRow, index, visible});
    // With 10 rows, 4 visible and index 9, one row follows, so a requested row 2 becomes 3 and
    // FirstRow 7: rows 7 to 10 fill the list.
    if (visible > below) row = std::max(row, visible - below);
    row = std::max(row, 1);
    view.HighlightRow = row;
    view.FirstRow = static_cast<std::uint16_t>(index - row + 1);
    return view;
}

}  // namespace vellmora::pick
