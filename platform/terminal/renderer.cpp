#include "platform/terminal/renderer.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/terminal/cp437.h"

namespace vellmora::platform::terminal {
namespace {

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

// The bytes a frame's sequences may take at most: an SGR (the monochrome one with every style is
// 14), a cursor move (CUP with five digits a side is 14), a count's sequence (ECH, ICH, SU: 8), the
// clear and the band's region before the steps, the cursor's shape and visibility after them.
constexpr std::size_t kSgrRoom = 16;
constexpr std::size_t kMoveRoom = 16;
constexpr std::size_t kStepRoom = kMoveRoom + kSgrRoom + 16;  // besides a write's glyph runs
constexpr std::size_t kFrameRoom = kSgrRoom + 3 * kMoveRoom + 32;
// The room a renderer starts with: an 80x25 screen drawn whole takes about 1,600 to 2,100 bytes.
constexpr std::size_t kFirstRoom = 4096;

}  // namespace

// The frame's bytes are put in place, in room kept from frame to frame and grown, before each
// sequence or run of glyphs, to the most that it can take.
std::string_view Renderer::Render(const Frame& frame, std::uint16_t term_cols,
                                  std::uint16_t term_rows, std::string_view lead) {
    const FramePlan& plan =
        planner_.Plan(frame, Pen{attr_, at_col_, at_row_}, term_cols, term_rows);
    put_ = out_.get();
    Reserve(lead.size() + kFrameRoom);
    if (!lead.empty()) Put(lead);
    if (plan.clear) {
        Put("\x1b[0m\x1b[2J");
        attr_ = -1;
        at_col_ = at_row_ = 0;
    }
    if (plan.band.by != 0) Scroll(plan.band);
    const auto width = std::min(frame.cols, term_cols);
    for (const Step& step : plan.steps) {
        Write(frame, step);
        const CursorPlace after = CursorAfter(step, width);
        at_col_ = after.col;
        at_row_ = after.row;
    }
    Reserve(kFrameRoom);
    PlaceCursor(frame, width, std::min(frame.rows, term_rows));
    return {out_.get(), static_cast<std::size_t>(put_ - out_.get())};
}

// Room for at least bytes more at put_. Room is only ever grown, by doubling, keeping what is put.
void Renderer::Reserve(std::size_t bytes) {
    const auto used = static_cast<std::size_t>(put_ - out_.get());
    if (room_ - used >= bytes) return;
    const std::size_t room = std::max({kFirstRoom, 2 * room_, used + bytes});
    auto grown = std::make_unique_for_overwrite<char[]>(room);
    if (used > 0) std::memcpy(grown.get(), out_.get(), used);
    out_ = std::move(grown);
    room_ = room;
    put_ = out_.get() + used;
}

void Renderer::Put(std::string_view bytes) {
    std::memcpy(put_, bytes.data(), bytes.size());
    put_ += bytes.size();
}

// The decimal digits of n.
void Renderer::PutNumber(unsigned n) {
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (count > 0)
        *put_++ = digits[--count];
}

// The band's rows move inside a scroll region of them; what comes in takes the current
// background, which the plan's fill sets first.
void Renderer::Scroll(const Band& band) {
    if (band.fill != kUnknownFill) SetAttrFor(Cell{' ', static_cast<TextAttr>(band.fill)});
    // DECSTBM puts the cursor at the top left.
    Put("\x1b[");
    PutNumber(band.top);
    *put_++ = ';';
    PutNumber(band.bottom);
    *put_++ = 'r';
    at_col_ = at_row_ = 1;
    const auto by = static_cast<unsigned>(band.by > 0 ? band.by : -band.by);
    if (abilities_.scroll_regions == ScrollRegions::ScrollUpDown) {
        PutCsi(by, band.by > 0 ? 'S' : 'T');
    } else {
        MoveTo(1, band.top);
        PutCsi(by, band.by > 0 ? 'M' : 'L');
    }
    Put("\x1b[r");
    at_col_ = at_row_ = 1;
}

void Renderer::Write(const Frame& frame, const Step& step) {
    const Cell* cells = frame.cells.data() + std::size_t{step.row - 1u} * frame.cols;
    Reserve(kStepRoom);
    MoveTo(static_cast<std::uint16_t>(step.from + 1), step.row);
    const auto count = static_cast<unsigned>(step.to - step.from);
    switch (step.kind) {
        case Step::Kind::Insert:
        case Step::Kind::Delete:
            if (step.fill != kUnknownFill) SetAttrFor(Cell{' ', static_cast<TextAttr>(step.fill)});
            PutCsi(count, step.kind == Step::Kind::Insert ? '@' : 'P');
            break;
        case Step::Kind::Write:
            for (std::uint16_t i = step.from, to = step.to; i < to;) {
                Reserve(kSgrRoom);
                if (cells[i].attr != attr_) SetAttrFor(cells[i]);
                // The glyphs up to the next colour change, each copied as its four table bytes of
                // which its count stay.
                std::uint16_t end = i + 1;
                while (end < to && cells[end].attr == attr_)
                    ++end;
                Reserve(3u * (end - i) + 1);  // a glyph's four bytes are copied, 1 to 3 kept
                char* put = put_;
                for (; i < end; ++i) {
                    const GlyphBytes& glyph = kGlyphs[cells[i].ch];
                    std::memcpy(put, &glyph, sizeof glyph);
                    put += glyph.size;
                }
                put_ = put;
            }
            break;
        case Step::Kind::Erase:
            SetAttrFor(cells[step.from]);
            Put("\x1b[");
            PutNumber(count);
            *put_++ = 'X';
            break;
        case Step::Kind::EraseToEnd:
            SetAttrFor(cells[step.from]);
            Put("\x1b[K");
            break;
    }
}

// CSI with a count that is left out when it is 1.
void Renderer::PutCsi(unsigned count, char final_byte) {
    Put("\x1b[");
    if (count > 1) PutNumber(count);
    *put_++ = final_byte;
}

void Renderer::MoveTo(std::uint16_t col, std::uint16_t row) {
    if (at_row_ == row && at_col_ == col) return;
    if (col == 1 && at_row_ != 0 && row == at_row_ + 1) {
        Put("\r\n");
    } else if (at_row_ == row && at_col_ != 0 && col > at_col_) {
        PutCsi(static_cast<unsigned>(col - at_col_), 'C');
    } else {
        Put("\x1b[");
        PutNumber(row);
        if (col != 1) {
            *put_++ = ';';
            PutNumber(col);
        }
        *put_++ = 'H';
    }
    at_col_ = col;
    at_row_ = row;
}

void Renderer::SetAttr(TextAttr attr) {
    if (attr_ == attr) return;
    if (!abilities_.colours) {
        const unsigned style = Mono(attr);
        if (attr_ >= 0 && Mono(static_cast<TextAttr>(attr_)) == style) return;
        Put("\x1b[0");
        if (style & kBright) Put(";1");
        if (style & kUnderline) Put(";4");
        if (style & kReverse) Put(";7");
        if (style & kInvisible) Put(";8");
        if (style & kBlink) Put(";5");
        *put_++ = 'm';
        attr_ = attr;
        return;
    }
    Put("\x1b[");
    const char* const first = put_;
    auto param = [&](unsigned code) {
        if (put_ != first) *put_++ = ';';
        PutNumber(code);
    };
    const bool fresh = attr_ < 0;
    const auto was = static_cast<TextAttr>(fresh ? 0 : attr_);
    if (fresh) param(0);
    if (fresh || ((was ^ attr) & 0x0F) != 0) param(ForegroundCode(attr));
    if (fresh || ((was ^ attr) & 0x70) != 0) param(BackgroundCode(attr));
    if ((fresh && (attr & 0x80) != 0) || (!fresh && ((was ^ attr) & 0x80) != 0)) {
        param((attr & 0x80) != 0 ? 5 : 25);
    }
    *put_++ = 'm';
    attr_ = attr;
}

// In colour a blank shows nothing of its attribute but the background, so a foreground or blink
// change is not sent for it. (The monochrome adapter underlines and reverses blanks too.)
void Renderer::SetAttrFor(Cell cell) {
    if (abilities_.colours && Blank(cell) && attr_ >= 0 &&
        SameBackground(cell, Cell{' ', static_cast<TextAttr>(attr_)})) {
        return;
    }
    SetAttr(cell.attr);
}

void Renderer::PlaceCursor(const Frame& frame, std::uint16_t width, std::uint16_t height) {
    const bool visible = frame.shape != CursorShape::Hidden && frame.cursor_col >= 1 &&
                         frame.cursor_row >= 1 && frame.cursor_col <= width &&
                         frame.cursor_row <= height;
    if (!visible) {
        if (cursor_ != CursorState::Hidden) Put("\x1b[?25l");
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
        Put("\x1b[");
        PutNumber(static_cast<unsigned>(shape));
        Put(" q");
        shape_ = shape;
    }
    if (cursor_ != CursorState::Shown) Put("\x1b[?25h");
    cursor_ = CursorState::Shown;
}

}  // namespace vellmora::platform::terminal
