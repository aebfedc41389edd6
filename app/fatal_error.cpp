/*
 * Shows the message on the cleared window and stores it in State.HostMessage before Halt, which
 * does not return.
 */
#include "app/fatal_error.h"

#include "app/state.h"
#include "platform/mouse.h"
#include "platform/runtime.h"
#include "platform/screen.h"

namespace vellmora::app {

void FatalError(std::string_view message) {
    platform::HideMouse();
    platform::ClearWindow();
    platform::WriteLn(message);
    State.HostMessage = message;
    platform::Halt(1);
}

}  // namespace vellmora::app
