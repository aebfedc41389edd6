#pragma once

// What the services of the emulated machine tell each other. Private to platform/: components and
// tests above the platform never include it.

#include <cstdint>

#include "platform/backend.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "platform/screen.h"

namespace vellmora::platform::detail {

// Thrown by Halt, RunError and JumpToResetVector; only Run catches it.
struct RunEnd {
    Outcome outcome;
};

// Power-on state of each service, called by PowerOn.
void ResetScreen(const MachineConfig& config);
void ResetKeyboard();
void ResetMouse(bool present);
void ResetWindows();
void ResetRuntime(std::uint32_t heap_limit);
void ResetRestart();

Backend* CurrentBackend();

// Ends the program when a Ctrl-Break was noted while the break check was on: CheckBreak at a key
// read or text output, with "^C"; CheckDosBreak at the start of every DOS call, without text and
// only while the check is still on.
void CheckBreak();
void CheckDosBreak();
void ForgetBreak();

// Makes window the current text window and leaves the cursor where it is (SetWindow homes it).
void RestoreWindow(Rect window);

// The mouse service's part of the run-time error exit: the pointer hidden.
void HideMouseForExit();

// The program has ended: the heap gives back every block it still holds.
void ReleaseHeap();

}  // namespace vellmora::platform::detail
