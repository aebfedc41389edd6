#pragma once

// Keeps the mouse pointer off the screen while the editor writes there: hidden for the guard's
// life if it was shown, and shown again only then.

#include "platform/mouse.h"

namespace vellmora::memo {

class PointerHidden {
  public:
    PointerHidden() : was_shown_(platform::MouseVisible()) {
        if (was_shown_) platform::HideMouse();
    }
    ~PointerHidden() {
        if (was_shown_) platform::ShowMouse();
    }
    PointerHidden(const PointerHidden&) = delete;
    PointerHidden& operator=(const PointerHidden&) = delete;

  private:
    bool was_shown_;
};

}  // namespace vellmora::memo
