/*
 * Paints a pick list in its window: item cells in columns, the more indicator, the search line and
 * the scroll bar on the right border. Refresher::Refresh ties these together: it corrects the
 * view, moves the thumb, repaints the page or just the old choice, and highlights the new choice
 * last. It remembers the last view and thumb row, so later calls redraw only what changed. List
 * positions count from 1 inside the window, while scroll bar rows are absolute screen rows.
 */
#include "pick/draw.h"

#include <algorithm>

#include "pick/moves.h"
#include "platform/strings.h"

namespace vellmora::pick {
namespace {

// The template of the more indicator: its second and third characters become the arrows.
constexpr std::string_view kMoreTemplate = " || for more ";
constexpr char kUpArrow = '\x18', kDownArrow = '\x19', kThumb = '\xB2';

// Writes text at a list position: straight into video memory, without moving the cursor.
void WriteAt(const PickList& list, std::uint16_t row, std::uint16_t column, std::string_view text,
             platform::TextAttr attr) {
    const platform::Rect& inside = list.window->inside;
    platform::FastWrite(text, static_cast<std::uint8_t>(inside.top + row - 1),
                        static_cast<std::uint8_t>(inside.left + column - 1), attr);
}

void DrawIndicator(const PickList& list, std::uint16_t first_row) {
    const PickLayout& l = list.layout;
    platform::String more(kMoreTemplate.substr(0, l.IndicatorLength));
    more[1] = first_row > 1 ? kUpArrow : ' ';
    // The down arrow shows while rows remain below: with 10 of 25 rows visible, first_row 15 still
    // has it and 16 does not.
    more[2] = first_row + l.VisibleRows <= l.RowsPerColumn ? kDownArrow : ' ';
    WriteAt(list, l.IndicatorRow, l.IndicatorColumn, more, list.colors[kFrameColor]);
}

void DrawBarCell(const PickList& list, std::uint16_t row, char ch) {
    const platform::WindowRecord& w = *list.window;
    platform::WriteCell(w.rect.right, static_cast<std::uint8_t>(row),
                        platform::Cell{static_cast<std::uint8_t>(ch), list.colors[kFrameColor]});
}

}  // namespace

std::uint16_t CellColumn(const PickLayout& l, std::uint16_t item) {
    // Items run down each column before the next begins: with 10 rows per column and width 20,
    // item 11 starts at column 21.
    return static_cast<std::uint16_t>(l.ColumnWidth * ((item - 1) / l.RowsPerColumn) + 1);
}

std::uint16_t TopRow(const PickList& list) {
    return list.window->inside.top;
}

std::uint16_t BottomRow(const PickList& list) {
    return static_cast<std::uint16_t>(list.window->inside.top + list.layout.VisibleRows - 1);
}

void DrawItemCell(const PickList& list, std::uint32_t item, std::uint16_t row, std::uint16_t column,
                  platform::TextAttr attr) {
    platform::String cell;
    // Positions past the last item stay without text, so a partly filled last column is still
    // painted over.
    if (item >= 1 && item <= list.layout.NumItems) {
        cell = list.item_text(static_cast<std::uint16_t>(item));
    }
    // Every cell takes the full column width, which cuts a long text before it reaches the next
    // column.
    cell.resize(list.layout.ColumnWidth);
    WriteAt(list, row, column, cell, attr);
}

void DrawPage(const PickList& list, std::uint16_t first_row, bool indicator) {
    const PickLayout& l = list.layout;
    for (std::uint32_t c = 0; c < l.Columns; ++c) {
        const auto column = static_cast<std::uint16_t>(l.ColumnWidth * c + 1);
        for (std::uint16_t r = 1; r <= l.VisibleRows; ++r) {
            // With 10 rows per column and first_row 3, the second column's top cell is item 10 + 3
            // + 1 - 1 = 13.
            const std::uint32_t item = c * l.RowsPerColumn + first_row + r - 1;
            DrawItemCell(list, item, r, column, list.colors[kWindowColor]);
        }
    }
    if (indicator) DrawIndicator(list, first_row);
}

void DrawSearchLine(const PickList& list, std::string_view text) {
    const PickLayout& l = list.layout;
    platform::String line;
    platform::TextAttr attr;
    // An empty search puts the frame's horizontal line back.
    if (text.empty()) {
        line = platform::CharStr(static_cast<char>(list.window->frame.horizontal), l.ListWidth);
        attr = list.colors[kFrameColor];
    } else {
        line = platform::String(" ") + text + " ";
        attr = list.colors[kHeaderColor];
    }
    // The search line shares its row with the indicator and must end before it: an IndicatorColumn
    // of 12 leaves 11 cells, and 16 is the most used.
    const std::size_t room = l.IndicatorColumn >= 1 ? l.IndicatorColumn - 1u : 0u;
    line.resize(std::min({line.size(), std::size_t{16}, room}));
    WriteAt(list, l.IndicatorRow, 1, line, attr);
}

void DrawBarArrows(const PickList& list) {
    DrawBarCell(list, list.window->rect.top, kUpArrow);
    DrawBarCell(list, list.window->rect.bottom, kDownArrow);
}

void Refresher::Refresh(PickView& view) {
    const PickLayout& l = list_.layout;
    // The corrected view goes back to the caller, and everything below relies on it.
    view = ApplyViewRule(l, view);
    if (scroll_bar_) {
        const std::uint16_t thumb =
            ThumbRow(TopRow(list_), BottomRow(list_), RowIndex(l, view.Choice), l.RowsPerColumn);
        if (thumb != thumb_row_) {
            // Row 0 means no thumb has been drawn yet, so there is no border cell to restore.
            if (thumb_row_ != 0) {
                DrawBarCell(list_, thumb_row_, static_cast<char>(list_.window->frame.vertical));
            }
            DrawBarCell(list_, thumb, kThumb);
            thumb_row_ = thumb;
        }
    }
    // A new first row repaints the whole page, which also wipes the old highlight; otherwise only
    // the previous choice's cell returns to the window colour.
    if (!drawn_ || view.FirstRow != last_.FirstRow) {
        DrawPage(list_, view.FirstRow, indicator_);
    } else if (view.Choice != last_.Choice || view.HighlightRow != last_.HighlightRow) {
        DrawItemCell(list_, last_.Choice, static_cast<std::uint16_t>(last_.HighlightRow),
                     CellColumn(l, last_.Choice), list_.colors[kWindowColor]);
    }
    drawn_ = true;
    last_ = view;
    const std::uint16_t column = CellColumn(l, view.Choice);
    const auto row = static_cast<std::uint16_t>(view.HighlightRow);
    // The highlight comes after any repaint, which would otherwise cover it.
    DrawItemCell(list_, view.Choice, row, column, list_.colors[kHighlightColor]);
    const platform::Rect& inside = list_.window->inside;
    platform::GotoXYAbs(static_cast<std::uint8_t>(inside.left + column - 1),
                        static_cast<std::uint8_t>(inside.top + row - 1));
}

}  // namespace vellmora::pick
