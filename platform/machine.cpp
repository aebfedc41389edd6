/*
 * Keeps a borrowed pointer to the backend, null until SetBackend gives one, and resets the
 * services to their start-up state; PowerOn itself does not touch that pointer.
 */
#include "platform/machine.h"

#include "platform/backend.h"
#include "platform/services.h"

namespace vellmora::platform {

namespace {
Backend* installed_backend = nullptr;
}  // namespace

Backend* detail::CurrentBackend() {
    return installed_backend;
}

void SetBackend(Backend* backend) {
    installed_backend = backend;
}

void PowerOn(const MachineConfig& config) {
    detail::ResetScreen(config);
    detail::ResetKeyboard();
    detail::ResetMouse(config.mouse_present);
    detail::ResetWindows();
    detail::ResetRuntime(config.heap_limit);
    detail::ResetRestart();
}

}  // namespace vellmora::platform
