#include "app/menu.h"

#include <algorithm>

#include "app/banner.h"
#include "app/editor.h"
#include "app/install.h"
#include "app/state.h"
#include "pick/pick.h"
#include "platform/mouse.h"
#include "platform/runtime.h"
#include "platform/screen.h"

namespace vellmora::app {
namespace {

using pick::Settings;

// Centred on the screen's middle column from row 8 down to 5 rows above the bottom, wide enough
// for the longest title (at least 16) with a blank on each side. The sums are 8-bit screen
// coordinates, as the menu has always computed them.
platform::Rect MenuRectangle() {
    const std::uint16_t half_title = std::max<std::uint16_t>(State.Catalog.LongestTitle, 16) / 2;
    const std::uint16_t middle = platform::ScreenCols() / 2;
    return platform::Rect{.left = static_cast<std::uint8_t>(middle - half_title - 2),
                          .top = 8,
                          .right = static_cast<std::uint8_t>(middle + half_title + 2),
                          .bottom = static_cast<std::uint8_t>(platform::ScreenRows() - 5)};
}

// Whether the user left the menu; false once an entry was chosen. A list that cannot be shown
// counts as leaving: asking again would never show it either.
bool RunPickList() {
    const pick::PickWindow window{.rect = MenuRectangle(),
                                  .framed = true,
                                  .colors = State.PickColors,
                                  .header = " Configurations "};
    for (;;) {
        if (!pick::PickItem(ItemTitle, State.Catalog.Count, window, State.CurrentEntry)) {
            return true;
        }
        if (Settings.PickCommand == keycmd::pkExit || Settings.PickCommand == keycmd::pkSelect) {
            return Settings.PickChar == 0x1B || Settings.PickCommand == keycmd::pkExit;
        }
    }
}

}  // namespace

platform::String ItemTitle(std::uint16_t entry) {
    return platform::String(" ") + State.Catalog.Entry(entry).Title + " ";
}

void ShowDescription(std::uint16_t entry) {
    const auto bottom = static_cast<std::uint8_t>(platform::ScreenRows());
    platform::FastFill(80, ' ', bottom, 1, 0x1F);
    platform::FastWrite(State.Catalog.Entry(entry).Description, bottom, 1, 0x1B);
}

void RunConfigurationMenu() {
    Settings.PickMoveHook = ShowDescription;
    Settings.PickHelpHook = EditConfiguration;
    // Each letter goes to the next entry whose title begins with it.
    Settings.PickSearchMode = 3;

    const bool left = RunPickList();

    pick::DisablePickMouse();
    platform::HideMouse();
    ShowExitScreen();
    platform::Write("Thank you for using ");
    platform::Write(kProgramName);
    platform::WriteLn(" by Drevask Enterprises.");
    if (left) {
        platform::Write(kProgramName);
        platform::WriteLn(" terminated by <Esc>.");
        platform::Halt(1);
    }
    InstallConfiguration(State.Catalog.Entry(State.CurrentEntry).BaseName);
}

}  // namespace vellmora::app
