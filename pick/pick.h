#pragma once

// The pick list: a framed, scrolling selection list, optionally in several columns, over items
// that the caller supplies through a hook. PickItem opens the window, runs the command loop until
// the user chooses an item or leaves, and closes the window so that the screen is as it was.

#include <cstdint>
#include <string_view>

#include "pick/settings.h"
#include "platform/screen.h"

namespace vellmora::pick {

// Where and how the list is shown. rect holds XLow, YLow (the top-left corner, the frame's when
// framed) and XHigh, YHigh; YHigh is the lowest row the window may reach, and the window is
// shortened to the rows it needs.
struct PickWindow {
    platform::Rect rect;
    bool framed = true;
    PickColorSet colors{};
    std::string_view header = {};  // centred on the top frame line; none when empty
};

// Shows items 1 to num_items, highlighting choice first (item 1 when choice is 0 or beyond the
// list), and leaves the highlighted item in choice, the command that ended the list in
// Settings.PickCommand and the last key in Settings.PickChar. False, with nothing drawn and
// choice and the results unchanged, when the list cannot be shown: no items, no hook, no room on
// the screen or in the heap for its window. The settings are as before the call in every case
// (but for PickCommand, PickChar, PickMouseOn, PickPageMovesRow and PickShowSearch), and so are
// the screen, the cursor, the text window, TextAttr and the pointer's visibility.
bool PickItem(PickItemTextHook item_text, std::uint16_t num_items, const PickWindow& window,
              std::uint16_t& choice);

}  // namespace vellmora::pick
