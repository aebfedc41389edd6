#pragma once

// What a backend supplies to the emulated machine. Exactly one backend is installed at a time: the
// terminal in main, the headless machine in tests. Components above the platform never see this.

namespace vellmora::platform {

class Backend {
public:
    virtual ~Backend() = default;

    // The program is waiting (DOS idle): show the screen as it now is and wait for input, then
    // deliver it (PushKey, CtrlBreak, MouseInput). Returning without delivering anything is allowed.
    virtual void Idle() = 0;

    // Deliver input that has already arrived, without waiting.
    virtual void Poll() = 0;
};

// Installs the backend that the machine calls; nullptr leaves a machine without input, whose Idle
// ends the run with a clear message.
void SetBackend(Backend* backend);

}  // namespace vellmora::platform
