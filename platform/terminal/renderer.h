#pragma once

// Turns frames of the video buffer into the bytes that bring a terminal from the last frame to
// this one: only the cells that changed, SGR changes only, glyphs through the CP437 table, the
// cursor's position and shape last. Rows that moved are moved on the terminal (a band of whole
// rows scrolled in a scroll region, the rest of a row by inserted or deleted characters) where the
// terminal's profile has that and it is shorter. A pure object, so that tests read its output as
// the terminal would receive it and count its bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "platform/terminal/term_features.h"

namespace vellmora::platform::terminal {

// What the terminal is to show: the cells as the user sees them (pointer included), row by row.
struct Frame {
    std::uint16_t cols = 80;
    std::uint16_t rows = 25;
    std::vector<Cell> cells;
    std::uint8_t cursor_col = 1;  // 1-based, absolute
    std::uint8_t cursor_row = 1;
    CursorShape shape = CursorShape::Normal;
};

class Renderer {
  public:
    // In colour, the 16 DOS colours with bit 7 blinking; otherwise the monochrome adapter's
    // attributes (bright, underline, reverse, invisible) in the terminal's own colours.
    explicit Renderer(const TermFeatures& features) : features_(features) {}

    // The bytes for frame on a terminal of term_cols x term_rows cells. The frame keeps the layout
    // it was made for: on a smaller terminal it is cut, on a larger one the rest stays blank.
    const std::string& Render(const Frame& frame, std::uint16_t term_cols, std::uint16_t term_rows);

    // The terminal's contents are unknown (a resize, a return from suspension): the next frame is
    // drawn whole on a cleared screen.
    void Invalidate() {
        valid_ = false;
        cursor_ = CursorState::Unknown;
        shape_ = -1;
    }

  private:
    // The terminal starts with the cursor hidden (the backend hides it when it takes the screen).
    enum class CursorState : std::uint8_t { Hidden, Shown, Unknown };

    // A band of whole rows, top to bottom (1-based), that moved up (by > 0) or down (by < 0).
    struct Band {
        std::uint16_t top = 0;
        std::uint16_t bottom = 0;
        int by = 0;
    };
    Band FindBand(const Frame& frame) const;
    const Cell* ScrollBand(Band band, std::uint16_t cols);

    // The terminal's state that drawing changes: each way of drawing a frame starts from the same.
    struct Pen {
        int attr;
        std::uint16_t col, row;
        CursorState cursor;
        int shape;
    };
    Pen SavePen() const;
    void LoadPen(const Pen& pen);
    // Drawn in place, true when the cursor's row and a row below it are both written: only then
    // does drawing the cursor's row last give other bytes. (Whether a row is written at all
    // depends on the cells alone, not on the pen.)
    bool DrawFrame(const Frame& frame, std::uint16_t width, std::uint16_t height, bool whole,
                   Band band, bool cursor_row_last);

    // Where a row's cells moved since the last frame: from 0-based column at, by cells to the
    // right (> 0) or the left (< 0); by 0 when moving them would not pay.
    struct RowShift {
        std::uint16_t at = 0;
        int by = 0;
    };
    static RowShift BestShift(const Cell* row, const Cell* shown, std::uint16_t width);

    void DrawRow(const Frame& frame, std::uint16_t row, std::uint16_t width, const Cell* shown);
    const Cell* ShiftRow(const Cell* cells, const Cell* shown, std::uint16_t row,
                         std::uint16_t width, std::uint16_t& unknown_from,
                         std::uint16_t& unknown_to);
    void MoveTo(std::uint16_t col, std::uint16_t row);
    void SetAttr(TextAttr attr);
    void SetAttrFor(Cell cell);
    void PutCell(Cell cell, std::uint16_t col, std::uint16_t width);
    void PutCells(const Cell* cells, std::uint16_t from, std::uint16_t to, std::uint16_t row,
                  std::uint16_t width);
    void PlaceCursor(const Frame& frame, std::uint16_t width, std::uint16_t height);

    TermFeatures features_;
    std::string out_;
    std::string best_;               // the shortest way found so far of drawing the frame
    std::vector<Cell> shown_;        // the cells the terminal shows, in the frame's layout
    std::vector<Cell> shifted_;      // a row of shown_ as a shift left it on the terminal
    std::vector<Cell> scrolled_;     // shown_ as a band's scroll left it on the terminal
    std::uint16_t unknown_top_ = 0;  // rows a scroll brought in, when their colour is unknown
    std::uint16_t unknown_bottom_ = 0;
    bool valid_ = false;  // shown_ is what the terminal shows
    std::uint16_t shown_cols_ = 0;
    std::uint16_t shown_rows_ = 0;
    std::uint16_t term_cols_ = 0;
    std::uint16_t term_rows_ = 0;
    int attr_ = -1;             // the terminal's current SGR state as an attribute, -1 unknown
    std::uint16_t at_col_ = 0;  // the terminal's cursor, 0 when unknown
    std::uint16_t at_row_ = 0;
    CursorState cursor_ = CursorState::Hidden;
    int shape_ = -1;  // the DECSCUSR shape set last, -1 unknown
};

}  // namespace vellmora::platform::terminal
