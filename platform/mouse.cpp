#include "platform/mouse.h"

#include <algorithm>
#include <optional>

#include "platform/backend.h"
#include "platform/services.h"

namespace vellmora::platform {

namespace {

constexpr std::uint8_t kAllButtons = kLeftButton | kRightButton | kMiddleButton;

struct MouseState {
    bool present = false;
    int visibility = -1;  // the pointer is shown at 0
    std::uint16_t screen_mask = 0x77FF;
    std::uint16_t cursor_mask = 0x7700;
    std::uint8_t x = 1, y = 1, buttons = 0;
    Rect confinement;
    bool handler_installed = false;
    // What the event handler recorded at the latest event, and whether that event's cell lay
    // outside the confinement (where a PC's pointer cannot go).
    std::uint8_t event_buttons = 0, event_x = 1, event_y = 1;
    bool event_outside = false;
    std::uint8_t button_key_x = 1, button_key_y = 1;
    // Buttons of a chord that ended before they were let go: they count again once released.
    std::uint8_t spent = 0;
    bool awaiting_release = false;
    bool quiet = false;
};

MouseState mouse;

Rect WholeScreen() {
    return Rect{1, 1, static_cast<std::uint8_t>(ScreenCols()),
                static_cast<std::uint8_t>(ScreenRows())};
}

void Place(std::uint8_t col, std::uint8_t row) {
    mouse.x = std::clamp(col, mouse.confinement.left, mouse.confinement.right);
    mouse.y = std::clamp(row, mouse.confinement.top, mouse.confinement.bottom);
}

// The buttons of a state as the pseudo extended key EF00h (left) down to E900h (all three).
KeyWord ButtonKey(std::uint8_t buttons) {
    return static_cast<KeyWord>((0xF0 - buttons) << 8);
}

std::uint8_t HeldButtons() {
    return mouse.event_buttons & ~mouse.spent & kAllButtons;
}

class AwaitingRelease {
  public:
    AwaitingRelease() {
        mouse.awaiting_release = true;
        mouse.quiet = false;
    }
    ~AwaitingRelease() { mouse.awaiting_release = false; }
    AwaitingRelease(const AwaitingRelease&) = delete;
    AwaitingRelease& operator=(const AwaitingRelease&) = delete;
};

// A chord grows while more buttons join it and is delivered once none of its buttons is held. A
// key or a quiet mouse ends it at once, so that a lost release never holds the keys back; the
// buttons still held then start no chord until they are let go. A left click whose cell lies
// outside the confinement is dropped: a terminal reports clicks anywhere, a PC's mouse cannot make
// them, and the edge cell it would be moved to is not what was clicked.
std::optional<KeyWord> ReadButtonKey() {
    std::uint8_t chord = HeldButtons();
    {
        const AwaitingRelease awaiting;
        for (;;) {
            Idle();
            const std::uint8_t held = HeldButtons();
            if ((held & chord) == chord && held != chord) chord = held;
            if ((held & chord) == 0) break;
            if (mouse.quiet || KeyPressed()) {
                mouse.spent |= held;
                break;
            }
        }
    }
    if (chord == kLeftButton && mouse.event_outside) return std::nullopt;
    mouse.button_key_x = mouse.event_x;
    mouse.button_key_y = mouse.event_y;
    return ButtonKey(chord);
}

}  // namespace

// As a driver's reset leaves it: the pointer hidden in the middle of the screen.
void detail::ResetMouse(bool present) {
    mouse = MouseState{};
    mouse.present = present;
    mouse.confinement = WholeScreen();
    mouse.x = mouse.event_x = mouse.button_key_x = static_cast<std::uint8_t>(ScreenCols() / 2 + 1);
    mouse.y = mouse.event_y = mouse.button_key_y = static_cast<std::uint8_t>(ScreenRows() / 2 + 1);
}

void detail::HideMouseForExit() {
    mouse.visibility = -1;
}

bool MousePresent() {
    return mouse.present;
}

void ShowMouse() {
    if (mouse.visibility < 0) ++mouse.visibility;
}

void HideMouse() {
    --mouse.visibility;
}

bool MouseVisible() {
    return mouse.present && mouse.visibility == 0;
}

void SetTextPointer(std::uint16_t screen_mask, std::uint16_t cursor_mask) {
    mouse.screen_mask = screen_mask;
    mouse.cursor_mask = cursor_mask;
}

std::uint8_t MouseX() {
    return mouse.x;
}
std::uint8_t MouseY() {
    return mouse.y;
}
std::uint8_t MouseButtons() {
    return mouse.buttons;
}

void MoveMouse(std::uint8_t col, std::uint8_t row) {
    Place(col, row);
}

void ConfineMouse(Rect area) {
    if (area.left > area.right) std::swap(area.left, area.right);
    if (area.top > area.bottom) std::swap(area.top, area.bottom);
    mouse.confinement = area;
    Place(mouse.x, mouse.y);
}

Rect MouseConfinement() {
    return mouse.confinement;
}

void InstallMouseHandler() {
    mouse.handler_installed = true;
}
void RemoveMouseHandler() {
    mouse.handler_installed = false;
}
bool MouseHandlerInstalled() {
    return mouse.handler_installed;
}

KeyWord ReadKeyOrButton() {
    for (;;) {
        if (KeyPressed()) return ReadKeyWord();
        if (mouse.present && mouse.handler_installed && HeldButtons() != 0) {
            if (const std::optional<KeyWord> button = ReadButtonKey()) return *button;
            continue;
        }
        Idle();
    }
}

std::uint8_t ButtonKeyX() {
    return mouse.button_key_x;
}
std::uint8_t ButtonKeyY() {
    return mouse.button_key_y;
}

Cell DisplayedCell(std::uint8_t col, std::uint8_t row) {
    const Cell cell = ReadCell(col, row);
    if (!MouseVisible() || col != mouse.x || row != mouse.y) return cell;
    const std::uint16_t word = static_cast<std::uint16_t>(cell.attr << 8 | cell.ch);
    const std::uint16_t shown = (word & mouse.screen_mask) ^ mouse.cursor_mask;
    return Cell{static_cast<std::uint8_t>(shown & 0xFF), static_cast<TextAttr>(shown >> 8)};
}

void MouseInput(std::uint8_t buttons, std::uint8_t col, std::uint8_t row) {
    if (!mouse.present) return;
    Place(col, row);
    mouse.buttons = buttons & kAllButtons;
    if (mouse.handler_installed) {
        mouse.event_buttons = mouse.buttons;
        mouse.event_x = mouse.x;
        mouse.event_y = mouse.y;
        mouse.event_outside = col != mouse.x || row != mouse.y;
        mouse.spent &= mouse.buttons;
    }
}

bool MouseAwaitsRelease() {
    return mouse.awaiting_release;
}

void MouseQuiet() {
    if (mouse.awaiting_release) mouse.quiet = true;
}

}  // namespace vellmora::platform
