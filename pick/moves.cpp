/*
 * Turns a navigation step into a new Choice and a requested HighlightRow, leaving FirstRow out of
 * date. The requested row decides the scrolling: shifted together with the item it keeps the page
 * still, left alone it lets the page scroll. ApplyViewRule must run before the view is drawn,
 * since a row from here can be zero, negative or too large. JumpToBarRow inverts ThumbRow by
 * testing candidates with it, so both follow one formula.
 */
#include "pick/moves.h"

#include <algorithm>

namespace vellmora::pick {
namespace {

// Item numbers of a move are worked out in 32 bits: a cell number of the last column can lie
// beyond N, and N beyond 16 bits less a column.
PickView With(PickView view, std::int32_t choice, std::int32_t row) {
    view.Choice = static_cast<std::uint16_t>(choice);
    view.HighlightRow = row;
    return view;
}

}  // namespace

PickView MoveUp(const PickLayout& l, PickView v) {
    const std::int32_t k = RowIndex(l, v.Choice);
    if (k != 1) return With(v, v.Choice - 1, v.HighlightRow - 1);
    if (!l.WrapAllowed) return v;
    return With(v, v.Choice == 1 ? l.NumItems : v.Choice - 1, l.VisibleRows);
}

PickView MoveDown(const PickLayout& l, PickView v) {
    const std::int32_t k = RowIndex(l, v.Choice);
    if (k != l.RowsPerColumn && v.Choice < l.NumItems) {
        return With(v, v.Choice + 1, v.HighlightRow + 1);
    }
    if (l.WrapAllowed) return With(v, v.Choice < l.NumItems ? v.Choice + 1 : 1, 1);
    // The last column can be shorter than the others. Lowering the row while Choice stays at N
    // raises FirstRow by one, until the view rule stops it at the end of the columns.
    if (v.Choice == l.NumItems) return With(v, v.Choice, v.HighlightRow - 1);
    return v;
}

PickView MovePageUp(const PickLayout& l, PickView v, bool page_moves_row) {
    const std::int32_t k = RowIndex(l, v.Choice);
    const std::int32_t n = std::min<std::int32_t>(k - 1, l.VisibleRows);
    if (n == 0) return MoveUp(l, v);  // at the column's first row
    std::int32_t row = v.HighlightRow;
    if (page_moves_row) row = row > n ? row - n : 1;
    return With(v, v.Choice - n, row);
}

PickView MovePageDown(const PickLayout& l, PickView v, bool page_moves_row) {
    const std::int32_t k = RowIndex(l, v.Choice);
    const std::int32_t n = std::min<std::int32_t>(l.RowsPerColumn - k, l.VisibleRows);
    if (n == 0) {
        if (!l.WrapAllowed) return v;
        return With(v, v.Choice < l.NumItems ? v.Choice + 1 : 1, 1);
    }
    if (v.Choice + n > l.NumItems) return With(v, l.NumItems, 1);
    return With(v, v.Choice + n, page_moves_row ? v.HighlightRow + n : v.HighlightRow);
}

PickView MoveLeft(const PickLayout& l, PickView v) {
    const std::int32_t rpc = l.RowsPerColumn;
    std::int32_t choice = v.Choice;
    std::int32_t row = v.HighlightRow;
    if (choice > rpc) {
        choice -= rpc;
    } else if (choice > 1) {
        // With 10 items in 3 columns of 4, item 3 goes to 2 + 8 = 10. Item 4 gives 11, which is
        // beyond N, and the loop below steps back to 7.
        choice = choice - 1 + (l.Columns - 1) * rpc;
        --row;
    } else if (l.WrapAllowed) {
        choice = l.Columns * rpc;
    } else {
        return v;
    }
    while (choice > l.NumItems)
        choice -= rpc;  // back to the last column that has an item in that row
    return With(v, choice, row);
}

PickView MoveRight(const PickLayout& l, PickView v) {
    const std::int32_t rpc = l.RowsPerColumn;
    const std::int32_t k = RowIndex(l, v.Choice);
    if (v.Choice <= l.NumItems - rpc) return With(v, v.Choice + rpc, v.HighlightRow);
    // k + 1 is in the first column and exists, because RowsPerColumn is at most N: item 7 of 10 in
    // columns of 4 goes to 4.
    if (k != rpc) return With(v, k + 1, v.HighlightRow + 1);
    if (l.WrapAllowed) return With(v, 1, v.HighlightRow);
    return v;
}

PickView MoveHome(const PickLayout&, PickView v) {
    return With(v, 1, v.HighlightRow);
}

PickView MoveEnd(const PickLayout& l, PickView v) {
    return With(v, l.NumItems, 1);
}

PickView MoveToClicked(const PickLayout& l, PickView v, std::uint16_t item) {
    const std::int32_t k = RowIndex(l, v.Choice);
    // The row shifts by as many rows as the item does within its column, so FirstRow stays the
    // same and the page does not move under the pointer.
    return With(v, item, v.HighlightRow + RowIndex(l, item) - k);
}

PickView MoveToFound(PickView v, std::uint16_t item) {
    return With(v, item, v.HighlightRow + item - v.Choice);
}

std::uint16_t ThumbRow(std::uint16_t top, std::uint16_t bottom, std::uint16_t row_index,
                       std::uint16_t rows_per_column) {
    const std::uint32_t span = bottom - top;
    // Needs at least 2 rows per column, or the divisor is 0. The loop has a bar only when
    // RowsPerColumn exceeds VisibleRows, which ensures this.
    return static_cast<std::uint16_t>(top + span * (row_index - 1u) / (rows_per_column - 1u));
}

PickView JumpToBarRow(const PickLayout& l, PickView v, std::uint16_t row, std::uint16_t top,
                      std::uint16_t bottom) {
    const std::uint16_t rpc = l.RowsPerColumn;
    const std::int32_t column_start = v.Choice - RowIndex(l, v.Choice);
    // A bar of one row has every thumb on it: the column's first item.
    std::uint32_t k = 1;
    // An estimate, rounded down: on a bar from 2 to 5 with 8 rows, a click on 3 gives 7 * 1 / 3 +
    // 1 = 3, whose thumb is on 2. The first loop then steps to 4, whose thumb is on 3.
    if (bottom > top) k = std::uint32_t{rpc - 1u} * (row - top) / (bottom - top) + 1;
    while (ThumbRow(top, bottom, static_cast<std::uint16_t>(k), rpc) < row)
        ++k;
    while (ThumbRow(top, bottom, static_cast<std::uint16_t>(k), rpc) > row)
        --k;
    return With(v, std::min<std::int32_t>(column_start + static_cast<std::int32_t>(k), l.NumItems),
                1);
}

}  // namespace vellmora::pick
