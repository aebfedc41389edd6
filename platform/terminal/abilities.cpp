#include "platform/terminal/abilities.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace vellmora::platform::terminal {
namespace {

constexpr auto kNoRegions = ScrollRegions::None;
constexpr auto kLines = ScrollRegions::InsertDeleteLines;

// The abilities of each kind of terminal. Every name the table does not single out has all of
// them, as the terminals people use today do.
constexpr TerminalAbilities kEverything{};
constexpr TerminalAbilities kNothing{.colours = false,
                                     .erase_in_background = false,
                                     .erase_characters = false,
                                     .insert_delete_characters = false,
                                     .scroll_regions = kNoRegions,
                                     .sgr_mouse = false,
                                     .bracketed_paste = false};
// The VT52 and VT100 family: no colours, no erase of characters, no insert or delete of
// characters or lines.
constexpr TerminalAbilities kVt100 = kNothing;
// The VT220 and its successors insert and delete characters and lines; SU and SD came only with
// the VT420, which the renderer does not count on.
constexpr TerminalAbilities kVt220{.colours = false,
                                   .erase_in_background = false,
                                   .scroll_regions = kLines,
                                   .sgr_mouse = false,
                                   .bracketed_paste = false};
// The Linux console, BSD's syscons and Sun's console know no SGR mouse nor bracketed paste; the
// Linux console scrolls a region by inserting and deleting lines.
constexpr TerminalAbilities kConsole{.sgr_mouse = false, .bracketed_paste = false};
constexpr TerminalAbilities kLinux{
    .scroll_regions = kLines, .sgr_mouse = false, .bracketed_paste = false};
constexpr TerminalAbilities kScreen{.scroll_regions = kLines};
// Without colours, erases paint in the terminal's own background, not in the program's.
constexpr TerminalAbilities Mono(TerminalAbilities f) {
    f.colours = false;
    f.erase_in_background = false;
    return f;
}

// The terminals a row is for: TERM starting with `starts` and ending with `ends`, or, where
// `whole`, exactly `starts`.
struct Names {
    std::string_view starts = {};
    std::string_view ends = {};
    bool whole = false;
    constexpr bool Match(std::string_view term) const {
        return whole ? term == starts : term.starts_with(starts) && term.ends_with(ends);
    }
};

struct Row {
    Names names;
    TerminalAbilities features;
};

// First match wins; a new terminal is a row.
constexpr Row kRows[] = {
    {{.starts = "", .whole = true}, kNothing},  // TERM unset or empty
    {{.starts = "dumb", .whole = true}, kNothing},
    {{.starts = "vt52", .whole = true}, kVt100},
    {{.starts = "vt1"}, kVt100},
    {{.starts = "vt"}, kVt220},
    {{.starts = "linux", .ends = "-m"}, Mono(kLinux)},
    {{.starts = "linux"}, kLinux},
    {{.starts = "cons", .ends = "-m"}, Mono(kConsole)},
    {{.starts = "cons"}, kConsole},
    {{.starts = "sun"}, kConsole},
    {{.starts = "screen"}, kScreen},
    {{.ends = "-m"}, Mono(kEverything)},
    {{.ends = "-mono"}, Mono(kEverything)},
    {{}, kEverything},
};

}  // namespace

TerminalAbilities ProfileOf(std::string_view term, bool no_color) {
    const Row* row = std::find_if(std::begin(kRows), std::end(kRows),
                                  [&](const Row& r) { return r.names.Match(term); });
    // NO_COLOR takes the colours and the erases that paint with them, nothing else.
    return no_color ? Mono(row->features) : row->features;
}

TerminalAbilities ProfileFromEnvironment() {
    const char* term = std::getenv("TERM");
    const char* no_color = std::getenv("NO_COLOR");
    return ProfileOf(term == nullptr ? "" : term, no_color != nullptr && *no_color != '\0');
}

}  // namespace vellmora::platform::terminal
