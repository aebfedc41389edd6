#include "platform/terminal/renderer.h"

#include <algorithm>
#include <cstring>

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

// The decimal digits of n at put; returns where they end.
char* PutNumber(char* put, unsigned n) {
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (count > 0)
        *put++ = digits[--count];
    return put;
}

void AppendNumber(std::string& out, unsigned n) {
    char digits[10];
    out.append(digits, static_cast<std::size_t>(PutNumber(digits, n) - digits));
}

// A control sequence is put together in place and appended at once.
struct Sequence {
    char bytes[32];
    char* put = bytes;
    Sequence& operator<<(char c) {
        *put++ = c;
        return *this;
    }
    Sequence& operator<<(unsigned n) {
        put = PutNumber(put, n);
        return *this;
    }
    std::string_view view() const { return {bytes, static_cast<std::size_t>(put - bytes)}; }
};

}  // namespace

const std::string& Renderer::Render(const Frame& frame, std::uint16_t term_cols,
                                    std::uint16_t term_rows) {
    const FramePlan& plan =
        planner_.Plan(frame, Pen{attr_, at_col_, at_row_}, term_cols, term_rows);
    out_.clear();
    if (plan.clear) {
        out_ += "\x1b[0m\x1b[2J";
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
    PlaceCursor(frame, width, std::min(frame.rows, term_rows));
    return out_;
}

// The band's rows move inside a scroll region of them; what comes in takes the current
// background, which the plan's fill sets first.
void Renderer::Scroll(const Band& band) {
    if (band.fill != kUnknownFill) SetAttrFor(Cell{' ', static_cast<TextAttr>(band.fill)});
    // DECSTBM puts the cursor at the top left.
    out_ += "\x1b[";
    AppendNumber(out_, band.top);
    out_ += ';';
    AppendNumber(out_, band.bottom);
    out_ += 'r';
    at_col_ = at_row_ = 1;
    const auto by = static_cast<unsigned>(band.by > 0 ? band.by : -band.by);
    if (abilities_.scroll_regions == ScrollRegions::ScrollUpDown) {
        AppendCsi(by, band.by > 0 ? 'S' : 'T');
    } else {
        MoveTo(1, band.top);
        AppendCsi(by, band.by > 0 ? 'M' : 'L');
    }
    out_ += "\x1b[r";
    at_col_ = at_row_ = 1;
}

void Renderer::Write(const Frame& frame, const Step& step) {
    const Cell* cells = frame.cells.data() + std::size_t{step.row - 1u} * frame.cols;
    MoveTo(static_cast<std::uint16_t>(step.from + 1), step.row);
    const auto count = static_cast<unsigned>(step.to - step.from);
    switch (step.kind) {
        case Step::Kind::Insert:
        case Step::Kind::Delete:
            if (step.fill != kUnknownFill) SetAttrFor(Cell{' ', static_cast<TextAttr>(step.fill)});
            AppendCsi(count, step.kind == Step::Kind::Insert ? '@' : 'P');
            break;
        case Step::Kind::Write:
            for (std::uint16_t i = step.from; i < step.to;) {
                if (cells[i].attr != attr_) SetAttrFor(cells[i]);
                auto end = static_cast<std::uint16_t>(i + 1);  // the cells in the colour held now
                while (end < step.to && cells[end].attr == attr_)
                    ++end;
                AppendGlyphs(cells + i, end - i);
                i = end;
            }
            break;
        case Step::Kind::Erase:
            SetAttrFor(cells[step.from]);
            out_ += "\x1b[";
            AppendNumber(out_, count);
            out_ += 'X';
            break;
        case Step::Kind::EraseToEnd:
            SetAttrFor(cells[step.from]);
            out_ += "\x1b[K";
            break;
    }
}

// The glyphs of cells, each copied as its four table bytes into room made for the longest and the
// whole cut to their length: no call per glyph.
void Renderer::AppendGlyphs(const Cell* cells, std::size_t count) {
    const std::size_t at = out_.size();
    out_.resize(at + 3 * count + 1);
    char* put = out_.data() + at;
    for (std::size_t k = 0; k < count; ++k) {
        const GlyphBytes& glyph = kGlyphs[cells[k].ch];
        std::memcpy(put, &glyph, sizeof glyph);
        put += glyph.size;
    }
    out_.resize(static_cast<std::size_t>(put - out_.data()));
}

// CSI with a count that is left out when it is 1.
void Renderer::AppendCsi(unsigned count, char final_byte) {
    Sequence csi;
    csi << '\x1b' << '[';
    if (count > 1) csi << count;
    out_ += (csi << final_byte).view();
}

void Renderer::MoveTo(std::uint16_t col, std::uint16_t row) {
    if (at_row_ == row && at_col_ == col) return;
    if (col == 1 && at_row_ != 0 && row == at_row_ + 1) {
        out_ += "\r\n";
    } else if (at_row_ == row && at_col_ != 0 && col > at_col_) {
        AppendCsi(static_cast<unsigned>(col - at_col_), 'C');
    } else {
        Sequence cup;
        cup << '\x1b' << '[' << unsigned{row};
        if (col != 1) cup << ';' << unsigned{col};
        out_ += (cup << 'H').view();
    }
    at_col_ = col;
    at_row_ = row;
}

void Renderer::SetAttr(TextAttr attr) {
    if (attr_ == attr) return;
    if (!abilities_.colours) {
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
    Sequence sgr;
    sgr << '\x1b' << '[';
    auto param = [&](unsigned code) {
        if (sgr.put != sgr.bytes + 2) sgr << ';';
        sgr << code;
    };
    const bool fresh = attr_ < 0;
    const auto was = static_cast<TextAttr>(fresh ? 0 : attr_);
    if (fresh) param(0);
    if (fresh || ((was ^ attr) & 0x0F) != 0) param(ForegroundCode(attr));
    if (fresh || ((was ^ attr) & 0x70) != 0) param(BackgroundCode(attr));
    if ((fresh && (attr & 0x80) != 0) || (!fresh && ((was ^ attr) & 0x80) != 0)) {
        param((attr & 0x80) != 0 ? 5 : 25);
    }
    out_ += (sgr << 'm').view();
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
