#pragma once

// The pick list's settings, hooks and results: one program-wide object, Settings, with the initial
// values a program starts with. PickItem saves it on entry and puts it back on exit, so that a hook
// may change settings for the rest of its call, or open a nested list, without touching the outer
// list's. Reset it with `Settings = PickSettings{}`.

#include <array>
#include <cstdint>

#include "keycmd/commands.h"
#include "platform/bounded_string.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace vellmora::pick {

// The six attributes of a list: window (the list area and every item not highlighted), frame
// (frame, more indicator, scroll bar, the search line's wipe), header (header and search text),
// highlight, and two carried with the set.
using PickColorSet = std::array<platform::TextAttr, 6>;
inline constexpr std::size_t kWindowColor = 0, kFrameColor = 1, kHeaderColor = 2,
                             kHighlightColor = 3;

// Hooks: an empty one means that step is skipped. (The move and help hooks' types are named Proc,
// as the memo's are, because PickMoveHook and PickHelpHook name the settings that hold them.)
using PickItemTextHook = platform::String (*)(std::uint16_t item);  // item 1 to N
using PickMoveProc = void (*)(std::uint16_t item);                  // the highlighted item
// Caller is always 1; Source the list's item text hook; Item the highlighted item.
using PickHelpProc = void (*)(std::uint8_t caller, PickItemTextHook source, std::uint16_t item);

struct PickSettings {
    // Layout.
    std::uint8_t PickColumns = 1;      // at least 1
    std::uint16_t PickMinRows = 0;     // least rows per column, and least rows of the window
    std::uint16_t PickMaxRows = 9999;  // most rows shown
    bool PickShowMore = true;          // the more indicator on the bottom frame line
    bool PickHideCursor = true;        // no text cursor while the list waits

    // Navigation, search and mouse.
    bool PickNoWrapWhenScrolling = true;  // moves wrap only when a whole column is visible
    bool PickPageMovesRow = true;         // page commands move the highlight's row too
    std::uint8_t PickSearchMode = 0;      // letter search: 0 off, 1 to 4
    std::uint8_t PickSearchStart = 1;     // position in the item text where typed letters compare
    bool PickShowSearch = true;           // the search text on the bottom frame line (modes 1, 2)
    bool PickScrollBar = true;            // the bar on the right frame column with the mouse on
    platform::KeyReader PickKeyReader = platform::ReadKeyWord;
    PickMoveProc PickMoveHook = nullptr;  // after every refresh
    PickHelpProc PickHelpHook = nullptr;  // on pkHelp
    bool PickMouseOn = false;             // mouse input is on for the list

    // Results of the last list: the command that ended it and the last key's character (for an
    // extended key its scan code OR 80h).
    keycmd::CommandCode PickCommand = keycmd::kNoCommand;
    std::uint8_t PickChar = 0;
};

extern PickSettings Settings;

// PickItem's restore: everything saved comes back, except the fields that are not part of the
// saved set (the results, PickMouseOn, PickPageMovesRow, PickShowSearch), which keep what the call
// left in them.
void RestoreSettings(const PickSettings& saved);

// The pick list's start-up: keyboard input, no move or help hook, mouse input off.
void ResetPickHooks();

// With a mouse driver: input from the key-or-button reader, the driver's event handler installed,
// PickMouseOn set. Without one nothing changes.
void EnablePickMouse();
// When PickMouseOn is set: keyboard input again, the handler removed, PickMouseOn cleared.
void DisablePickMouse();

}  // namespace vellmora::pick
