#include "platform/deferred_signals.h"

#include <initializer_list>

namespace vellmora::platform {

DeferredSignals::DeferredSignals() {
    sigset_t all;
    sigfillset(&all);
    // A fault raised by the work itself cannot wait: blocked, it would end the program unhandled.
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS})
        sigdelset(&all, fault);
    pthread_sigmask(SIG_BLOCK, &all, &saved_);
}

DeferredSignals::~DeferredSignals() {
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace vellmora::platform
