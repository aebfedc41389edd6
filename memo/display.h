#pragma once

// Putting a memo on the screen: single lines, the whole window, vertical scrolling on the screen's
// region scroll, the sideways scroll that keeps the cursor in view, and the hardware cursor. Lines
// are written straight into the screen, one row per call.

#include <cstdint>
#include <string_view>

#include "memo/edit_state.h"
#include "memo/record.h"

namespace vellmora::memo {

// Draws s as line of m's window, without its first HorizOffset characters, padded or cut to the
// window's width. When CtrlAttr differs from NormalAttr, a byte below 20h is shown as that byte
// plus 40h in CtrlAttr. Leaves the mouse pointer alone: callers that draw hide it.
void DrawMemoLine(const MemoRecord& m, std::string_view s, std::int16_t line);

// Every row of the window: the cursor's line from the line buffer, the others from the text
// (blank past its end). Clears RedrawAll.
void DrawWindow(EditState& edit);

// The cursor's line from the line buffer.
void DrawCurrentLine(EditState& edit);

// Moves the view lines rows (towards the end of the text when positive, by at most the window's
// height) and draws from the text the lines that came into view.
void ScrollWindow(EditState& edit, std::int16_t lines);

// While it lives, the window is not drawn: DrawWindow and DrawCurrentLine only set RedrawAll, and
// ScrollWindow only moves the view. A change that would draw row after row (reformatting the whole
// text) then costs one drawing of the window at its end.
class DeferredDrawing {
  public:
    explicit DeferredDrawing(EditState& edit) : edit_(edit), outer_(edit.DrawingDeferred) {
        edit.DrawingDeferred = true;
    }
    ~DeferredDrawing() { edit_.DrawingDeferred = outer_; }
    DeferredDrawing(const DeferredDrawing&) = delete;
    DeferredDrawing& operator=(const DeferredDrawing&) = delete;

  private:
    EditState& edit_;
    bool outer_;
};

// Scrolls sideways just far enough to show the cursor's column, redraws the window when that
// happened or RedrawAll asks for it (otherwise the cursor's line), and places the hardware cursor.
void RefreshView(EditState& edit);

}  // namespace vellmora::memo
