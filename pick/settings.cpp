/*
 * Holds the program's one Settings object; EnablePickMouse and DisablePickMouse switch its key
 * reader and the mouse handler together, with PickMouseOn recording the switch.
 */
#include "pick/settings.h"

#include "platform/mouse.h"

namespace vellmora::pick {

PickSettings Settings;

void RestoreSettings(const PickSettings& saved) {
    PickSettings restored = saved;
    // These live values must be taken before Settings is overwritten below, or the list's result
    // would be lost.
    restored.PickCommand = Settings.PickCommand;
    restored.PickChar = Settings.PickChar;
    restored.PickMouseOn = Settings.PickMouseOn;
    restored.PickPageMovesRow = Settings.PickPageMovesRow;
    restored.PickShowSearch = Settings.PickShowSearch;
    Settings = restored;
}

void ResetPickHooks() {
    Settings.PickKeyReader = platform::ReadKeyWord;
    Settings.PickMoveHook = nullptr;
    Settings.PickHelpHook = nullptr;
    Settings.PickMouseOn = false;
}

void EnablePickMouse() {
    if (!platform::MousePresent()) return;
    Settings.PickKeyReader = platform::ReadKeyOrButton;
    platform::InstallMouseHandler();
    Settings.PickMouseOn = true;
}

void DisablePickMouse() {
    // Without this test, a call with the mouse off would replace a key reader set elsewhere.
    if (!Settings.PickMouseOn) return;
    Settings.PickKeyReader = platform::ReadKeyWord;
    platform::RemoveMouseHandler();
    Settings.PickMouseOn = false;
}

}  // namespace vellmora::pick
