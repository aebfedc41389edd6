/*
 * Adds one typed character to the search text and moves the highlight to an item that matches.
 * LetterSearch chooses the starting item by search mode, FindMatch goes round the list at most
 * once, and SearchMatches compares a single item. The text belongs to the caller's loop, which
 * empties it before the next command when the last one found nothing.
 */
#include "pick/search.h"

#include <algorithm>

#include "pick/moves.h"
#include "platform/strings.h"

namespace vellmora::pick {
namespace {

enum class From { Choice, Next };

// Tests the items from Choice (or the one after it), wrapping from N to 1, up to the one before
// Choice; 0 when none matches.
std::uint16_t FindMatch(From from, std::string_view search, std::uint8_t start,
                        PickItemTextHook item_text, std::uint16_t num_items, std::uint16_t choice) {
    const auto next = [num_items](std::uint16_t item) -> std::uint16_t {
        return item < num_items ? item + 1 : 1;
    };
    std::uint16_t item = from == From::Choice ? choice : next(choice);
    // Starting at the next item leaves the highlighted one out, so a list of one item tests
    // nothing and gives 0.
    const std::uint32_t count = from == From::Choice ? num_items : num_items - 1u;
    for (std::uint32_t tested = 0; tested < count; ++tested, item = next(item)) {
        if (SearchMatches(item_text(item), search, start)) return item;
    }
    return 0;
}

}  // namespace

bool SearchMatches(std::string_view item_text, std::string_view search, std::uint8_t start) {
    const platform::String text = platform::TrimLeadControls(item_text.substr(0, 80));
    // Positions count from 1, and 0 acts as 1. With start 3, the item "Open" is compared by its
    // piece "en" when two letters are searched.
    const std::size_t from = std::max<std::size_t>(start, 1) - 1;
    const std::string_view piece =
        from < text.size() ? text.view().substr(from, search.size()) : std::string_view();
    return platform::CompareUpcase(piece, search) == 0;
}

SearchOutcome LetterSearch(std::uint8_t ch, const PickSettings& settings,
                           PickItemTextHook item_text, std::uint16_t num_items, SearchText& text,
                           PickView& view) {
    const std::uint8_t mode = settings.PickSearchMode;
    if (mode == 0 || ch < 0x20 || ch > 0x7F) return {};
    if (text.size() < text.capacity) text += platform::UpCase(static_cast<char>(ch));

    const std::uint8_t start = settings.PickSearchStart;
    SearchOutcome outcome;
    std::uint16_t item = FindMatch(mode == 3 ? From::Next : From::Choice, text, start, item_text,
                                   num_items, view.Choice);
    // In mode 2, when "AB" matches nothing, "B" alone is tried from the next item. A single letter
    // gets no second try, as the first pass has already tested every item with it.
    if (item == 0 && mode == 2 && text.size() >= 2) {
        text = SearchText(text.view().substr(text.size() - 1));
        outcome.retried_alone = true;
        item = FindMatch(From::Next, text, start, item_text, num_items, view.Choice);
    }
    if (item == 0) return outcome;
    view = MoveToFound(view, item);
    outcome.found = true;
    return outcome;
}

}  // namespace vellmora::pick
