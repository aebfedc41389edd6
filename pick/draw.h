#pragma once

// Everything the pick list draws inside and on its window: item cells, the page, the highlight,
// the more indicator, the scroll bar and the search line. Positions are list positions (1-based,
// relative to the list area's top-left cell); list row ListHeight + 1 is the bottom frame line.

#include <cstdint>
#include <string_view>

#include "pick/layout.h"
#include "pick/settings.h"
#include "platform/window.h"

namespace vellmora::pick {

// One list on the screen: what the call was given and how it was laid out.
struct PickList {
    PickItemTextHook item_text = nullptr;
    PickColorSet colors{};
    const platform::WindowRecord* window = nullptr;  // shown
    PickLayout layout;
};

// The list column where the cell of item begins.
std::uint16_t CellColumn(const PickLayout& layout, std::uint16_t item);

// The hook's text of item (empty beyond N), padded or cut to ColumnWidth.
void DrawItemCell(const PickList& list, std::uint32_t item, std::uint16_t row, std::uint16_t column,
                  platform::TextAttr attr);

// Every visible row of every column from first_row, in the window colour; then the more
// indicator when the list shows one.
void DrawPage(const PickList& list, std::uint16_t first_row, bool indicator);

// The frame's characters under the search text when text is empty, otherwise the text with a
// blank on each side; never as far as the more indicator.
void DrawSearchLine(const PickList& list, std::string_view text);

// The scroll bar's arrows over the right frame corners.
void DrawBarArrows(const PickList& list);

// Where the thumb of the scroll bar stands and when it moves; the highlight and what it covered.
class Refresher {
  public:
    Refresher(const PickList& list, bool scroll_bar, bool indicator)
        : list_(list), scroll_bar_(scroll_bar), indicator_(indicator) {}

    // Applies the view rule and brings the screen up to view: the thumb when it moved, the page
    // when FirstRow changed (always the first time), otherwise the old highlight when it moved;
    // then the highlight, with the cursor on its first character.
    void Refresh(PickView& view);

  private:
    const PickList& list_;
    bool scroll_bar_, indicator_;
    bool drawn_ = false;
    PickView last_;
    std::uint16_t thumb_row_ = 0;  // none drawn yet
};

// The screen rows of the first and last list rows that show items.
std::uint16_t TopRow(const PickList& list);
std::uint16_t BottomRow(const PickList& list);

}  // namespace vellmora::pick
