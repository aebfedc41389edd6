#pragma once

// What a backend supplies to the emulated machine, and the machine's entry points through which it
// delivers input. Exactly one backend is installed at a time: the terminal in main, the headless
// machine in tests. Components above the platform never see this.

#include <cstdint>

#include "platform/keyboard.h"

namespace vellmora::platform {

class Backend {
  public:
    virtual ~Backend() = default;

    // The program is waiting (DOS idle): show the screen as it now is and wait for input, then
    // deliver it. Returning without delivering anything is allowed.
    virtual void Idle() = 0;

    // Deliver input that has already arrived, without waiting.
    virtual void Poll() = 0;

    // The program works on for a while without input (it waits for the drive): show the screen as
    // it now is.
    virtual void Present() {}
};

// Installs the backend that the machine calls; nullptr leaves a machine without input, whose Idle
// ends the run with a clear message.
void SetBackend(Backend* backend);

// --- Input from the backend ---------------------------------------------------------------------

// Appends a key to the BIOS queue, which holds 15 keys. False when the queue is full and the key
// was not stored: a backend keeps such a key until the program has read enough to make room.
bool PushKey(KeyWord key);

// Ctrl-Break was pressed. As the BIOS does, the queue is emptied and the key word 0000h put into
// it; while the break check is on the break is noted, so that the next key read or text output ends
// the program with "^C", or the next DOS call ends it without text.
void CtrlBreak();

// A mouse report from the terminal: the buttons held and the pointer's cell. The pointer moves
// there, kept inside the confinement rectangle; the event handler, when it is installed, records
// the report.
void MouseInput(std::uint8_t buttons, std::uint8_t col, std::uint8_t row);

// The key-or-button reader waits for the release of the buttons held. A terminal can lose a
// release, so the backend tells how long the mouse has been still:
bool MouseAwaitsRelease();
// no report has come for a while (the backend's measure of "a while"): the chord ends as if its
// buttons had been let go.
void MouseQuiet();

}  // namespace vellmora::platform
