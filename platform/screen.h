#pragma once

// The screen service: a text-mode video buffer of ScreenCols x ScreenRows cells, the current text
// window and TextAttr, the cursor, direct writes into the buffer, region scrolls, rectangle copies
// and the text output driver through which the program's standard output reaches the screen.
//
// Positions are 1-based (column, row), row 1 at the top. "Absolute" positions are screen positions;
// "window" positions are relative to the current text window's top-left cell.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vellmora::platform {

// An 8-bit text-mode attribute: low nibble foreground, high nibble background, bit 7 blink.
using TextAttr = std::uint8_t;

// One cell of the video buffer, as a DOS program sees it: a CP437 character byte and its attribute.
struct Cell {
    std::uint8_t ch = ' ';
    TextAttr attr = 0x07;
    friend constexpr bool operator==(const Cell&, const Cell&) = default;
};

// A rectangle of screen cells, 1-based and inclusive: columns left..right, rows top..bottom.
struct Rect {
    std::uint8_t left = 1;
    std::uint8_t top = 1;
    std::uint8_t right = 1;
    std::uint8_t bottom = 1;
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
    constexpr std::uint16_t width() const { return static_cast<std::uint16_t>(right - left + 1); }
    constexpr std::uint16_t height() const { return static_cast<std::uint16_t>(bottom - top + 1); }
    constexpr std::size_t cells() const { return std::size_t{width()} * height(); }
};

// --- The screen as measured at start-up ---------------------------------------------------------

std::uint16_t ScreenCols();
std::uint16_t ScreenRows();
std::uint8_t VideoMode();  // 3 colour, 7 monochrome (2 for an 80-column screen without colour)

// --- Current attribute and text window ----------------------------------------------------------

TextAttr GetTextAttr();
void SetTextAttr(TextAttr attr);

// Makes the rectangle the current text window (absolute corners) and puts the cursor on its
// top-left cell. A rectangle that does not lie on the screen is ignored.
void SetWindow(Rect window);
Rect GetWindow();

// Fills the current text window with blanks in TextAttr and puts the cursor on its top-left cell.
void ClearWindow();

// --- Cursor -------------------------------------------------------------------------------------

enum class CursorShape : std::uint8_t { Normal, Fat, Block, Hidden };

// Window-relative cursor. A move to a position outside the current window is not carried out.
void GotoXY(std::uint8_t col, std::uint8_t row);
std::uint8_t WhereX();
std::uint8_t WhereY();

// Absolute cursor, anywhere on the screen.
void GotoXYAbs(std::uint8_t col, std::uint8_t row);
std::uint8_t WhereXAbs();
std::uint8_t WhereYAbs();

void SetCursorShape(CursorShape shape);
CursorShape GetCursorShape();

// --- Direct video writes (they never move the cursor) -------------------------------------------

Cell ReadCell(std::uint8_t col, std::uint8_t row);
// The whole video buffer, row by row, ScreenCols cells a row: what a backend shows, read at once.
std::span<const Cell> VideoCells();
void WriteCell(std::uint8_t col, std::uint8_t row, Cell cell);

// Writes the characters one cell after another from (col, row), in video-memory order: past the
// right edge of the screen the text goes on in column 1 of the next row; cells past the end of the
// buffer are dropped. Every byte, control characters included, is shown as its own glyph.
void FastWrite(std::string_view text, std::uint8_t row, std::uint8_t col, TextAttr attr);
// The same at a position relative to the current window's top-left cell. The text is not cut at
// the window's edges, so frame lines just outside the window can be written too.
void FastWriteWindow(std::string_view text, std::uint8_t row, std::uint8_t col, TextAttr attr);
// Writes count copies of ch from (col, row), in video-memory order like FastWrite.
void FastFill(std::uint16_t count, char ch, std::uint8_t row, std::uint8_t col, TextAttr attr);

// Scrolls the rectangle up by lines (lines > 0) or down (lines < 0); vacated rows become blanks in
// fill. A count of at least the rectangle's height blanks it.
void ScrollRegion(Rect region, std::int16_t lines, TextAttr fill);

// Copies the cells of a rectangle, row by row, to or from a caller's buffer of region.cells().
void SaveRect(Rect region, Cell* dest);
void RestoreRect(Rect region, const Cell* source);

// --- The text output driver ---------------------------------------------------------------------

// Writes text at the cursor in TextAttr inside the current window. CR moves to column 1, LF to the
// next row, BS one column left, BEL is ignored; every other byte is shown as its glyph. Writing
// past the window's right edge wraps to the next row; passing its bottom row scrolls the window up.
void Write(std::string_view text);
// Write, then a line end (CR LF).
void WriteLn(std::string_view text = {});

// --- Ctrl-Break check ---------------------------------------------------------------------------

// While the check is on, a Ctrl-Break ends the program at the next key read or text output: the
// keyboard buffer is emptied, "^C" and a line end are written and the exit code is 255.
void SetBreakCheck(bool on);
bool BreakCheck();

}  // namespace vellmora::platform
