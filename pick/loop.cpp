#include "pick/loop.h"

#include <algorithm>

#include "keycmd/keycmd.h"
#include "keycmd/tables.h"
#include "pick/moves.h"
#include "pick/search.h"
#include "platform/mouse.h"
#include "platform/screen.h"

namespace vellmora::pick {
namespace {

using namespace keycmd;

// The state of one run of the loop.
struct Loop {
    const PickList& list;
    PickView view;
    Refresher refresher;
    bool scroll_bar = false;
    SearchText search{};
    bool search_found = false;  // the last command was a letter search that found an item
    bool ended = false;

    const PickLayout& layout() const { return list.layout; }
};

// --- The commands -------------------------------------------------------------------------------

template <PickView (*move)(const PickLayout&, PickView)>
void Move(Loop& loop) {
    loop.view = move(loop.layout(), loop.view);
}

void PageUp(Loop& loop) {
    loop.view = MovePageUp(loop.layout(), loop.view, Settings.PickPageMovesRow);
}

void PageDown(Loop& loop) {
    loop.view = MovePageDown(loop.layout(), loop.view, Settings.PickPageMovesRow);
}

void End(Loop& loop) {
    loop.ended = true;
}

void Help(Loop& loop) {
    if (Settings.PickHelpHook) Settings.PickHelpHook(1, loop.list.item_text, loop.view.Choice);
}

void Search(Loop& loop) {
    const SearchOutcome outcome = LetterSearch(Settings.PickChar, Settings, loop.list.item_text,
                                               loop.layout().NumItems, loop.search, loop.view);
    if (outcome.retried_alone && loop.list.window->framed && Settings.PickShowSearch) {
        DrawSearchLine(loop.list, {});
    }
    loop.search_found = outcome.found;
}

// The scroll bar's arrows move one row without wrapping; the bar between them jumps.
void ClickOnBar(Loop& loop, std::uint16_t row) {
    const platform::Rect& frame = loop.list.window->rect;
    PickLayout no_wrap = loop.layout();
    no_wrap.WrapAllowed = false;
    const std::uint16_t top = TopRow(loop.list), bottom = BottomRow(loop.list);
    if (row == frame.top) {
        loop.view = MoveUp(no_wrap, loop.view);
    } else if (row == frame.bottom) {
        loop.view = MoveDown(no_wrap, loop.view);
    } else if (row >= top && row <= bottom) {
        loop.view = JumpToBarRow(no_wrap, loop.view, row, top, bottom);
    }
}

// The first click on an item highlights it, a click on the highlighted item chooses it. Frame
// lines, blank cells and the last character of each cell (of cells of 3 or more) take no clicks.
void Click(Loop& loop) {
    if (!Settings.PickMouseOn) return;
    const PickLayout& l = loop.layout();
    const std::int32_t mx = platform::ButtonKeyX(), my = platform::ButtonKeyY();
    if (loop.scroll_bar && mx == loop.list.window->rect.right) {
        ClickOnBar(loop, static_cast<std::uint16_t>(my));
        return;
    }
    const std::int32_t top = TopRow(loop.list), bottom = BottomRow(loop.list);
    if (my < top || my > bottom) return;
    const std::int32_t x = mx - loop.list.window->inside.left + 1, y = my - top + 1;
    if (x < 1 || x > l.ListWidth) return;  // beside the list area: the pointer was not confined
    if ((x - 1) % l.ColumnWidth > std::max(l.ColumnWidth - 2, 1)) return;
    const std::int32_t item =
        (x - 1) / l.ColumnWidth * l.RowsPerColumn + loop.view.FirstRow + y - 1;
    if (item > l.NumItems) return;
    if (item == loop.view.Choice) {
        Settings.PickCommand = pkSelect;
        loop.ended = true;
        return;
    }
    loop.view = MoveToClicked(l, loop.view, static_cast<std::uint16_t>(item));
}

struct CommandRow {
    CommandCode code;
    void (*run)(Loop&);
};

// clang-format off
constexpr CommandRow kCommands[] = {
    {pkChar,     Search},
    {pkUp,       Move<MoveUp>},
    {pkDown,     Move<MoveDown>},
    {pkPageUp,   PageUp},
    {pkPageDown, PageDown},
    {pkLeft,     Move<MoveLeft>},
    {pkRight,    Move<MoveRight>},
    {pkExit,     End},
    {pkSelect,   End},
    {pkHelp,     Help},
    {pkHome,     Move<MoveHome>},
    {pkEnd,      Move<MoveEnd>},
    {pkMouse,    Click},
};
// clang-format on

void Carry(Loop& loop, CommandCode code) {
    if (const CommandRow* row = RowOf(kCommands, code)) {
        row->run(loop);
    } else if (code >= kFirstOtherPickExit && code <= kLastOtherPickExit) {
        End(loop);
    }
}

// --- The mouse ----------------------------------------------------------------------------------

bool Contains(const platform::Rect& r, std::uint8_t col, std::uint8_t row) {
    return col >= r.left && col <= r.right && row >= r.top && row <= r.bottom;
}

// The pointer is kept to the list (with the scroll bar: also the frame lines above and below it
// and the right frame column); one that stood elsewhere goes to the list's top-left cell.
void ConfineToList(const PickList& list, bool scroll_bar) {
    const platform::WindowRecord& w = *list.window;
    const platform::Rect area =
        scroll_bar ? platform::Rect{w.inside.left, w.rect.top, w.rect.right, w.rect.bottom}
                   : w.inside;
    const bool inside = Contains(area, platform::MouseX(), platform::MouseY());
    const std::uint8_t x = inside ? platform::MouseX() : w.inside.left;
    const std::uint8_t y = inside ? platform::MouseY() : w.inside.top;
    platform::ConfineMouse(area);
    if (scroll_bar) DrawBarArrows(list);
    platform::MoveMouse(x, y);
}

// The confinement of before the list; a pointer outside it goes to its middle.
void GiveBackPointer(const platform::Rect& confinement) {
    const std::uint8_t x = platform::MouseX(), y = platform::MouseY();
    platform::ConfineMouse(confinement);
    if (!Contains(confinement, x, y)) {
        platform::MoveMouse(
            static_cast<std::uint8_t>((confinement.left - 1 + confinement.right) / 2),
            static_cast<std::uint8_t>((confinement.top - 1 + confinement.bottom) / 2));
    }
}

std::uint8_t CharOf(KeyWord key) {
    const auto ch = static_cast<std::uint8_t>(key & 0xFF);
    return ch != 0 ? ch : static_cast<std::uint8_t>(key >> 8 | 0x80);
}

// One pass: the screen brought up to date and the caller told, then one command read and done.
void Pass(Loop& loop) {
    loop.refresher.Refresh(loop.view);
    const std::uint8_t mode = Settings.PickSearchMode;
    if (!loop.search_found || mode == 3) loop.search.clear();
    if ((mode == 1 || mode == 2) && loop.list.window->framed && Settings.PickShowSearch) {
        DrawSearchLine(loop.list, loop.search);
    }
    if (Settings.PickMoveHook) Settings.PickMoveHook(loop.view.Choice);
    if (loop.search_found && mode == 4) {
        Settings.PickCommand = pkSelect;
        loop.ended = true;
        return;
    }
    KeyWord key = 0;
    CommandCode command;
    {
        // Shown while the list waits for a command, hidden while it draws.
        const platform::PointerShown pointer(Settings.PickMouseOn);
        command = GetKeyCommand(PickKeyTable, Settings.PickKeyReader, key);
    }
    Settings.PickCommand = command;
    Settings.PickChar = CharOf(key);
    loop.search_found = false;
    Carry(loop, command);
}

}  // namespace

void RunCommandLoop(const PickList& list, std::uint16_t& choice) {
    const std::uint8_t cursor_x = platform::WhereXAbs(), cursor_y = platform::WhereYAbs();
    const platform::CursorShape cursor_shape = platform::GetCursorShape();
    if (Settings.PickHideCursor) platform::SetCursorShape(platform::CursorShape::Hidden);
    const bool break_check = platform::BreakCheck();
    platform::SetBreakCheck(false);

    const PickLayout& l = list.layout;
    const bool mouse = Settings.PickMouseOn;
    const platform::Rect confinement = platform::MouseConfinement();
    const bool scroll_bar =
        mouse && Settings.PickScrollBar && list.window->framed && l.RowsPerColumn > l.VisibleRows;
    Loop loop{.list = list,
              .view = {.Choice = choice, .HighlightRow = choice},
              .refresher = Refresher(list, scroll_bar, l.IndicatorShown && !scroll_bar),
              .scroll_bar = scroll_bar};
    if (mouse) ConfineToList(list, scroll_bar);

    while (!loop.ended)
        Pass(loop);
    choice = loop.view.Choice;

    if (mouse) GiveBackPointer(confinement);
    platform::SetBreakCheck(break_check);
    platform::GotoXYAbs(cursor_x, cursor_y);
    platform::SetCursorShape(cursor_shape);
}

}  // namespace vellmora::pick
