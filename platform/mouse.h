#pragma once

// The mouse service over the mouse driver: presence, the pointer (a visibility count, the text
// pointer masks, position in text cells, confinement), the event handler that records the latest
// button state and position, and the key-or-button reader that turns buttons into pseudo keys.

#include <cstdint>

#include "platform/keyboard.h"
#include "platform/screen.h"

namespace vellmora::platform {

// Button state bits as the driver reports them.
inline constexpr std::uint8_t kLeftButton = 1;
inline constexpr std::uint8_t kRightButton = 2;
inline constexpr std::uint8_t kMiddleButton = 4;

bool MousePresent();

// The pointer is shown while the driver's visibility count is 0: ShowMouse raises the count (never
// above 0), HideMouse lowers it. The pointer starts hidden (count -1).
void ShowMouse();
void HideMouse();
bool MouseVisible();

// The software text pointer: the cell under the pointer is shown as
// (cell AND screen mask) XOR cursor mask, the mask words laid out as attribute << 8 | character.
void SetTextPointer(std::uint16_t screen_mask, std::uint16_t cursor_mask);

// Pointer position in text cells (1-based, absolute) and the buttons held now.
std::uint8_t MouseX();
std::uint8_t MouseY();
std::uint8_t MouseButtons();
void MoveMouse(std::uint8_t col, std::uint8_t row);

// The pointer is kept inside the confinement rectangle (the whole screen at start-up).
void ConfineMouse(Rect area);
Rect MouseConfinement();

// The event handler records the button state and pointer position at every mouse event.
void InstallMouseHandler();
void RemoveMouseHandler();
bool MouseHandlerInstalled();

// The key-or-button reader: a waiting key first; otherwise, with a driver and the handler
// installed, a button key delivered when the buttons are released (EF00h left, EE00h right, ED00h
// both, EC00h middle, EB00h left and middle, EA00h right and middle, E900h all three).
KeyWord ReadKeyOrButton();
// Where the pointer was at the latest mouse event before the last button key was delivered.
std::uint8_t ButtonKeyX();
std::uint8_t ButtonKeyY();

// The cell as the user sees it: the video buffer's cell, with the pointer's masks applied when the
// pointer is shown there.
Cell DisplayedCell(std::uint8_t col, std::uint8_t row);

// --- For backends -------------------------------------------------------------------------------

// A mouse event from the terminal: the buttons held and the pointer's cell (clamped to the
// confinement rectangle). Calls the event handler when it is installed.
void MouseInput(std::uint8_t buttons, std::uint8_t col, std::uint8_t row);

}  // namespace vellmora::platform
