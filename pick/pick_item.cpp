#include <algorithm>

#include "pick/draw.h"
#include "pick/loop.h"
#include "pick/pick.h"
#include "platform/mouse.h"
#include "platform/window.h"

namespace vellmora::pick {
namespace {

bool CanShow(const PickLayout& layout, PickItemTextHook item_text) {
    return layout.VisibleRows >= 1 && item_text != nullptr;
}

// Opens the window, runs the list in it and closes it again; false when it cannot be shown.
bool ShowList(PickItemTextHook item_text, std::uint16_t num_items, const PickWindow& w,
              std::uint16_t& choice) {
    const int f = w.framed ? 1 : 0;
    const PickLayout sizing =
        ComputeLayout(num_items, static_cast<std::uint16_t>(w.rect.width() - 2 * f),
                      static_cast<std::uint16_t>(w.rect.height() - 2 * f), w.framed, Settings);
    if (!CanShow(sizing, item_text)) return false;

    // The window is exactly as tall as the rows it shows (or as PickMinRows asks).
    const std::uint16_t rows = std::max(sizing.VisibleRows, Settings.PickMinRows);
    platform::Rect rect = w.rect;
    rect.bottom = static_cast<std::uint8_t>(rect.top + rows - 1 + 2 * f);
    platform::WindowRecord* window =
        platform::MakeWindow(rect, {.framed = w.framed,
                                    .window_attr = w.colors[kWindowColor],
                                    .frame_attr = w.colors[kFrameColor],
                                    .header_attr = w.colors[kHeaderColor],
                                    .header = w.header});
    if (window == nullptr) return false;
    if (!platform::DisplayWindow(window)) {
        platform::DisposeWindow(window);
        return false;
    }

    const platform::Rect& inside = window->inside;
    const PickList list{
        .item_text = item_text,
        .colors = w.colors,
        .window = window,
        .layout = ComputeLayout(num_items, inside.width(), inside.height(), w.framed, Settings)};
    if (choice == 0 || choice > num_items) choice = 1;
    RunCommandLoop(list, choice);

    platform::EraseTopWindow();
    platform::DisposeWindow(window);
    return true;
}

}  // namespace

bool PickItem(PickItemTextHook item_text, std::uint16_t num_items, const PickWindow& window,
              std::uint16_t& choice) {
    // The call's own copies: a hook may change the caller's colours or header while the list runs.
    const PickColorSet colors = window.colors;
    const platform::String header(window.header);
    const PickWindow copy{
        .rect = window.rect, .framed = window.framed, .colors = colors, .header = header};
    const platform::PointerHidden pointer;
    const PickSettings saved = Settings;
    const bool shown = ShowList(item_text, num_items, copy, choice);
    RestoreSettings(saved);
    return shown;
}

}  // namespace vellmora::pick
