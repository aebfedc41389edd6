#include "platform/terminal/renderer.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "platform/terminal/cp437.h"

namespace vellmora::platform::terminal {
namespace {

// Unchanged cells shorter than this between two changed ones are written again rather than
// skipped with a cursor move, which costs about as much.
constexpr std::uint16_t kMaxGap = 6;

// A run of blanks at least this long at the end of a row is erased (EL) rather than written.
constexpr std::uint16_t kMinErase = 4;

constexpr int kMoveCost = 4;  // a cursor move, about

// Erasing blanks inside a row (ECH) costs about this much, and the cursor move past them when more
// follows (kMoveCost) on top.
constexpr int kEraseCost = 5;

// DOS numbers the colours blue 1, green 2, red 4; ANSI red 1, green 2, blue 4.
constexpr unsigned Ansi(unsigned dos) {
    return (dos & 2) | ((dos & 1) << 2) | ((dos & 4) >> 2);
}

unsigned ForegroundCode(TextAttr attr) {
    const unsigned fg = attr & 0x0F;
    return fg < 8 ? 30 + Ansi(fg) : 90 + Ansi(fg - 8);
}
unsigned BackgroundCode(TextAttr attr) {
    return 40 + Ansi((attr >> 4) & 7);
}

// The monochrome adapter's reading of an attribute.
constexpr unsigned kBright = 1, kUnderline = 2, kReverse = 4, kInvisible = 8, kBlink = 16;

unsigned Mono(TextAttr attr) {
    const unsigned fg = attr & 7;
    const unsigned bg = (attr >> 4) & 7;
    unsigned style = (attr & 0x80) != 0 ? kBlink : 0;
    if (fg == 0 && bg == 0) return style | kInvisible;
    if ((attr & 0x08) != 0) style |= kBright;
    if (bg == 7 && fg == 0) style |= kReverse;
    if (bg == 0 && fg == 1) style |= kUnderline;
    return style;
}

void AppendNumber(std::string& out, unsigned n) {
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (count > 0)
        out += digits[--count];
}

bool Blank(Cell cell) {
    return cell.ch == ' ' || cell.ch == 0x00;
}

// Cells are two plain bytes, so a run of them compares as bytes, many at a time.
static_assert(std::has_unique_object_representations_v<Cell>);
bool SameCells(const Cell* a, const Cell* b, std::size_t count) {
    return std::memcmp(a, b, count * sizeof(Cell)) == 0;
}

bool SameBackground(Cell a, Cell b) {
    return ((a.attr ^ b.attr) & 0x70) == 0;
}

// The cells from 0-based column from to the row's end are blanks in from's background.
bool BlankFrom(const Cell* cells, std::uint16_t from, std::uint16_t width) {
    for (std::uint16_t i = from; i < width; ++i) {
        if (!Blank(cells[i]) || !SameBackground(cells[i], cells[from])) return false;
    }
    return true;
}

// A row whose cells moved right (characters inserted) or left (deleted) since the last frame is
// moved on the terminal too (ICH, DCH), by up to kMaxShift cells, when that saves more than the
// sequence costs.
constexpr int kMaxShift = 8;
constexpr int kShiftCost = 4;

// About what drawing the row costs over shown moved by shift (> 0 right, < 0 left), from column
// from on: as DrawRow writes it, runs of differing cells with the short gaps between them, and a
// cursor move before each run. The cells the move brings in count as differing.
int WriteCost(const Cell* row, const Cell* shown, int from, int width, int shift) {
    int cost = 0, gap = 0;
    bool in_run = false;
    for (int i = from; i < width; ++i) {
        const int j = i - shift;
        if (j < from || j >= width || !(row[i] == shown[j])) {
            cost += in_run ? gap + 1 : kMoveCost + 1;
            in_run = true;
            gap = 0;
        } else if (in_run && ++gap >= kMaxGap) {
            in_run = false;
        }
    }
    return cost;
}

}  // namespace

Renderer::RowShift Renderer::BestShift(const Cell* row, const Cell* shown, std::uint16_t width) {
    int at = 0;
    while (at < width && row[at] == shown[at])
        ++at;
    RowShift best;
    if (at == width) return best;
    int fewest = WriteCost(row, shown, at, width, 0) - kShiftCost;
    for (int by = 1; by <= kMaxShift && by < width - at; ++by) {
        for (const int shift : {by, -by}) {
            // Where the cells moved, the first that differs has moved with them: what stood at
            // `at` now stands by cells to the right (inserted), or what stood by cells to the
            // right of it now stands at `at` (deleted).
            if (shift > 0 ? !(row[at + by] == shown[at]) : !(row[at] == shown[at + by])) continue;
            const int cost = WriteCost(row, shown, at, width, shift);
            if (cost < fewest) {
                fewest = cost;
                best = {static_cast<std::uint16_t>(at), shift};
            }
        }
    }
    return best;
}

const std::string& Renderer::Render(const Frame& frame, std::uint16_t term_cols,
                                    std::uint16_t term_rows) {
    const bool whole = !valid_ || frame.cols != shown_cols_ || frame.rows != shown_rows_ ||
                       term_cols != term_cols_ || term_rows != term_rows_;
    term_cols_ = term_cols;
    term_rows_ = term_rows;
    const auto width = std::min(frame.cols, term_cols);
    const auto height = std::min(frame.rows, term_rows);
    // Each way of drawing the frame is tried from the same start and the shortest is sent: with a
    // band of rows scrolled on the terminal or written again, and with the cursor's row drawn in
    // its place or last, where the frame then ends beside the cursor.
    const Band found = whole ? Band{} : FindBand(frame);
    // (Drawn last, a row that is last already or a hidden cursor's changes nothing.)
    const bool cursor_row_may_go_last =
        frame.shape != CursorShape::Hidden && frame.cursor_row >= 1 && frame.cursor_row < height;
    const Pen start = SavePen();
    Pen best_pen = start;
    bool first = true;
    for (const Band band : {Band{}, found}) {
        if (!first && band.by == 0) break;
        bool order_matters = false;
        for (const bool cursor_row_last : {false, true}) {
            if (cursor_row_last && !(cursor_row_may_go_last && order_matters)) continue;
            LoadPen(start);
            out_.clear();
            order_matters = DrawFrame(frame, width, height, whole, band, cursor_row_last);
            if (first || out_.size() < best_.size()) {
                best_.swap(out_);
                best_pen = SavePen();
            }
            first = false;
        }
    }
    out_.swap(best_);
    LoadPen(best_pen);
    shown_ = frame.cells;
    shown_cols_ = frame.cols;
    shown_rows_ = frame.rows;
    valid_ = true;
    return out_;
}

Renderer::Pen Renderer::SavePen() const {
    return {attr_, at_col_, at_row_, cursor_, shape_};
}

void Renderer::LoadPen(const Pen& pen) {
    attr_ = pen.attr;
    at_col_ = pen.col;
    at_row_ = pen.row;
    cursor_ = pen.cursor;
    shape_ = pen.shape;
}

bool Renderer::DrawFrame(const Frame& frame, std::uint16_t width, std::uint16_t height, bool whole,
                         Band band, bool cursor_row_last) {
    if (whole) {
        out_ += "\x1b[0m\x1b[2J";
        attr_ = -1;
        at_col_ = at_row_ = 0;
    }
    const Cell* shown = whole ? nullptr : shown_.data();
    unknown_top_ = unknown_bottom_ = 0;
    if (band.by != 0) shown = ScrollBand(band, frame.cols);
    auto draw = [&](std::uint16_t row) {
        const bool unknown = row >= unknown_top_ && row <= unknown_bottom_;
        const std::size_t before = out_.size();
        DrawRow(frame, row, width,
                shown == nullptr || unknown ? nullptr : shown + std::size_t{row - 1u} * frame.cols);
        return out_.size() != before;
    };
    const std::uint16_t last = cursor_row_last ? frame.cursor_row : 0;
    bool cursor_row_written = false, written_below = false;
    for (std::uint16_t row = 1; row <= height; ++row) {
        if (row == last) continue;
        const bool written = draw(row);
        cursor_row_written |= written && row == frame.cursor_row;
        written_below |= written && row > frame.cursor_row;
    }
    if (last != 0) draw(last);
    PlaceCursor(frame, width, height);
    return cursor_row_written && written_below;
}

// The band of whole rows that moved the most rows that changed, found from the two frames alone:
// the longest run of rows that each stand where the same row stood by rows lower (moved up) or
// higher (moved down) in the last frame. Only a band as wide as the terminal can scroll.
Renderer::Band Renderer::FindBand(const Frame& frame) const {
    Band best;
    if (features_.scroll_regions == ScrollRegions::None || frame.cols != term_cols_ ||
        frame.rows > term_rows_) {
        return best;
    }
    const int cols = frame.cols, rows = frame.rows;
    auto row_of = [cols](const std::vector<Cell>& cells, int row) {
        return cells.data() + std::size_t(row - 1) * cols;
    };
    auto same = [&](int row, int old_row) {
        return SameCells(row_of(frame.cells, row), row_of(shown_, old_row), std::size_t(cols));
    };
    int most = 0;  // rows of the best band that changed in place
    for (int by = 1; by < rows; ++by) {
        for (const int shift : {by, -by}) {
            // Rows first..last of the frame stood shift rows lower in the last frame.
            const int first = std::max(1, 1 - shift), last = std::min(rows, rows - shift);
            for (int row = first; row <= last;) {
                if (!same(row, row + shift)) {
                    ++row;
                    continue;
                }
                const int from = row;
                int changed = 0;
                for (; row <= last && same(row, row + shift); ++row)
                    changed += !same(row, row);
                if (changed > most) {
                    most = changed;
                    best.top = static_cast<std::uint16_t>(shift > 0 ? from : from + shift);
                    best.bottom = static_cast<std::uint16_t>(shift > 0 ? row - 1 + shift : row - 1);
                    best.by = shift;
                }
            }
        }
    }
    return best;
}

// Scrolls the band on the terminal in a region of its rows and returns the cells the terminal
// then shows. The rows that come in are blanks in the current background where the terminal
// erases so and the colour is known; otherwise they are unknown and written whole.
const Cell* Renderer::ScrollBand(Band band, std::uint16_t cols) {
    const int by = band.by > 0 ? band.by : -band.by;
    scrolled_ = shown_;
    auto row_of = [&](int row) { return scrolled_.begin() + std::ptrdiff_t(row - 1) * cols; };
    std::uint16_t in_top, in_bottom;
    if (band.by > 0) {
        std::copy(row_of(band.top + by), row_of(band.bottom + 1), row_of(band.top));
        in_top = static_cast<std::uint16_t>(band.bottom - by + 1);
        in_bottom = band.bottom;
    } else {
        std::copy_backward(row_of(band.top), row_of(band.bottom - by + 1), row_of(band.bottom + 1));
        in_top = band.top;
        in_bottom = static_cast<std::uint16_t>(band.top + by - 1);
    }
    if (features_.erase_in_background && attr_ >= 0) {
        std::fill(row_of(in_top), row_of(in_bottom + 1), Cell{' ', static_cast<TextAttr>(attr_)});
    } else {
        unknown_top_ = in_top;
        unknown_bottom_ = in_bottom;
    }

    // DECSTBM puts the cursor at the top left.
    out_ += "\x1b[";
    AppendNumber(out_, band.top);
    out_ += ';';
    AppendNumber(out_, band.bottom);
    out_ += 'r';
    at_col_ = at_row_ = 1;
    auto count = [&] {
        if (by > 1) AppendNumber(out_, static_cast<unsigned>(by));
    };
    if (features_.scroll_regions == ScrollRegions::ScrollUpDown) {
        out_ += "\x1b[";
        count();
        out_ += band.by > 0 ? 'S' : 'T';
    } else {
        MoveTo(1, band.top);
        out_ += "\x1b[";
        count();
        out_ += band.by > 0 ? 'M' : 'L';
    }
    out_ += "\x1b[r";
    at_col_ = at_row_ = 1;
    return scrolled_.data();
}

void Renderer::DrawRow(const Frame& frame, std::uint16_t row, std::uint16_t width,
                       const Cell* shown) {
    const Cell* cells = frame.cells.data() + std::size_t{row - 1u} * frame.cols;
    // Most rows of a frame are as shown: one comparison, not the shift's and the runs' scans.
    if (shown != nullptr && SameCells(cells, shown, width)) return;
    // The cells a shift brings in and the terminal's colour cannot tell: written again.
    std::uint16_t unknown_from = 0, unknown_to = 0;
    if (shown != nullptr) shown = ShiftRow(cells, shown, row, width, unknown_from, unknown_to);
    auto changed = [&](std::uint16_t i) {
        return shown == nullptr || (i >= unknown_from && i < unknown_to) || !(cells[i] == shown[i]);
    };

    std::uint16_t col = 0;  // 0-based in this function
    while (col < width) {
        if (!changed(col)) {
            ++col;
            continue;
        }
        const std::uint16_t start = col;
        std::uint16_t end = col;
        for (std::uint16_t gap = 0, i = static_cast<std::uint16_t>(col + 1); i < width; ++i) {
            if (changed(i)) {
                end = i;
                gap = 0;
            } else if (++gap >= kMaxGap) {
                break;
            }
        }
        // Blanks that reach the terminal's right edge in one background are erased (colour
        // terminals erase in the current background), the unchanged ones after the run with them.
        std::uint16_t stop = static_cast<std::uint16_t>(end + 1);
        if (features_.erase_in_background && width == term_cols_ && BlankFrom(cells, end, width)) {
            std::uint16_t k = stop;
            while (k > start && Blank(cells[k - 1]) && SameBackground(cells[k - 1], cells[end]))
                --k;
            if (stop - k >= kMinErase) stop = k;
        }
        MoveTo(static_cast<std::uint16_t>(start + 1), row);
        PutCells(cells, start, stop, row, width);
        if (stop <= end) {
            MoveTo(static_cast<std::uint16_t>(stop + 1), row);
            SetAttrFor(cells[end]);
            out_ += "\x1b[K";
            return;  // the erase reached the edge: nothing of the row is left to draw
        }
        col = static_cast<std::uint16_t>(end + 1);
    }
}

// Moves the row's cells on the terminal when they moved in the frame, and returns the row as the
// terminal then shows it. The cells the move brings in are blanks in the current background on a
// colour terminal (as an erase leaves them); elsewhere they are unknown: [unknown_from,
// unknown_to). The move reaches the terminal's right edge, which must be the frame's.
const Cell* Renderer::ShiftRow(const Cell* cells, const Cell* shown, std::uint16_t row,
                               std::uint16_t width, std::uint16_t& unknown_from,
                               std::uint16_t& unknown_to) {
    if (!features_.insert_delete_characters || width != term_cols_) return shown;
    const RowShift shift = BestShift(cells, shown, width);
    if (shift.by == 0) return shown;
    const auto by = static_cast<std::uint16_t>(shift.by > 0 ? shift.by : -shift.by);
    shifted_.assign(shown, shown + width);
    if (shift.by > 0) {
        std::copy(shown + shift.at, shown + width - by, shifted_.begin() + shift.at + by);
        unknown_from = shift.at;
    } else {
        std::copy(shown + shift.at + by, shown + width, shifted_.begin() + shift.at);
        unknown_from = static_cast<std::uint16_t>(width - by);
    }
    unknown_to = static_cast<std::uint16_t>(unknown_from + by);
    if (features_.erase_in_background && attr_ >= 0) {
        std::fill(shifted_.begin() + unknown_from, shifted_.begin() + unknown_to,
                  Cell{' ', static_cast<TextAttr>(attr_)});
        unknown_to = unknown_from;
    }
    MoveTo(static_cast<std::uint16_t>(shift.at + 1), row);
    out_ += "\x1b[";
    if (by > 1) AppendNumber(out_, by);
    out_ += shift.by > 0 ? '@' : 'P';
    return shifted_.data();
}

void Renderer::MoveTo(std::uint16_t col, std::uint16_t row) {
    if (at_row_ == row && at_col_ == col) return;
    if (col == 1 && at_row_ != 0 && row == at_row_ + 1) {
        out_ += "\r\n";
    } else if (at_row_ == row && at_col_ != 0 && col > at_col_) {
        out_ += "\x1b[";
        if (col - at_col_ > 1) AppendNumber(out_, col - at_col_);
        out_ += 'C';
    } else {
        out_ += "\x1b[";
        AppendNumber(out_, row);
        if (col != 1) {
            out_ += ';';
            AppendNumber(out_, col);
        }
        out_ += 'H';
    }
    at_col_ = col;
    at_row_ = row;
}

void Renderer::SetAttr(TextAttr attr) {
    if (attr_ == attr) return;
    if (!features_.colours) {
        const unsigned style = Mono(attr);
        if (attr_ >= 0 && Mono(static_cast<TextAttr>(attr_)) == style) return;
        out_ += "\x1b[0";
        if (style & kBright) out_ += ";1";
        if (style & kUnderline) out_ += ";4";
        if (style & kReverse) out_ += ";7";
        if (style & kInvisible) out_ += ";8";
        if (style & kBlink) out_ += ";5";
        out_ += 'm';
        attr_ = attr;
        return;
    }
    out_ += "\x1b[";
    const char* sep = "";
    auto param = [&](unsigned code) {
        out_ += sep;
        AppendNumber(out_, code);
        sep = ";";
    };
    const bool fresh = attr_ < 0;
    const auto was = static_cast<TextAttr>(fresh ? 0 : attr_);
    if (fresh) param(0);
    if (fresh || ((was ^ attr) & 0x0F) != 0) param(ForegroundCode(attr));
    if (fresh || ((was ^ attr) & 0x70) != 0) param(BackgroundCode(attr));
    if ((fresh && (attr & 0x80) != 0) || (!fresh && ((was ^ attr) & 0x80) != 0)) {
        param((attr & 0x80) != 0 ? 5 : 25);
    }
    out_ += 'm';
    attr_ = attr;
}

// In colour a blank shows nothing of its attribute but the background, so a foreground or blink
// change is not sent for it. (The monochrome adapter underlines and reverses blanks too.)
void Renderer::SetAttrFor(Cell cell) {
    if (features_.colours && Blank(cell) && attr_ >= 0 &&
        SameBackground(cell, Cell{' ', static_cast<TextAttr>(attr_)})) {
        return;
    }
    SetAttr(cell.attr);
}

void Renderer::PutCell(Cell cell, std::uint16_t col, std::uint16_t width) {
    SetAttrFor(cell);
    out_ += Glyph(cell.ch);
    // Autowrap is off while the program runs, so writing in the last column leaves the cursor
    // there; where exactly is left to the terminal, so it counts as unknown.
    at_col_ = col >= width || col >= term_cols_ ? 0 : static_cast<std::uint16_t>(col + 1);
}

// Cells [from, to) of the row, the cursor standing at from. In colour, a long run of blanks in one
// background is erased (ECH: the terminal erases in the current background and leaves the cursor)
// where that is shorter than writing it, as the padding of a highlighted list item is.
void Renderer::PutCells(const Cell* cells, std::uint16_t from, std::uint16_t to, std::uint16_t row,
                        std::uint16_t width) {
    const bool erase = features_.erase_characters && features_.erase_in_background;
    for (std::uint16_t i = from; i < to; ++i) {
        if (erase && Blank(cells[i])) {
            std::uint16_t j = i;
            while (j + 1 < to && Blank(cells[j + 1]) && SameBackground(cells[j + 1], cells[i]))
                ++j;
            const int blanks = j - i + 1;
            if (blanks > kEraseCost + (j + 1 < to ? kMoveCost : 0)) {
                SetAttrFor(cells[i]);
                out_ += "\x1b[";
                AppendNumber(out_, static_cast<unsigned>(blanks));
                out_ += 'X';
                if (j + 1 < to) MoveTo(static_cast<std::uint16_t>(j + 2), row);
                i = j;
                continue;
            }
        }
        PutCell(cells[i], i + 1u, width);
    }
}

void Renderer::PlaceCursor(const Frame& frame, std::uint16_t width, std::uint16_t height) {
    const bool visible = frame.shape != CursorShape::Hidden && frame.cursor_col >= 1 &&
                         frame.cursor_row >= 1 && frame.cursor_col <= width &&
                         frame.cursor_row <= height;
    if (!visible) {
        if (cursor_ != CursorState::Hidden) out_ += "\x1b[?25l";
        cursor_ = CursorState::Hidden;
        return;
    }
    MoveTo(frame.cursor_col, frame.cursor_row);
    // DECSCUSR: blinking underline for the normal cursor; the fat (half-cell) and the block cursor
    // become the blinking and the steady block, the nearest shapes a terminal has.
    const int shape = frame.shape == CursorShape::Normal ? 3
                      : frame.shape == CursorShape::Fat  ? 1
                                                         : 2;
    if (shape != shape_) {
        out_ += "\x1b[";
        AppendNumber(out_, static_cast<unsigned>(shape));
        out_ += " q";
        shape_ = shape;
    }
    if (cursor_ != CursorState::Shown) out_ += "\x1b[?25h";
    cursor_ = CursorState::Shown;
}

}  // namespace vellmora::platform::terminal
