#pragma once

// The mouse service over the mouse driver: presence, the pointer (a visibility count, the text
// pointer masks, position in text cells, confinement), the event handler that records the latest
// button state and position, and the key-or-button reader that turns buttons into pseudo keys.

#include <cstdint>
#include <exception>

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

// Keeps the pointer off the screen while a caller writes there: hidden for the guard's life if it
// was shown, and shown again only then, so nested guards leave the pointer as they found it. An
// exit that unwinds through the guard leaves it hidden: the exit hid it, and the last frame is
// shown without it.
class PointerHidden {
  public:
    PointerHidden() : was_shown_(MouseVisible()), unwinding_(std::uncaught_exceptions()) {
        if (was_shown_) HideMouse();
    }
    ~PointerHidden() {
        if (was_shown_ && std::uncaught_exceptions() == unwinding_) ShowMouse();
    }
    PointerHidden(const PointerHidden&) = delete;
    PointerHidden& operator=(const PointerHidden&) = delete;

  private:
    bool was_shown_;
    int unwinding_;  // exceptions in flight when the guard was made
};

// The other way round, for a caller that waits for input: the pointer shown for the guard's life
// when it is wanted and hidden, and hidden again only then, so the visibility comes out as it went
// in.
class PointerShown {
  public:
    explicit PointerShown(bool wanted) : showing_(wanted && !MouseVisible()) {
        if (showing_) ShowMouse();
    }
    ~PointerShown() {
        if (showing_) HideMouse();
    }
    PointerShown(const PointerShown&) = delete;
    PointerShown& operator=(const PointerShown&) = delete;

  private:
    bool showing_;
};

}  // namespace vellmora::platform
