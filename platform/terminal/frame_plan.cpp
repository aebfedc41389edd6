#include "platform/terminal/frame_plan.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "platform/terminal/cp437.h"

namespace vellmora::platform::terminal {
namespace {

// The estimates, in bytes of output. doc/renderer.md says what each was measured on.

// Unchanged cells shorter than this between two changed ones are written again rather than
// skipped with a cursor move, which costs about as much.
constexpr std::uint16_t kMaxGap = 6;
// A run of blanks at least this long at the end of a row is erased (EL) rather than written.
constexpr std::uint16_t kMinErase = 4;
constexpr int kMoveCost = 4;   // a cursor move
constexpr int kEraseCost = 5;  // an ECH, and a cursor move past it when more follows
constexpr int kSgrCost = 6;    // an SGR change
// A row's cells are shifted (ICH, DCH) by at most this many, when that saves more than the
// sequence costs.
constexpr int kMaxShift = 8;
constexpr int kShiftCost = 4;
// A shift is weighed only where this many cells match after it, the shift's own cost in cells.
constexpr int kShiftMatch = 4;

// Cells are two plain bytes, so a run of them compares and hashes as bytes, many at a time.
static_assert(std::has_unique_object_representations_v<Cell>);
bool SameCells(const Cell* a, const Cell* b, std::size_t count) {
    return std::memcmp(a, b, count * sizeof(Cell)) == 0;
}
bool Differ(Cell a, Cell b) {
    return std::bit_cast<std::uint16_t>(a) != std::bit_cast<std::uint16_t>(b);
}
// Four cells read as one word, to pass runs of the same cell a block at a time.
std::uint64_t Block(const Cell* cells) {
    std::uint64_t block;
    std::memcpy(&block, cells, sizeof block);
    return block;
}
std::uint64_t Repeated(Cell cell) {
    return 0x0001000100010001u * std::bit_cast<std::uint16_t>(cell);
}

// Each of four cells (as Block reads them) differs from its counterpart: every 16-bit lane of
// the XOR is non-zero, which adding 0xFF to each lane's folded low byte carries into its bit 8.
bool AllDiffer(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t diff = a ^ b;
    const std::uint64_t folded = (diff | diff >> 8) & 0x00FF00FF00FF00FFu;
    constexpr std::uint64_t kCarry = 0x0100010001000100u;
    return ((folded + 0x00FF00FF00FF00FFu) & kCarry) == kCarry;
}
// Whether the first changed cell of a row (now[0], was[0]) may have moved by up to kMaxShift
// cells: it stands in the new row where the old one had it moved right, or the old row had the
// new first cell to its right. Two blocks a side answer for every distance at once.
bool MayHaveMoved(const Cell* now, const Cell* was) {
    static_assert(kMaxShift == 8);
    const std::uint64_t old_first = Repeated(was[0]), new_first = Repeated(now[0]);
    return !AllDiffer(Block(now + 1), old_first) || !AllDiffer(Block(now + 5), old_first) ||
           !AllDiffer(Block(was + 1), new_first) || !AllDiffer(Block(was + 5), new_first);
}

// A row's hash only has to tell rows apart for the band's search, which checks the band it finds
// cell for cell: eight bytes at a time, multiplied and folded.
std::size_t RowHash(const Cell* row, std::size_t count) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(row);
    const std::size_t size = count * sizeof(Cell);
    std::uint64_t hash = size;
    auto mix = [&hash](std::uint64_t word) {
        hash = (hash ^ word) * 0x9E3779B97F4A7C15u;
        hash ^= hash >> 32;
    };
    std::size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + at, 8);
        mix(word);
    }
    if (at < size) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + at, size - at);
        mix(word);
    }
    return static_cast<std::size_t>(hash);
}

// Where the row's blank tail begins: the cells from there to the row's end are blanks in the
// background of its last cell, and the one before it is not.
std::uint16_t BlankTail(const Cell* cells, std::uint16_t width) {
    if (width == 0) return 0;
    const Cell last = cells[width - 1];
    std::uint16_t tail = width;
    if (Blank(last)) {
        const std::uint64_t same = Repeated(last);  // most tails are one blank repeated
        while (tail >= 4 && Block(cells + tail - 4) == same)
            tail = static_cast<std::uint16_t>(tail - 4);
    }
    while (tail > 0 && Blank(cells[tail - 1]) && SameBackground(cells[tail - 1], last))
        --tail;
    return tail;
}

int Digits(int n) {
    return n >= 100 ? 3 : n >= 10 ? 2 : 1;
}

// What the band's scroll sequence costs: DECSTBM, SU/SD or a move and IL/DL, the region reset.
int BandCost(const Band& band, ScrollRegions regions) {
    const int by = std::abs(band.by);
    const int count = by > 1 ? Digits(by) : 0;
    const int region = 4 + Digits(band.top) + Digits(band.bottom);
    const int scroll =
        3 + count + (regions == ScrollRegions::ScrollUpDown || band.top == 1 ? 0 : kMoveCost);
    return region + scroll + 3;
}

// About what a row's steps cost: each write a cursor move, its glyphs and its colour changes.
int Cost(const Cell* cells, const std::vector<Step>& steps) {
    int cost = 0;
    for (const Step& step : steps) {
        switch (step.kind) {
            case Step::Kind::Write:
                cost += kMoveCost;
                for (std::uint16_t i = step.from; i < step.to; ++i) {
                    cost += static_cast<int>(Glyph(cells[i].ch).size());
                    if (i > step.from && cells[i].attr != cells[i - 1].attr &&
                        (!Blank(cells[i]) || !SameBackground(cells[i], cells[i - 1]))) {
                        cost += kSgrCost;
                    }
                }
                break;
            case Step::Kind::Erase:
                cost += kEraseCost;
                break;
            case Step::Kind::EraseToEnd:
                cost += 3;
                break;
            case Step::Kind::Insert:
            case Step::Kind::Delete:
                cost += kShiftCost;
                break;
        }
    }
    return cost;
}

}  // namespace

const FramePlan& FramePlanner::Plan(const Frame& frame, Pen pen, std::uint16_t term_cols,
                                    std::uint16_t term_rows) {
    plan_.clear = !valid_ || frame.cols != shown_cols_ || frame.rows != shown_rows_ ||
                  term_cols != term_cols_ || term_rows != term_rows_;
    plan_.band = {};
    plan_.steps.clear();
    plan_.steps.reserve(std::size_t{frame.rows} * 4);  // most rows take a write and an erase
    term_cols_ = term_cols;
    term_rows_ = term_rows;
    width_ = std::min(frame.cols, term_cols);
    height_ = std::min(frame.rows, term_rows);
    const std::size_t cols = frame.cols;

    // Each row is compared once; only a row that changed is hashed, the others keep the hash of
    // the row they equal, so finding the band stays linear in the cells.
    hashes_.resize(frame.rows);
    changed_.assign(frame.rows, 1);
    for (std::size_t r = 0; r < frame.rows; ++r) {
        const Cell* row = frame.cells.data() + r * cols;
        if (!plan_.clear && SameCells(row, shown_.data() + r * cols, cols)) {
            changed_[r] = 0;
            hashes_[r] = shown_hashes_[r];
        } else {
            hashes_[r] = RowHash(row, cols);
        }
    }

    if (plan_.clear) {
        pen = {};
    } else {
        Band band = FindBand(frame);
        band.fill = band.by != 0 ? BandFill(frame, band, pen.attr) : kUnknownFill;
        if (band.by != 0 && BandPays(frame, band, pen.attr)) {
            plan_.band = band;
            pen = {pen.attr, 1, 1};  // where DECSTBM leaves the cursor
        }
    }
    for (std::uint16_t row = 1; row <= height_; ++row) {
        PlanRow(frame, row, plan_.clear ? Before{nullptr, 0, width_} : BeforeOf(row, plan_.band));
    }
    PutCursorRowLast(frame, pen);

    // Cells have default values, which keeps the vector's copy from a memmove where it allocates.
    shown_.resize(frame.cells.size());
    std::copy(frame.cells.begin(), frame.cells.end(), shown_.begin());
    shown_hashes_.swap(hashes_);
    shown_cols_ = frame.cols;
    shown_rows_ = frame.rows;
    valid_ = true;
    return plan_;
}

// The band of whole rows that moved the most rows that changed, found from the two frames alone:
// the longest run of rows that each stand where the same row stood by rows lower (moved up) or
// higher (moved down) in the last frame. Only a band as wide as the terminal can scroll. A band
// worth having holds a changed row that equals an old row elsewhere, so only the distances such
// pairs give are searched, each in one pass over the rows comparing hashes; the band found is then
// checked cell for cell.
Band FramePlanner::FindBand(const Frame& frame) {
    if (abilities_.scroll_regions == ScrollRegions::None || frame.cols != term_cols_ ||
        frame.rows > term_rows_ || !FindDistances(frame.rows)) {
        return {};
    }
    const int rows = frame.rows;
    Band best;
    int most = 0;  // rows of the best band that changed in place
    for (int by = 1; by < rows; ++by) {
        for (const int shift : {by, -by}) {
            if (distances_[std::size_t(shift + rows)] != 0) LongestAt(rows, shift, best, most);
        }
    }
    for (int row = best.top; row <= best.bottom && best.by != 0; ++row) {
        const int old_row = row + best.by;
        if (old_row >= best.top && old_row <= best.bottom &&
            !SameCells(frame.cells.data() + std::size_t(row - 1) * frame.cols,
                       shown_.data() + std::size_t(old_row - 1) * frame.cols, frame.cols)) {
            return {};
        }
    }
    return best;
}

// Marks in distances_ (by + rows) each distance by at which a changed row equals a row of the last
// frame; false when there is none. The old rows are chained by their hash's low bits, so that each
// changed row meets only the old rows that may equal it.
bool FramePlanner::FindDistances(int rows) {
    distances_.assign(std::size_t(2 * rows), 0);
    const std::size_t mask = std::bit_ceil(std::size_t(2 * rows)) - 1;
    chain_heads_.assign(mask + 1, 0);
    chain_next_.resize(std::size_t(rows) + 1);
    for (int old_row = rows; old_row >= 1; --old_row) {
        int& head = chain_heads_[shown_hashes_[old_row - 1] & mask];
        chain_next_[old_row] = head;
        head = old_row;
    }
    bool any = false;
    for (int row = 1; row <= rows; ++row) {
        if (changed_[row - 1] == 0) continue;
        const std::size_t hash = hashes_[row - 1];
        for (int old_row = chain_heads_[hash & mask]; old_row != 0;
             old_row = chain_next_[old_row]) {
            if (old_row != row && shown_hashes_[old_row - 1] == hash) {
                distances_[std::size_t(old_row - row + rows)] = 1;
                any = true;
            }
        }
    }
    return any;
}

// The runs of rows that stood shift rows lower in the last frame; best becomes one that moves
// more changed rows than most.
void FramePlanner::LongestAt(int rows, int shift, Band& best, int& most) const {
    auto same = [&](int row) { return hashes_[row - 1] == shown_hashes_[row + shift - 1]; };
    const int first = std::max(1, 1 - shift), last = std::min(rows, rows - shift);
    for (int row = first; row <= last;) {
        if (!same(row)) {
            ++row;
            continue;
        }
        const int from = row;
        int changed = 0;
        for (; row <= last && same(row); ++row)
            changed += changed_[row - 1];
        if (changed > most) {
            most = changed;
            best.top = static_cast<std::uint16_t>(shift > 0 ? from : from + shift);
            best.bottom = static_cast<std::uint16_t>(shift > 0 ? row - 1 + shift : row - 1);
            best.by = shift;
        }
    }
}

// What a band's scroll brings in takes the background the terminal holds, which costs nothing to
// keep; where that is unknown, the background of the last cell that comes in, most rows ending in
// their window's blanks.
int FramePlanner::BandFill(const Frame& frame, const Band& band, int pen_attr) const {
    if (!abilities_.erase_in_background) return kUnknownFill;
    if (pen_attr >= 0) return pen_attr;
    const int last_in = band.by > 0 ? band.bottom : band.top - band.by - 1;
    return FillFor(frame.cells[std::size_t(last_in) * frame.cols - 1]);
}

int FramePlanner::FillFor(Cell last_in) const {
    return abilities_.erase_in_background && Blank(last_in) ? last_in.attr : kUnknownFill;
}

// The band is scrolled when its rows cost less to write after the scroll, with the scroll's
// sequences and the colour its blanks need, than in place.
bool FramePlanner::BandPays(const Frame& frame, const Band& band, int pen_attr) {
    const Cell fill{' ', static_cast<TextAttr>(band.fill)};
    const bool sgr =
        band.fill != kUnknownFill &&
        (pen_attr < 0 || !SameBackground(fill, Cell{' ', static_cast<TextAttr>(pen_attr)}));
    blank_row_.assign(frame.cols, fill);
    int with = BandCost(band, abilities_.scroll_regions) + (sgr ? kSgrCost : 0);
    int without = 0;
    for (std::uint16_t row = band.top; row <= band.bottom; ++row) {
        const Cell* cells = frame.cells.data() + std::size_t{row - 1u} * frame.cols;
        without += Estimate(cells, row, BeforeOf(row, Band{}));
        with += Estimate(cells, row, BeforeOf(row, band));
    }
    return with < without;
}

FramePlanner::Before FramePlanner::BeforeOf(std::uint16_t row, const Band& band) const {
    int source = row;  // the row of the last frame that the terminal shows here
    if (band.by != 0 && row >= band.top && row <= band.bottom) {
        source = row + band.by;
        if (source < band.top || source > band.bottom) {  // it came in with the scroll
            if (band.fill != kUnknownFill) return {blank_row_.data(), 0, 0};
            return {shown_.data(), 0, width_};
        }
    }
    return {shown_.data() + std::size_t(source - 1) * shown_cols_, 0, 0};
}

void FramePlanner::PlanRow(const Frame& frame, std::uint16_t row, Before before) {
    const Cell* cells = frame.cells.data() + std::size_t{row - 1u} * frame.cols;
    const bool known = before.unknown_from == before.unknown_to;
    // Most rows of a frame are as shown: one comparison, not the shift's and the runs' scans; a
    // row in its old place was compared already.
    const bool in_place =
        !plan_.clear && before.cells == shown_.data() + std::size_t{row - 1u} * shown_cols_;
    if (in_place && changed_[row - 1] == 0) return;
    if (known && SameCells(cells, before.cells, width_)) return;
    if (known) ShiftIfItPays(cells, row, before);
    PlanRuns(cells, row, before, plan_.steps);
}

// Where the row's cells moved right (characters inserted) or left (deleted) since the last frame,
// they are moved on the terminal too (ICH, DCH), when the row then costs less to write by more
// than the sequence costs. Where the cells moved, the first that differs has moved with them:
// what stood at `at` now stands by cells to the right (inserted), or what stood by cells to the
// right of it now stands at `at` (deleted). The move reaches the terminal's right edge, which
// must be the frame's.
void FramePlanner::ShiftIfItPays(const Cell* cells, std::uint16_t row, Before& before) {
    if (!abilities_.insert_delete_characters || width_ != term_cols_) return;
    const Cell* shown = before.cells;
    const int width = width_;
    int at = 0;
    while (at < width && cells[at] == shown[at])
        ++at;
    if (at + kMaxShift < width && !MayHaveMoved(cells + at, shown + at)) return;
    int fewest = -1;  // what the row costs unshifted, weighed once a shift is in question
    int best = 0;
    for (int by = 1; by <= kMaxShift && by < width - at; ++by) {
        for (const int shift : {by, -by}) {
            // A shift pays only where the moved cells go on matching for a while.
            // The first cell tells most candidates apart without the comparison's call.
            const Cell* now = shift > 0 ? cells + at + by : cells + at;
            const Cell* was = shift > 0 ? shown + at : shown + at + by;
            const auto run = static_cast<std::size_t>(std::min(kShiftMatch, width - at - by));
            if (Differ(now[0], was[0]) || !SameCells(now, was, run)) continue;
            if (fewest < 0) fewest = Estimate(cells, row, before);
            const Before trial = Shifted(shown, static_cast<std::uint16_t>(at), shift,
                                         ShiftFill(cells, shift), trial_);
            // The shift needs the cursor at `at`, which saves the move of a write that starts
            // there.
            int cost = kShiftCost + Estimate(cells, row, trial);
            if (scratch_.empty() || scratch_.front().from != at) cost += kMoveCost;
            if (cost < fewest) {
                fewest = cost;
                best = shift;
            }
        }
    }
    if (best == 0) return;
    const int fill = ShiftFill(cells, best);
    const auto from = static_cast<std::uint16_t>(at);
    const auto count = static_cast<std::uint16_t>(std::abs(best));
    plan_.steps.push_back({best > 0 ? Step::Kind::Insert : Step::Kind::Delete, row, from,
                           static_cast<std::uint16_t>(from + count), fill});
    before = Shifted(shown, from, best, fill, shifted_);
}

// What an insert brings in stands where the row changed, so it is written as the frame has it: an
// insert never stands in for writing blanks. What a delete brings in at the row's end takes the
// background of the frame's last cell where that is a blank, as most rows end.
int FramePlanner::ShiftFill(const Cell* cells, int by) const {
    return by > 0 ? kUnknownFill : FillFor(cells[width_ - 1]);
}

// The row shown moved by cells at column at, as the terminal then shows it: what comes in is
// blanks in fill's background, or unknown.
FramePlanner::Before FramePlanner::Shifted(const Cell* shown, std::uint16_t at, int by, int fill,
                                           std::vector<Cell>& out) const {
    const auto count = static_cast<std::uint16_t>(std::abs(by));
    out.assign(shown, shown + width_);
    std::uint16_t in_from;
    if (by > 0) {
        std::copy(shown + at, shown + width_ - count, out.begin() + at + count);
        in_from = at;
    } else {
        std::copy(shown + at + count, shown + width_, out.begin() + at);
        in_from = static_cast<std::uint16_t>(width_ - count);
    }
    const auto in_to = static_cast<std::uint16_t>(in_from + count);
    if (fill == kUnknownFill) return {out.data(), in_from, in_to};
    std::fill(out.begin() + in_from, out.begin() + in_to, Cell{' ', static_cast<TextAttr>(fill)});
    return {out.data(), 0, 0};
}

int FramePlanner::Estimate(const Cell* cells, std::uint16_t row, Before before) {
    scratch_.clear();
    if (before.unknown_from == before.unknown_to && SameCells(cells, before.cells, width_))
        return 0;
    PlanRuns(cells, row, before, scratch_);
    return Cost(cells, scratch_);
}

// Runs of cells that differ from what the terminal shows, with the short gaps between them;
// blanks that reach the terminal's right edge in one background are erased (colour terminals
// erase in the current background), the unchanged ones after the run with them.
void FramePlanner::PlanRuns(const Cell* cells, std::uint16_t row, Before before,
                            std::vector<Step>& steps) const {
    const std::uint16_t width = width_;
    const Cell* shown = before.cells;
    const auto unknown_from = before.unknown_from;
    const auto unknown_count = static_cast<std::uint16_t>(before.unknown_to - unknown_from);
    auto changed = [&](std::uint16_t i) {
        return static_cast<std::uint16_t>(i - unknown_from) < unknown_count ||
               Differ(cells[i], shown[i]);
    };
    // Found once for the row: a run that ends in the blank tail may end in an erase.
    const std::uint16_t tail = abilities_.erase_in_background && width == term_cols_
                                   ? BlankTail(cells, width)
                                   : static_cast<std::uint16_t>(width + 1);
    std::uint16_t col = 0;
    while (col < width) {
        if (!changed(col)) {
            ++col;
            // Where the terminal's colours are known, unchanged cells are passed a block at a time.
            while (unknown_count == 0 && col + 4 <= width &&
                   Block(cells + col) == Block(shown + col))
                col = static_cast<std::uint16_t>(col + 4);
            continue;
        }
        const std::uint16_t start = col;
        std::uint16_t end = col;
        // A row the terminal shows nothing known of is one run: no cell of it is compared.
        if (unknown_from == 0 && before.unknown_to >= width)
            end = static_cast<std::uint16_t>(width - 1);
        for (std::uint16_t gap = 0, i = static_cast<std::uint16_t>(end + 1); i < width; ++i) {
            // Where every cell of a block changed (a screen drawn anew) no gap can end the run.
            if (i + 4 <= width && AllDiffer(Block(cells + i), Block(shown + i))) {
                i = static_cast<std::uint16_t>(i + 3);
                end = i;
                gap = 0;
            } else if (changed(i)) {
                end = i;
                gap = 0;
            } else if (++gap >= kMaxGap) {
                break;
            }
        }
        auto stop = static_cast<std::uint16_t>(end + 1);
        if (end >= tail) {
            const std::uint16_t erase_from = std::max(start, tail);
            if (stop - erase_from >= kMinErase) stop = erase_from;
        }
        PlanWrite(cells, row, start, stop, steps);
        if (stop <= end) {
            steps.push_back({Step::Kind::EraseToEnd, row, stop, width});
            return;  // the erase reached the edge: nothing of the row is left to write
        }
        col = static_cast<std::uint16_t>(end + 1);
    }
}

// Cells [from, to) of the row. In colour, a long run of blanks in one background is erased (ECH:
// the terminal erases in the current background and leaves the cursor) where that is shorter than
// writing it, as the padding of a highlighted list item is.
void FramePlanner::PlanWrite(const Cell* cells, std::uint16_t row, std::uint16_t from,
                             std::uint16_t to, std::vector<Step>& steps) const {
    const bool erase = abilities_.erase_characters && abilities_.erase_in_background;
    std::uint16_t written = from;  // cells before it are planned
    for (std::uint16_t i = from; i < to; ++i) {
        if (!erase || !Blank(cells[i])) continue;
        std::uint16_t j = i;
        const std::uint64_t same = Repeated(cells[i]);
        while (j + 4 < to && Block(cells + j + 1) == same)
            j = static_cast<std::uint16_t>(j + 4);
        while (j + 1 < to && Blank(cells[j + 1]) && SameBackground(cells[j + 1], cells[i]))
            ++j;
        const int blanks = j - i + 1;
        if (blanks > kEraseCost + (j + 1 < to ? kMoveCost : 0)) {
            if (written < i) steps.push_back({Step::Kind::Write, row, written, i});
            steps.push_back({Step::Kind::Erase, row, i, static_cast<std::uint16_t>(j + 1)});
            written = static_cast<std::uint16_t>(j + 1);
        }
        i = j;
    }
    if (written < to) steps.push_back({Step::Kind::Write, row, written, to});
}

// Where rows below the cursor's are written too, the cursor's row goes last when the frame then
// ends beside the cursor (the move back to it saved) and the terminal's cursor does not already
// stand where that row begins (the move to it saved in place).
void FramePlanner::PutCursorRowLast(const Frame& frame, Pen pen) {
    const std::uint16_t row = frame.cursor_row;
    if (frame.shape == CursorShape::Hidden || row < 1 || row >= height_ || frame.cursor_col < 1 ||
        frame.cursor_col > width_) {
        return;
    }
    std::vector<Step>& steps = plan_.steps;
    const auto first =
        std::find_if(steps.begin(), steps.end(), [&](const Step& s) { return s.row == row; });
    const auto after =
        std::find_if(first, steps.end(), [&](const Step& s) { return s.row != row; });
    if (first == after || after == steps.end()) return;
    const CursorPlace before =
        first == steps.begin() ? CursorPlace{pen.col, pen.row} : CursorAfter(*(first - 1), width_);
    if (before.row == row && before.col == first->from + 1) return;
    const CursorPlace end = CursorAfter(*(after - 1), width_);
    if (end.row != row || end.col != frame.cursor_col) return;
    std::rotate(first, after, steps.end());
}

// Autowrap is off while the program runs, so writing in the last column leaves the cursor on its
// row; in which column is left to the terminal, so the column counts as unknown.
CursorPlace CursorAfter(const Step& step, std::uint16_t width) {
    const bool edge = step.kind == Step::Kind::Write && step.to >= width;
    const auto col = step.kind == Step::Kind::Write ? step.to + 1 : step.from + 1;
    return {edge ? std::uint16_t{0} : static_cast<std::uint16_t>(col), step.row};
}

}  // namespace vellmora::platform::terminal
