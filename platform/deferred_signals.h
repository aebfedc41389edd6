#pragma once

// Private to the platform: a span of work that a signal must not cut in two, such as the commit of
// a disk image's transaction. While an object lives, every signal that can wait waits; when it
// goes, what arrived meanwhile is delivered, so that a signal that ends the program ends it right
// after the work is done, through whatever handler the program had for it.

#include <signal.h>

namespace vellmora::platform {

class DeferredSignals {
  public:
    DeferredSignals();
    ~DeferredSignals();
    DeferredSignals(const DeferredSignals&) = delete;
    DeferredSignals& operator=(const DeferredSignals&) = delete;

  private:
    sigset_t saved_{};
};

}  // namespace vellmora::platform
