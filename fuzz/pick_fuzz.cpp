// The pick list on arbitrary item counts, screen sizes, window rectangles and settings, driven by
// arbitrary keys, mouse events and Ctrl-Breaks, with a help hook that may open a nested list.
// Whenever the list reports a move, its highlight stands on a real item: the only cells in the
// highlight's colour are that item's cell, on the cursor's row from the cursor on, showing the
// item's text. When a list ends, it has left the screen, the cursor, the text window, TextAttr,
// the pointer and the break check exactly as it found them; a list that cannot be shown draws
// nothing and leaves the choice alone.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "keycmd/tables.h"
#include "pick/pick.h"
#include "pick/settings.h"
#include "platform/headless/headless.h"
#include "platform/keys.h"
#include "platform/mouse.h"
#include "platform/screen.h"

namespace {

using namespace vellmora;
using platform::KeyWord;

void Require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "pick list: %s\n", what);
    std::abort();
}

// Everything a list must give back.
struct Restored {
    std::vector<platform::Cell> cells;
    std::uint8_t col, row;
    platform::CursorShape shape;
    platform::Rect window;
    platform::TextAttr attr;
    bool pointer, break_check;
    platform::Rect confinement;
    bool operator==(const Restored&) const = default;
};

Restored Now() {
    Restored m{{},
               platform::WhereXAbs(),
               platform::WhereYAbs(),
               platform::GetCursorShape(),
               platform::GetWindow(),
               platform::GetTextAttr(),
               platform::MouseVisible(),
               platform::BreakCheck(),
               platform::MouseConfinement()};
    for (std::uint16_t r = 1; r <= platform::ScreenRows(); ++r) {
        for (std::uint16_t c = 1; c <= platform::ScreenCols(); ++c)
            m.cells.push_back(
                platform::ReadCell(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(r)));
    }
    return m;
}

// One list of the nest: its items and the colour only its highlight has.
struct List {
    std::vector<std::string> items;
    platform::TextAttr highlight;
};
std::vector<List> lists;  // the lists open now, the innermost last
int depth_allowed = 0;
FuzzedDataProvider* input = nullptr;

platform::String OuterText(std::uint16_t item) {
    Require(item >= 1 && item <= lists[0].items.size(), "text asked for a missing item");
    return platform::String(lists[0].items[item - 1]);
}
platform::String InnerText(std::uint16_t item) {
    Require(lists.size() == 2 && item >= 1 && item <= lists[1].items.size(),
            "text asked for a missing item");
    return platform::String(lists[1].items[item - 1]);
}

void CheckHighlight(std::uint16_t item) {
    const List& list = lists.back();
    Require(item >= 1 && item <= list.items.size(), "the highlight left the items");
    const std::uint8_t col = platform::WhereXAbs(), row = platform::WhereYAbs();
    std::string shown;
    for (std::uint16_t r = 1; r <= platform::ScreenRows(); ++r) {
        for (std::uint16_t c = 1; c <= platform::ScreenCols(); ++c) {
            const platform::Cell cell =
                platform::ReadCell(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(r));
            if (cell.attr != list.highlight) continue;
            Require(r == row && c == col + shown.size(), "highlight cells off the item's cell");
            shown += static_cast<char>(cell.ch);
        }
    }
    Require(!shown.empty(), "no highlight");
    std::string text = list.items[item - 1];
    text.resize(shown.size(), ' ');
    Require(shown == text, "the highlight shows another text");
}

pick::PickWindow Window(FuzzedDataProvider& in, platform::TextAttr highlight) {
    const auto cols = static_cast<std::uint8_t>(platform::ScreenCols());
    const auto rows = static_cast<std::uint8_t>(platform::ScreenRows());
    // Mostly a rectangle on the screen; sometimes any at all.
    const bool wild = in.ConsumeIntegralInRange(0, 15) == 0;
    const auto left = in.ConsumeIntegralInRange<std::uint8_t>(wild ? 0 : 1, cols);
    const auto right = in.ConsumeIntegralInRange<std::uint8_t>(wild ? 0 : left, wild ? 255 : cols);
    const auto top = in.ConsumeIntegralInRange<std::uint8_t>(wild ? 0 : 1, rows);
    const auto bottom = in.ConsumeIntegralInRange<std::uint8_t>(wild ? 0 : top, wild ? 255 : rows);
    return {.rect = {left, top, right, bottom},
            .framed = in.ConsumeBool(),
            .colors = {0x1F, 0x1E, 0x1D, highlight, 0x1C, 0x1B},
            .header = in.ConsumeBool() ? " Configurations " : ""};
}

void RandomSettings(FuzzedDataProvider& in) {
    pick::Settings.PickColumns = in.ConsumeIntegralInRange<std::uint8_t>(0, 6);
    pick::Settings.PickMinRows = in.ConsumeIntegralInRange<std::uint16_t>(0, 30);
    pick::Settings.PickMaxRows = in.ConsumeIntegralInRange<std::uint16_t>(0, 9999);
    pick::Settings.PickShowMore = in.ConsumeBool();
    pick::Settings.PickHideCursor = in.ConsumeBool();
    pick::Settings.PickNoWrapWhenScrolling = in.ConsumeBool();
    pick::Settings.PickPageMovesRow = in.ConsumeBool();
    pick::Settings.PickSearchMode = in.ConsumeIntegralInRange<std::uint8_t>(0, 5);
    pick::Settings.PickSearchStart = in.ConsumeIntegralInRange<std::uint8_t>(0, 4);
    pick::Settings.PickShowSearch = in.ConsumeBool();
    pick::Settings.PickScrollBar = in.ConsumeBool();
}

std::vector<std::string> Items(FuzzedDataProvider& in) {
    static constexpr const char* kWords[] = {
        " Clean boot ", " Games ", " games, XMS ", "", " Network ", " WIN ", "x", "  "};
    std::vector<std::string> items(in.ConsumeIntegralInRange<std::size_t>(0, 300));
    for (std::size_t i = 0; i < items.size(); ++i) {
        items[i] = in.ConsumeBool()
                       ? kWords[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kWords) - 1)]
                       : " Item " + std::to_string(i + 1) + " ";
    }
    return items;
}

// What one list is given.
struct ListSetup {
    std::vector<std::string> items;
    pick::PickWindow window;
    std::uint16_t choice;
};

ListSetup MakeListSetup(FuzzedDataProvider& in, platform::TextAttr highlight) {
    std::vector<std::string> items = Items(in);
    const pick::PickWindow window = Window(in, highlight);
    return {std::move(items), window, in.ConsumeIntegral<std::uint16_t>()};
}

// Runs a list and checks what it leaves.
void RunList(const ListSetup& setup, pick::PickItemTextHook text) {
    lists.push_back({setup.items, setup.window.colors[pick::kHighlightColor]});
    std::uint16_t choice = setup.choice;
    const Restored before = Now();
    const bool shown =
        pick::PickItem(text, static_cast<std::uint16_t>(setup.items.size()), setup.window, choice);
    Require(Now() == before, "the list did not leave the machine as it found it");
    if (!shown) Require(choice == setup.choice, "a list not shown changed the choice");
    if (shown) Require(choice >= 1 && choice <= setup.items.size(), "a choice past N");
    lists.pop_back();
}

void Help(std::uint8_t caller, pick::PickItemTextHook source, std::uint16_t item) {
    Require(caller == 1 && source != nullptr, "the help hook's arguments");
    Require(item >= 1 && item <= lists.back().items.size(), "help on a missing item");
    if (lists.size() >= 2 || depth_allowed == 0 || input->ConsumeIntegralInRange(0, 3) != 0) return;
    // A nested list with settings of its own, as a hook may open one.
    RandomSettings(*input);
    pick::Settings.PickMoveHook = CheckHighlight;
    RunList(MakeListSetup(*input, 0x4E), InnerText);
}

// Keys worth pressing in a list: those of its table, letters, and any word at all.
KeyWord AnyKey(FuzzedDataProvider& in) {
    static constexpr KeyWord kKeys[] = {platform::kUp,
                                        platform::kDown,
                                        platform::kPgUp,
                                        platform::kPgDn,
                                        platform::kLeft,
                                        platform::kRight,
                                        platform::kHome,
                                        platform::kEnd,
                                        platform::kEnter,
                                        platform::kEsc,
                                        platform::kF1,
                                        platform::kTab,
                                        platform::kShiftTab,
                                        0x1E67,
                                        0x2247,
                                        0x0020,
                                        0x316E,
                                        0x0057,
                                        0x0000,
                                        0xEF00,
                                        0xED00};
    if (in.ConsumeIntegralInRange(0, 7) == 0) return in.ConsumeIntegral<KeyWord>();
    return kKeys[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kKeys) - 1)];
}

void Script(FuzzedDataProvider& in, platform::headless::Machine& machine) {
    const std::size_t events = in.ConsumeIntegralInRange<std::size_t>(0, 200);
    for (std::size_t i = 0; i < events && in.remaining_bytes() > 0; ++i) {
        switch (in.ConsumeIntegralInRange(0, 9)) {
            case 0: {
                const auto buttons = in.ConsumeIntegralInRange<std::uint8_t>(0, 7);
                const auto col = in.ConsumeIntegralInRange<std::uint8_t>(
                    1, static_cast<std::uint8_t>(platform::ScreenCols()));
                const auto row = in.ConsumeIntegralInRange<std::uint8_t>(
                    1, static_cast<std::uint8_t>(platform::ScreenRows()));
                machine.Mouse(buttons, col, row);
                break;
            }
            case 1:
                machine.Break();
                break;
            case 2:
                machine.Quiet();
                break;
            default:
                machine.Keys({AnyKey(in)});
                break;
        }
    }
    // Every button let go, then enough ways out for both lists, whatever mode they are in.
    machine.Mouse(0, 1, 1);
    machine.Quiet();
    for (int i = 0; i < 4; ++i)
        machine.Keys({platform::kEsc});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    input = &in;
    platform::MachineConfig config;
    config.cols = in.ConsumeIntegralInRange<std::uint16_t>(20, 255);
    config.rows = in.ConsumeIntegralInRange<std::uint16_t>(5, 100);
    config.mouse_present = in.ConsumeBool();
    if (in.ConsumeIntegralInRange(0, 7) == 0)
        config.heap_limit = in.ConsumeIntegralInRange<std::uint32_t>(0, 40000);
    platform::headless::Machine machine(config);
    keycmd::ResetKeyTables();
    pick::Settings = pick::PickSettings{};
    lists.clear();
    depth_allowed = in.ConsumeBool() ? 1 : 0;

    // A screen that is not blank, in colours no list uses for its highlight.
    for (std::uint16_t r = 1; r <= config.rows; ++r) {
        platform::FastFill(config.cols, static_cast<char>('A' + r % 26),
                           static_cast<std::uint8_t>(r), 1, static_cast<std::uint8_t>(r % 7 + 1));
    }
    platform::GotoXYAbs(in.ConsumeIntegralInRange<std::uint8_t>(1, 20),
                        in.ConsumeIntegralInRange<std::uint8_t>(1, 5));
    if (config.mouse_present) {
        if (in.ConsumeBool()) platform::ShowMouse();
        if (in.ConsumeBool()) pick::EnablePickMouse();
    }
    RandomSettings(in);
    pick::Settings.PickMoveHook = CheckHighlight;
    pick::Settings.PickHelpHook = Help;
    const ListSetup outer = MakeListSetup(in, 0x70);
    Script(in, machine);
    try {
        RunList(outer, OuterText);
    } catch (const platform::headless::InputExhausted&) {
        // The list waited for more than the script held (a list whose keys keep it open).
    }
    input = nullptr;
    return 0;
}
