#pragma once

// The window service: framed text windows that save the screen they cover and give it back when
// erased. Shown windows form a stack; only the top one can be erased.

#include <cstdint>
#include <string_view>

#include "platform/bounded_string.h"
#include "platform/screen.h"

namespace vellmora::platform {

struct FrameChars {
    std::uint8_t top_left = 0xD5;
    std::uint8_t top_right = 0xB8;
    std::uint8_t bottom_left = 0xD4;
    std::uint8_t bottom_right = 0xBE;
    std::uint8_t horizontal = 0xCD;
    std::uint8_t vertical = 0xB3;
};

struct WindowRecord {
    Rect rect;    // the whole window, frame included
    Rect inside;  // the text window while shown: inside the frame when framed
    bool framed = false;
    FrameChars frame;
    TextAttr window_attr = 0x07;
    TextAttr frame_attr = 0x07;
    TextAttr header_attr = 0x07;
    String header;
    Cell* covered = nullptr;  // room for the screen under rect, filled while shown
    bool shown = false;
    // Filled while shown: what the window replaced.
    Rect previous_window;
    TextAttr previous_attr = 0x07;
    std::uint8_t previous_cursor_x = 1;  // absolute
    std::uint8_t previous_cursor_y = 1;
    CursorShape previous_shape = CursorShape::Normal;
    WindowRecord* below = nullptr;
};

// How a window looks: MakeWindow(rect, {.framed = true, .window_attr = 0x3F, ...}).
struct WindowOptions {
    bool framed = false;
    TextAttr window_attr = 0x07;  // the inside, cleared to it when shown
    TextAttr frame_attr = 0x07;
    TextAttr header_attr = 0x07;
    std::string_view header = {};  // centred on the top frame line; none when empty or unframed
};

// Makes a record for rect. Returns nullptr when the heap cannot hold the record and the copy of
// the covered screen, or when the inside would be empty. The header is cut to the width less 2.
WindowRecord* MakeWindow(Rect rect, const WindowOptions& options);

// Saves the covered screen, draws frame and header, clears the inside in the window colour, makes
// the inside the current text window and TextAttr the window colour. False when it cannot be shown.
bool DisplayWindow(WindowRecord* window);

// Erases the window shown last: puts back the covered screen, the previous text window, TextAttr
// and the cursor's position and shape.
void EraseTopWindow();

// Frees the record (erase it first when shown).
void DisposeWindow(WindowRecord* window);

}  // namespace vellmora::platform
