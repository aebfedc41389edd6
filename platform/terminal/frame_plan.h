#pragma once

// What the renderer will do to bring the terminal from the frame it shows to the next one, decided
// before a byte is written: whether the screen is cleared, which band of whole rows scrolls and by
// how far, which rows have their cells shifted, and what each row then writes, in order. The
// planner believes the terminal shows exactly the last frame it planned (doc/renderer.md gives the
// invariant, the estimates behind each choice and what the constants were measured on); the
// renderer turns the plan into bytes without choosing anything again.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/screen.h"
#include "platform/terminal/abilities.h"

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

// A blank shows nothing of its attribute but the background.
inline bool Blank(Cell cell) {
    return cell.ch == ' ' || cell.ch == 0x00;
}
inline bool SameBackground(Cell a, Cell b) {
    return ((a.attr ^ b.attr) & 0x70) == 0;
}

// Where a move brings in blanks: the attribute whose background they take (the terminal erases in
// the current one), or kUnknownFill where the cells that come in are written whole.
constexpr int kUnknownFill = -1;

// A band of whole rows, top to bottom (1-based), that moves up (by > 0) or down (by < 0) inside a
// scroll region; by 0 is no band.
struct Band {
    std::uint16_t top = 0;
    std::uint16_t bottom = 0;
    int by = 0;
    int fill = kUnknownFill;
    friend bool operator==(const Band&, const Band&) = default;
};

// One thing done to one row. Columns are 0-based, [from, to).
struct Step {
    enum class Kind : std::uint8_t {
        Insert,      // ICH at from: the cells from there move right by to - from
        Delete,      // DCH at from: the cells after to move left onto from
        Write,       // the frame's cells [from, to), the cursor moved to from first
        Erase,       // ECH of [from, to), which takes the background of the frame's cell at from
        EraseToEnd,  // EL from from to the row's end, in the background of the frame's cell at from
    };
    Kind kind;
    std::uint16_t row;  // 1-based
    std::uint16_t from;
    std::uint16_t to;
    int fill = kUnknownFill;  // Insert and Delete: what comes in
    friend bool operator==(const Step&, const Step&) = default;
};

struct FramePlan {
    bool clear = false;       // the screen is cleared first and every row written whole
    Band band;                // scrolled before any row is written
    std::vector<Step> steps;  // row by row, the cursor's row perhaps moved last
};

// The terminal's cursor and SGR state where the frame begins: the planner orders rows by it.
struct Pen {
    int attr = -1;                   // the attribute whose SGR the terminal holds, -1 unknown
    std::uint16_t col = 0, row = 0;  // 1-based, 0 unknown
};

// The terminal's cursor cell, 1-based; 0 where unknown.
struct CursorPlace {
    std::uint16_t col = 0, row = 0;
};

// Where the terminal's cursor stands after a step, on a frame width cells wide on the terminal.
CursorPlace CursorAfter(const Step& step, std::uint16_t width);

class FramePlanner {
  public:
    explicit FramePlanner(const TerminalAbilities& abilities) : abilities_(abilities) {}

    // The plan that takes the terminal of term_cols x term_rows from the last planned frame to
    // this one; the planner then believes the terminal shows this frame. The frame keeps the
    // layout it was made for: on a smaller terminal it is cut, on a larger one the rest stays
    // blank.
    const FramePlan& Plan(const Frame& frame, Pen pen, std::uint16_t term_cols,
                          std::uint16_t term_rows);

    // The terminal's contents are unknown (a resize, a return from suspension, a failed write):
    // the next plan clears it.
    void Invalidate() { valid_ = false; }

  private:
    // A row as the terminal shows it before its steps: cells, of which [unknown_from, unknown_to)
    // the terminal's colours cannot tell (what a move brought in where no fill was known).
    struct Before {
        const Cell* cells = nullptr;
        std::uint16_t unknown_from = 0;
        std::uint16_t unknown_to = 0;
    };

    Band FindBand(const Frame& frame);
    bool FindDistances(int rows);
    void LongestAt(int rows, int shift, Band& best, int& most) const;
    int BandFill(const Frame& frame, const Band& band, int pen_attr) const;
    bool BandPays(const Frame& frame, const Band& band, int pen_attr);
    Before BeforeOf(std::uint16_t row, const Band& band) const;
    void PlanRow(const Frame& frame, std::uint16_t row, Before before);
    void PlanRuns(const Cell* cells, std::uint16_t row, Before before,
                  std::vector<Step>& steps) const;
    void PlanWrite(const Cell* cells, std::uint16_t row, std::uint16_t from, std::uint16_t to,
                   std::vector<Step>& steps) const;
    int Estimate(const Cell* cells, std::uint16_t row, Before before);
    Before Shifted(const Cell* shown, std::uint16_t at, int by, int fill,
                   std::vector<Cell>& out) const;
    void ShiftIfItPays(const Cell* cells, std::uint16_t row, Before& before);
    int FillFor(Cell last_in) const;
    int ShiftFill(const Cell* cells, int by) const;
    void PutCursorRowLast(const Frame& frame, Pen pen);

    TerminalAbilities abilities_;
    FramePlan plan_;
    std::vector<Cell> shown_;                // the last planned frame, in its layout
    std::vector<std::size_t> shown_hashes_;  // of shown_'s rows, to find rows that moved
    std::vector<std::size_t> hashes_;        // of the frame's rows
    std::vector<std::uint8_t> changed_;      // the frame's rows that differ from shown_'s
    std::vector<std::uint8_t> distances_;    // how far a band may have moved, while it is sought
    std::vector<int> chain_heads_;  // the first old row (1-based, 0 none) of each hash's chain
    std::vector<int> chain_next_;   // by old row, the next old row of its chain
    bool valid_ = false;
    std::uint16_t shown_cols_ = 0, shown_rows_ = 0;
    std::uint16_t term_cols_ = 0, term_rows_ = 0;
    std::uint16_t width_ = 0, height_ = 0;  // of the frame on the terminal
    std::vector<Cell> blank_row_;  // what a band's scroll brings in, where its fill is known
    std::vector<Cell> shifted_;    // a row as its Insert or Delete leaves it
    std::vector<Cell> trial_;      // a candidate shift of a row, while shifts are weighed
    std::vector<Step> scratch_;    // a row's steps while they are only weighed
};

}  // namespace vellmora::platform::terminal
