#pragma once

// What a terminal can do, as far as the renderer and the bring-up use it, told from TERM and
// NO_COLOR alone: a terminal's description is never required. Names known to lack an ability
// turn it off; every other name has all of them, as the terminals people use today do.

#include <cstdint>
#include <string_view>

namespace vellmora::platform::terminal {

// How the terminal moves a band of whole rows inside a scroll region (DECSTBM).
enum class ScrollRegions : std::uint8_t {
    None,               // no region: rows that moved are written again
    InsertDeleteLines,  // IL and DL at the region's top row
    ScrollUpDown,       // SU and SD, wherever the cursor stands
};

struct TerminalAbilities {
    // The 16 DOS colours as SGR colours; without them the monochrome adapter's attributes in the
    // terminal's own colours (also when NO_COLOR asks for that).
    bool colours = true;
    // Erases (EL, ECH) and the blanks that ICH, DCH and a scroll bring in take the current SGR
    // background, so a run of blanks in one colour can be erased instead of written. Only in
    // colour: a reversed or underlined monochrome blank is not what an erase leaves.
    bool erase_in_background = true;
    bool erase_characters = true;          // ECH
    bool insert_delete_characters = true;  // ICH, DCH
    ScrollRegions scroll_regions = ScrollRegions::ScrollUpDown;
    bool sgr_mouse = true;        // reports the mouse in SGR (1006) form
    bool bracketed_paste = true;  // marks pasted text (2004)
    friend bool operator==(const TerminalAbilities&, const TerminalAbilities&) = default;
};

// The profile of the terminal named term (empty: TERM unset); no_color is NO_COLOR set and not
// empty.
TerminalAbilities ProfileOf(std::string_view term, bool no_color);

// ProfileOf for this process's TERM and NO_COLOR.
TerminalAbilities ProfileFromEnvironment();

}  // namespace vellmora::platform::terminal
