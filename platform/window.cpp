/*
 * Keeps windows as records on the heap and, while shown, as a stack linked through below.
 * MakeWindow checks the rectangle and reserves room for the covered screen; DisplayWindow refuses
 * a record without it. DisplayWindow saves the screen and text state before drawing and then
 * pushes the record, while EraseTopWindow puts them back and pops it. Erasing in reverse order
 * matters because a window's saved copy may contain parts of the windows below it. DisposeWindow
 * comes last and frees both blocks.
 */
#include "platform/window.h"

#include <new>

#include "platform/runtime.h"
#include "platform/services.h"

namespace vellmora::platform {

namespace {

WindowRecord* top_window = nullptr;

std::uint32_t CoveredBytes(const WindowRecord& w) {
    return static_cast<std::uint32_t>(w.rect.cells() * sizeof(Cell));
}

void DrawFrame(const WindowRecord& w) {
    const Rect& r = w.rect;
    const FrameChars& f = w.frame;
    const auto inner = static_cast<std::uint16_t>(r.width() - 2);
    const TextAttr a = w.frame_attr;
    WriteCell(r.left, r.top, Cell{f.top_left, a});
    FastFill(inner, static_cast<char>(f.horizontal), r.top, r.left + 1, a);
    WriteCell(r.right, r.top, Cell{f.top_right, a});
    for (int row = r.top + 1; row < r.bottom; ++row) {
        WriteCell(r.left, static_cast<std::uint8_t>(row), Cell{f.vertical, a});
        WriteCell(r.right, static_cast<std::uint8_t>(row), Cell{f.vertical, a});
    }
    WriteCell(r.left, r.bottom, Cell{f.bottom_left, a});
    FastFill(inner, static_cast<char>(f.horizontal), r.bottom, r.left + 1, a);
    WriteCell(r.right, r.bottom, Cell{f.bottom_right, a});
    if (!w.header.empty()) {
        // On a frame from column 1 to 20, a header of 6 characters starts at 1 + (20 - 6) / 2 = 8,
        // leaving 7 columns on each side.
        const auto col = r.left + (r.right - r.left + 1 - static_cast<int>(w.header.size())) / 2;
        FastWrite(w.header, r.top, static_cast<std::uint8_t>(col), w.header_attr);
    }
}

}  // namespace

void detail::ResetWindows() {
    // Only the stack is forgotten: no record is freed and no screen put back.
    top_window = nullptr;
}

WindowRecord* MakeWindow(Rect rect, const WindowOptions& options) {
    const int f = options.framed ? 1 : 0;
    if (rect.left > rect.right || rect.top > rect.bottom || rect.right > ScreenCols() ||
        rect.bottom > ScreenRows() || rect.left < 1 || rect.top < 1) {
        return nullptr;
    }
    // A framed window needs at least 3 columns and 3 rows, an unframed one at least 1 of each.
    if (rect.width() <= 2 * f || rect.height() <= 2 * f) return nullptr;

    void* memory = TryGetMem(sizeof(WindowRecord));
    if (memory == nullptr) return nullptr;
    auto* w = new (memory) WindowRecord{};
    w->rect = rect;
    w->inside =
        Rect{static_cast<std::uint8_t>(rect.left + f), static_cast<std::uint8_t>(rect.top + f),
             static_cast<std::uint8_t>(rect.right - f), static_cast<std::uint8_t>(rect.bottom - f)};
    w->framed = options.framed;
    w->window_attr = options.window_attr;
    w->frame_attr = options.frame_attr;
    w->header_attr = options.header_attr;
    w->header = options.header.substr(0, rect.width() >= 2 ? rect.width() - 2u : 0u);
    w->covered = static_cast<Cell*>(TryGetMem(CoveredBytes(*w)));
    if (w->covered == nullptr) {
        // covered is null here, so this frees only the record.
        DisposeWindow(w);
        return nullptr;
    }
    return w;
}

bool DisplayWindow(WindowRecord* w) {
    if (w == nullptr || w->covered == nullptr || w->shown) return false;
    SaveRect(w->rect, w->covered);
    w->previous_window = GetWindow();
    w->previous_attr = GetTextAttr();
    w->previous_cursor_x = WhereXAbs();
    w->previous_cursor_y = WhereYAbs();
    w->previous_shape = GetCursorShape();
    if (w->framed) DrawFrame(*w);
    SetWindow(w->inside);
    SetTextAttr(w->window_attr);
    ClearWindow();
    w->shown = true;
    w->below = top_window;
    top_window = w;
    return true;
}

void EraseTopWindow() {
    WindowRecord* w = top_window;
    if (w == nullptr) return;
    RestoreRect(w->rect, w->covered);
    detail::RestoreWindow(w->previous_window);
    SetTextAttr(w->previous_attr);
    GotoXYAbs(w->previous_cursor_x, w->previous_cursor_y);
    SetCursorShape(w->previous_shape);
    top_window = w->below;
    // The record keeps its covered buffer, so it can be displayed again.
    w->below = nullptr;
    w->shown = false;
}

void DisposeWindow(WindowRecord* w) {
    if (w == nullptr) return;
    // The size is worked out again from rect, which must therefore not change after MakeWindow.
    if (w->covered != nullptr) FreeMem(w->covered, CoveredBytes(*w));
    w->~WindowRecord();
    FreeMem(w, sizeof(WindowRecord));
}

}  // namespace vellmora::platform
