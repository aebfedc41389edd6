#pragma once

// The moves of the pick list: each takes the layout and the view and gives the new Choice and
// HighlightRow. A move may leave HighlightRow outside the visible rows; the view rule of the next
// refresh brings it back and derives FirstRow. K below is the row index of Choice before the move.

#include <cstdint>

#include "pick/layout.h"

namespace vellmora::pick {

// One row; at the column's first row, with wrap-around, the previous column's last item (item 1
// goes to N) on the last visible row.
PickView MoveUp(const PickLayout& layout, PickView view);
// One row; at the column's last row or item N, with wrap-around, the next column's first item
// (N goes to 1) on row 1; without it, at N the view goes one row further down the other columns.
PickView MoveDown(const PickLayout& layout, PickView view);
// A page, stopping at the column's first or last row; only at that row does wrap-around step on.
// With page_moves_row the highlight's row moves with the item, otherwise the view moves.
PickView MovePageUp(const PickLayout& layout, PickView view, bool page_moves_row);
PickView MovePageDown(const PickLayout& layout, PickView view, bool page_moves_row);
// The same row of the previous or next column; past the first or last column, one row up or
// down in the other end column, or with wrap-around the other end of the list.
PickView MoveLeft(const PickLayout& layout, PickView view);
PickView MoveRight(const PickLayout& layout, PickView view);
PickView MoveHome(const PickLayout& layout, PickView view);
PickView MoveEnd(const PickLayout& layout, PickView view);

// A click on item: the highlight goes to the list row the item was clicked on.
PickView MoveToClicked(const PickLayout& layout, PickView view, std::uint16_t item);
// A letter search found item: the highlight's row moves as far as the item number did.
PickView MoveToFound(PickView view, std::uint16_t item);

// The scroll bar stands on the right frame column beside the list rows top to bottom (screen
// rows); its thumb marks the row index of Choice.
std::uint16_t ThumbRow(std::uint16_t top, std::uint16_t bottom, std::uint16_t row_index,
                       std::uint16_t rows_per_column);
// A click on the bar at screen row `row`: the first item of the column whose thumb stands on that
// row or, when no thumb falls there, the last one whose thumb stands above it; on row 1.
PickView JumpToBarRow(const PickLayout& layout, PickView view, std::uint16_t row, std::uint16_t top,
                      std::uint16_t bottom);

}  // namespace vellmora::pick
