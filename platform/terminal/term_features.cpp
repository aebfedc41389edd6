#include "platform/terminal/term_features.h"

#include <cstdlib>

namespace vellmora::platform::terminal {
namespace {

bool Starts(std::string_view name, std::string_view prefix) {
    return name.substr(0, prefix.size()) == prefix;
}

bool Ends(std::string_view name, std::string_view suffix) {
    return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

}  // namespace

TermFeatures ProfileOf(std::string_view term, bool no_color) {
    TermFeatures f;
    if (term.empty() || term == "dumb") {
        return {.colours = false,
                .erase_in_background = false,
                .erase_characters = false,
                .insert_delete_characters = false,
                .scroll_regions = ScrollRegions::None,
                .sgr_mouse = false,
                .bracketed_paste = false};
    }
    const bool vt = Starts(term, "vt");
    // The VT52 and VT100 family: no erase of characters, no insert or delete of characters or
    // lines. The VT220 and its successors have them, SU and SD only from the VT420 on, which the
    // renderer does not count on.
    const bool vt100 = Starts(term, "vt1") || term == "vt52";
    if (vt || Ends(term, "-m") || Ends(term, "-mono")) f.colours = false;
    // The Linux console, BSD's syscons and Sun's console know no SGR mouse nor bracketed paste.
    if (vt || Starts(term, "linux") || Starts(term, "cons") || Starts(term, "sun")) {
        f.sgr_mouse = false;
        f.bracketed_paste = false;
    }
    // The Linux console and screen scroll a region by inserting and deleting lines.
    if (vt || Starts(term, "linux") || Starts(term, "screen"))
        f.scroll_regions = ScrollRegions::InsertDeleteLines;
    if (vt100) {
        f.erase_characters = false;
        f.insert_delete_characters = false;
        f.scroll_regions = ScrollRegions::None;
    }
    if (no_color) f.colours = false;
    f.erase_in_background = f.colours;
    return f;
}

TermFeatures ProfileFromEnvironment() {
    const char* term = std::getenv("TERM");
    const char* no_color = std::getenv("NO_COLOR");
    return ProfileOf(term == nullptr ? "" : term, no_color != nullptr && *no_color != '\0');
}

}  // namespace vellmora::platform::terminal
