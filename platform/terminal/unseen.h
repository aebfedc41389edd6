#pragma once

// The backend without a terminal: the screen is kept but never shown, nothing is ever typed. A run
// that waits for input cannot go on, so it ends there with exit code 1 (the program tells why); a
// run that never waits (direct mode) works as in a terminal, so scripts can use it.

#include "platform/backend.h"

namespace vellmora::platform::terminal {

class Unseen final : public Backend {
  public:
    void Idle() override;
    void Poll() override {}

    // The run waited for input, and ended for that.
    bool Waited() const { return waited_; }

  private:
    bool waited_ = false;
};

}  // namespace vellmora::platform::terminal
