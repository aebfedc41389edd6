#pragma once

// Moving the cursor's line between the buffer and the line buffer, and moving the cursor and the
// view between lines. The cursor's line is edited in LineBuf; it goes back to the buffer when the
// cursor leaves it and whenever the text must be whole (paging, adding or removing lines, exit).

#include <cstdint>

#include "memo/edit_state.h"

namespace vellmora::memo {

// Makes line the cursor's line: LineBuf and SavedLine take its text, SavedCol the cursor's column
// (which stays as it is). A line longer than the limit (MaxLineLength when tidy, else 255) is split
// first, before its last blank within the limit or at the limit, reporting kLineSplit; a read-only
// memo too, as the split keeps every character but the blanks before the break. When the buffer
// has no room for the split (kBufferFull was reported), the line stays whole in the buffer, LineBuf
// shows its first 255 characters and LineUnsplit keeps every changing command off it.
void LoadLine(EditState& edit, std::int16_t line, Tidy tidy);

// Writes LineBuf back over the cursor's line when it differs from SavedLine; a tidy store drops
// its trailing blanks first. The callers have checked the room for every byte LineBuf gained.
void StoreLine(EditState& edit, Tidy tidy);

// Stores the cursor's line, scrolls line into view (it lies within a window's height of it; a line
// past the text's end means the last line) and loads it.
void GoToLine(EditState& edit, int line, Tidy tidy);

// Stores the cursor's line and shows the window from line (held to the text's lines); the cursor's
// line stays: a GoToLine follows.
void SetTopLine(EditState& edit, int line);

// Cursor and view to line 1, column 1.
void GoToTextTop(EditState& edit);

}  // namespace vellmora::memo
