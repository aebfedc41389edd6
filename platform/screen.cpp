/*
 * Keeps a text-mode screen in memory as one shared ScreenState, which ResetScreen sizes and puts
 * in its starting state. Text reaches the cell buffer on two paths. Write follows the cursor
 * inside the text window and wraps and scrolls through LineFeed and ScrollRegion, while the Fast
 * writes go through WriteLinear in buffer order and leave the cursor alone. Window and cursor
 * positions are checked against the screen before they are stored, so both stay on it.
 */
#include "platform/screen.h"

#include <algorithm>
#include <vector>

#include "platform/services.h"

namespace vellmora::platform {

namespace {

// cells holds cols * rows entries, row after row. The cursor is kept in absolute positions, so a
// change of window needs no conversion, and it may lie outside the window after GotoXYAbs or
// RestoreWindow.
struct ScreenState {
    std::uint16_t cols = 80;
    std::uint16_t rows = 25;
    std::uint8_t mode = 3;
    std::vector<Cell> cells = std::vector<Cell>(80 * 25);
    Rect window{1, 1, 80, 25};
    TextAttr attr = 0x07;
    std::uint8_t cursor_x = 1;  // absolute
    std::uint8_t cursor_y = 1;
    CursorShape shape = CursorShape::Normal;
    bool break_check = true;
};

ScreenState screen;

bool OnScreen(int col, int row) {
    return col >= 1 && row >= 1 && col <= screen.cols && row <= screen.rows;
}

// Two corners are enough, as the rest lies between them. The order test matters too: left 5 and
// right 3 would make width() wrap to 65535.
bool OnScreen(Rect r) {
    return r.left <= r.right && r.top <= r.bottom && OnScreen(r.left, r.top) &&
           OnScreen(r.right, r.bottom);
}

// Does not check its position; callers test OnScreen first. With 80 columns, column 3 of row 2 is
// index 1 * 80 + 2 = 82.
Cell& At(int col, int row) {
    return screen.cells[static_cast<std::size_t>(row - 1) * screen.cols + (col - 1)];
}

// Cells in video-memory order from (col, row): what lies before the buffer's start or after its
// end is not written.
template <typename CellAt>
void WriteLinear(int row, int col, std::size_t count, CellAt cell_at) {
    // Signed, because a window-relative position can lie before the first cell. Column 0 of row 1
    // gives start -1: the first character is dropped and the second lands in index 0.
    const long long start = static_cast<long long>(row - 1) * screen.cols + (col - 1);
    const long long size = static_cast<long long>(screen.cells.size());
    // Clipped first, so that the loop is a plain copy the compiler can vectorise.
    const long long first = std::max(start, 0LL);
    const long long last = std::min(start + static_cast<long long>(count), size);
    Cell* const cells = screen.cells.data();
    for (long long index = first; index < last; ++index)
        cells[index] = cell_at(static_cast<std::size_t>(index - start));
}

void LineFeed() {
    // The column stays as it is. On the window's bottom row, or below it, the cursor keeps its row
    // and the window's text moves up instead.
    if (screen.cursor_y < screen.window.bottom) {
        ++screen.cursor_y;
    } else {
        ScrollRegion(screen.window, 1, screen.attr);
    }
}

}  // namespace

namespace detail {

void ResetScreen(const MachineConfig& config) {
    screen = ScreenState{};
    // Rect and the cursor hold positions in one byte, so neither dimension may pass 255; the lower
    // bound of 1 keeps the buffer from being empty.
    screen.cols = std::clamp<std::uint16_t>(config.cols, 1, 255);
    screen.rows = std::clamp<std::uint16_t>(config.rows, 1, 255);
    screen.mode = config.video_mode;
    screen.cells.assign(std::size_t{screen.cols} * screen.rows, Cell{});
    screen.window =
        Rect{1, 1, static_cast<std::uint8_t>(screen.cols), static_cast<std::uint8_t>(screen.rows)};
}

void RestoreWindow(Rect window) {
    if (OnScreen(window)) screen.window = window;
}

}  // namespace detail

std::uint16_t ScreenCols() {
    return screen.cols;
}
std::uint16_t ScreenRows() {
    return screen.rows;
}
std::uint8_t VideoMode() {
    return screen.mode;
}

TextAttr GetTextAttr() {
    return screen.attr;
}
void SetTextAttr(TextAttr attr) {
    screen.attr = attr;
}

// A refused rectangle leaves the cursor alone as well as the window.
void SetWindow(Rect window) {
    if (!OnScreen(window)) return;
    screen.window = window;
    screen.cursor_x = window.left;
    screen.cursor_y = window.top;
}

Rect GetWindow() {
    return screen.window;
}

void ClearWindow() {
    // Scrolling by the full height leaves no row to copy, so ScrollRegion only blanks.
    ScrollRegion(screen.window, static_cast<std::int16_t>(screen.window.height()), screen.attr);
    screen.cursor_x = screen.window.left;
    screen.cursor_y = screen.window.top;
}

void GotoXY(std::uint8_t col, std::uint8_t row) {
    // Computed as int, so that a large col cannot wrap round into the window. With the window at
    // columns 10 to 20, col 11 gives 20 and is taken, col 12 gives 21 and is refused.
    const int x = screen.window.left + col - 1;
    const int y = screen.window.top + row - 1;
    if (col < 1 || row < 1 || x > screen.window.right || y > screen.window.bottom) return;
    screen.cursor_x = static_cast<std::uint8_t>(x);
    screen.cursor_y = static_cast<std::uint8_t>(y);
}

std::uint8_t WhereX() {
    return static_cast<std::uint8_t>(screen.cursor_x - screen.window.left + 1);
}
std::uint8_t WhereY() {
    return static_cast<std::uint8_t>(screen.cursor_y - screen.window.top + 1);
}

void GotoXYAbs(std::uint8_t col, std::uint8_t row) {
    if (!OnScreen(col, row)) return;
    screen.cursor_x = col;
    screen.cursor_y = row;
}

std::uint8_t WhereXAbs() {
    return screen.cursor_x;
}
std::uint8_t WhereYAbs() {
    return screen.cursor_y;
}

void SetCursorShape(CursorShape shape) {
    screen.shape = shape;
}
CursorShape GetCursorShape() {
    return screen.shape;
}

Cell ReadCell(std::uint8_t col, std::uint8_t row) {
    return OnScreen(col, row) ? At(col, row) : Cell{};
}

// The span looks into the live buffer: later writes show through it, and it must not be kept
// across ResetScreen, which replaces the buffer.
std::span<const Cell> VideoCells() {
    return screen.cells;
}

void WriteCell(std::uint8_t col, std::uint8_t row, Cell cell) {
    if (OnScreen(col, row)) At(col, row) = cell;
}

void FastWrite(std::string_view text, std::uint8_t row, std::uint8_t col, TextAttr attr) {
    WriteLinear(row, col, text.size(), [&](std::size_t i) {
        return Cell{static_cast<std::uint8_t>(text[i]), attr};
    });
}

void FastWriteWindow(std::string_view text, std::uint8_t row, std::uint8_t col, TextAttr attr) {
    WriteLinear(screen.window.top + row - 1, screen.window.left + col - 1, text.size(),
                [&](std::size_t i) {
                    return Cell{static_cast<std::uint8_t>(text[i]), attr};
                });
}

void FastFill(std::uint16_t count, char ch, std::uint8_t row, std::uint8_t col, TextAttr attr) {
    const Cell cell{static_cast<std::uint8_t>(ch), attr};
    WriteLinear(row, col, count, [&](std::size_t) { return cell; });
}

void ScrollRegion(Rect region, std::int16_t lines, TextAttr fill) {
    // Only the right and bottom edges are cut to the screen; a region that starts off the screen
    // is ignored.
    region.right = static_cast<std::uint8_t>(std::min<int>(region.right, screen.cols));
    region.bottom = static_cast<std::uint8_t>(std::min<int>(region.bottom, screen.rows));
    if (!OnScreen(region) || lines == 0) return;
    const int height = region.height();
    const int shift = std::min<int>(lines < 0 ? -lines : lines, height);
    const int width = region.width();
    auto row_start = [&](int row) { return &At(region.left, row); };
    if (lines > 0) {
        for (int row = region.top; row + shift <= region.bottom; ++row) {
            std::copy_n(row_start(row + shift), width, row_start(row));
        }
        for (int row = region.bottom - shift + 1; row <= region.bottom; ++row) {
            std::fill_n(row_start(row), width, Cell{' ', fill});
        }
    } else {
        // Bottom to top for the same reason: with lines -2, rows 5 to 8 move to 7 to 10 and rows 5
        // and 6 are blanked.
        for (int row = region.bottom; row - shift >= region.top; --row) {
            std::copy_n(row_start(row - shift), width, row_start(row));
        }
        for (int row = region.top; row < region.top + shift; ++row) {
            std::fill_n(row_start(row), width, Cell{' ', fill});
        }
    }
}

void SaveRect(Rect region, Cell* dest) {
    // Nothing is clipped here: a region partly off the screen copies nothing and leaves dest
    // untouched. RestoreRect applies the same test, so a pair of calls with one region agrees.
    if (!OnScreen(region)) return;
    for (int row = region.top; row <= region.bottom; ++row) {
        dest = std::copy_n(&At(region.left, row), region.width(), dest);
    }
}

void RestoreRect(Rect region, const Cell* source) {
    if (!OnScreen(region)) return;
    for (int row = region.top; row <= region.bottom; ++row) {
        std::copy_n(source, region.width(), &At(region.left, row));
        source += region.width();
    }
}

void Write(std::string_view text) {
    // Comes before the first character, so a noted break ends the program with none of this text
    // shown.
    detail::CheckBreak();
    const Rect& w = screen.window;
    for (const char c : text) {
        switch (c) {
            case '\r':
                screen.cursor_x = w.left;
                break;
            case '\n':
                LineFeed();
                break;
            case '\b':
                if (screen.cursor_x > w.left) --screen.cursor_x;
                break;
            case '\a':
                break;
            default:
                WriteCell(screen.cursor_x, screen.cursor_y,
                          Cell{static_cast<std::uint8_t>(c), screen.attr});
                // The wrap happens as soon as the last column is filled, not at the next
                // character. A text exactly as wide as the window, written from its left edge with
                // WriteLn, therefore moves down two rows, and filling the bottom right cell
                // scrolls at once.
                if (screen.cursor_x < w.right) {
                    ++screen.cursor_x;
                } else {
                    screen.cursor_x = w.left;
                    LineFeed();
                }
        }
    }
}

void WriteLn(std::string_view text) {
    Write(text);
    Write("\r\n");
}

void SetBreakCheck(bool on) {
    screen.break_check = on;
}
bool BreakCheck() {
    return screen.break_check;
}

}  // namespace vellmora::platform
