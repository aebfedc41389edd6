#pragma once

// The letter search: typed characters find items by the start of their texts. The search text
// lives for one list call; the list shows it on its bottom frame line in modes 1 and 2.
//
//   mode 0  characters do nothing
//   mode 1  the typed characters build a search text while each leads to a match; the highlight
//           goes to the first match at or after the current item, wrapping to the top
//   mode 2  as 1, but when the built text finds nothing, the last character alone is tried from
//           the item after the current one
//   mode 3  every character is a search of its own from the item after the current one
//   mode 4  as 1, and the first match ends the list (PickCommand 9)

#include <cstdint>
#include <string_view>

#include "pick/layout.h"
#include "pick/settings.h"
#include "platform/bounded_string.h"

namespace vellmora::pick {

using SearchText = platform::BoundedString<16>;  // typed characters, upper-cased

// The item's text, cut to 80 characters and without its leading codes up to 20h, holds the
// search text from position start (1-based; 0 counts as 1) on, in either case.
bool SearchMatches(std::string_view item_text, std::string_view search, std::uint8_t start);

struct SearchOutcome {
    bool found = false;
    // Mode 2 gave up the built text and tried the last character alone: the search line that
    // showed the longer text is to be wiped.
    bool retried_alone = false;
};

// The search for one typed character ch: adds it to text (while text holds fewer than 16) and
// moves view to the matching item. Nothing happens in mode 0 and for codes below 20h or above 7Fh.
SearchOutcome LetterSearch(std::uint8_t ch, const PickSettings& settings,
                           PickItemTextHook item_text, std::uint16_t num_items, SearchText& text,
                           PickView& view);

}  // namespace vellmora::pick
