/*
 * Records the wait before halting, so Waited() is already true when Halt is called.
 */
#include "platform/terminal/unseen.h"

#include "platform/runtime.h"

namespace vellmora::platform::terminal {

void Unseen::Idle() {
    waited_ = true;
    Halt(1);
}

}  // namespace vellmora::platform::terminal
