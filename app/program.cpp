#include "app/program.h"

#include "app/banner.h"
#include "app/catalog.h"
#include "app/colors.h"
#include "app/command_line.h"
#include "app/install.h"
#include "app/menu.h"
#include "app/state.h"
#include "pick/settings.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/runtime.h"
#include "platform/screen.h"

namespace vellmora::app {
namespace {

// The final step of both modes: the restart when the installation found something, otherwise the
// message and exit code 1.
[[noreturn]] void CompleteInstallation() {
    if (State.ConfigFilesFound) {
        if (ColdRestartRequested()) ColdRestart();
        WarmRestart();
    }
    platform::WriteLn("Configuration files not found.");
    platform::Halt(1);
}

// Nothing comes before the installation: no keyboard flush, no mouse, no catalogue.
[[noreturn]] void RunDirectMode() {
    InstallConfiguration(platform::ParamStr(1));
    CompleteInstallation();
}

[[noreturn]] void RunMenuMode() {
    while (platform::KeyPressed())
        platform::ReadKeyWord();
    if (platform::MousePresent()) {
        // The cell under the pointer keeps its character and shows it in 09h or 4Fh.
        platform::SetTextPointer(0x00FF, platform::VideoMode() == 7 ? 0x0900 : 0x4F00);
        platform::ShowMouse();
        pick::EnablePickMouse();
    }
    FillPickColors();
    LoadCatalog();
    RunConfigurationMenu();
    CompleteInstallation();
}

}  // namespace

void ProgramEntry() {
    // The machine's services (screen, windows, mouse) were started with the machine; the memo
    // editor starts from its settings' initial values.
    pick::ResetPickHooks();
    platform::SetTextAttr(0x1F);
    platform::ClearWindow();
    WriteBanner();
    if (DirectModeRequested()) RunDirectMode();
    RunMenuMode();
}

}  // namespace vellmora::app
