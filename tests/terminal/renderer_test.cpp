// The renderer's output applied to a small model of a terminal (cursor moves, SGR, erase, insert
// and delete, scroll regions, UTF-8 glyphs, autowrap off), which does what xterm does: what the
// terminal then shows must be the frame, cell for cell.

#include "platform/terminal/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/banner.h"
#include "platform/headless/headless.h"
#include "platform/screen.h"
#include "platform/terminal/cp437.h"

namespace vellmora::platform::terminal {
namespace {

// What a terminal cell shows: a glyph in a colour (-1: the terminal's default).
struct Shown {
    std::string glyph = " ";
    int fg = -1, bg = -1;
    bool blink = false;
};

class TerminalModel {
  public:
    TerminalModel(int cols, int rows)
        : cols_(cols), rows_(rows), cells_(cols * rows), bottom_(rows) {}

    // The final bytes of the CSI sequences this terminal does not have: sending one fails.
    void Lacks(std::string finals) { lacks_ = std::move(finals); }

    // Applies bytes; fails the test on a raw control byte or a sequence the renderer should not
    // send.
    void Apply(std::string_view bytes) {
        for (std::size_t i = 0; i < bytes.size();) {
            const auto c = static_cast<unsigned char>(bytes[i]);
            if (c == 0x1B) {
                ASSERT_LT(i + 1, bytes.size());
                ASSERT_EQ(bytes[i + 1], '[') << "at " << i;
                std::size_t j = i + 2;
                while (j < bytes.size() && (bytes[j] < 0x40 || bytes[j] > 0x7E))
                    ++j;
                ASSERT_LT(j, bytes.size());
                Csi(std::string(bytes.substr(i + 2, j - i - 2)), bytes[j]);
                i = j + 1;
            } else if (c == '\r') {
                col_ = 1;
                ++i;
            } else if (c == '\n') {
                ASSERT_LT(row_, rows_) << "a line feed on the last row scrolls";
                ASSERT_NE(row_, bottom_) << "a line feed on the region's last row scrolls";
                ++row_;
                ++i;
            } else {
                ASSERT_GE(c, 0x20) << "raw control byte " << int(c) << " at " << i;
                const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : 3;
                Put(std::string(bytes.substr(i, n)));
                i += n;
            }
        }
    }

    const Shown& At(int col, int row) const { return cells_[(row - 1) * cols_ + col - 1]; }
    int cursor_col() const { return col_; }
    int cursor_row() const { return row_; }
    bool cursor_visible() const { return cursor_visible_; }
    int shape() const { return shape_; }

  private:
    // Rows from..bottom_ move up by rows (> 0) or down (< 0); blanks in the current colours come
    // in.
    void ScrollRegion(int from, int by, const Shown& blank) {
        Shown* first = &cells_[(from - 1) * cols_];
        Shown* end = &cells_[bottom_ * cols_];
        const int n = std::min(by > 0 ? by : -by, bottom_ - from + 1) * cols_;
        if (by > 0) {
            std::copy(first + n, end, first);
            std::fill(end - n, end, blank);
        } else {
            std::copy_backward(first, end - n, end);
            std::fill(first, first + n, blank);
        }
    }

    void Put(const std::string& glyph) {
        Shown& cell = cells_[(row_ - 1) * cols_ + col_ - 1];
        cell = {glyph, fg_, bg_, blink_};
        if (col_ < cols_) ++col_;
    }

    void Csi(const std::string& params, char final_byte) {
        std::vector<int> p;
        int value = -1;
        for (char ch : params) {
            if (ch >= '0' && ch <= '9') value = (value < 0 ? 0 : value * 10) + (ch - '0');
            if (ch == ';') {
                p.push_back(value);
                value = -1;
            }
        }
        p.push_back(value);
        auto arg = [&](std::size_t k, int fallback) {
            return k < p.size() && p[k] >= 0 ? p[k] : fallback;
        };
        if (!params.empty() && params[0] == '?') {
            if (params == "?25") cursor_visible_ = final_byte == 'h';
            return;
        }
        if (lacks_.find(final_byte) != std::string::npos) {
            ADD_FAILURE() << "CSI " << params << final_byte << " sent to a terminal without it";
        }
        const Shown erased{" ", fg_, bg_, false};
        switch (final_byte) {
            case 'H':
                row_ = arg(0, 1);
                col_ = arg(1, 1);
                ASSERT_LE(row_, rows_);
                ASSERT_LE(col_, cols_);
                break;
            case 'C':
                col_ = std::min(cols_, col_ + arg(0, 1));
                break;
            case 'J':
                ASSERT_EQ(arg(0, 0), 2);
                for (Shown& cell : cells_)
                    cell = {" ", fg_, bg_, false};
                break;
            case 'K':
                for (int c = col_; c <= cols_; ++c)
                    cells_[(row_ - 1) * cols_ + c - 1] = {" ", fg_, bg_, false};
                break;
            case 'X':  // erase at the cursor, which stays
                for (int c = col_; c < col_ + arg(0, 1) && c <= cols_; ++c)
                    cells_[(row_ - 1) * cols_ + c - 1] = {" ", fg_, bg_, false};
                break;
            case '@':    // insert blanks at the cursor, the row's end falls off
            case 'P': {  // delete at the cursor, blanks come in at the row's end
                Shown* line = &cells_[(row_ - 1) * cols_];
                const int n = std::min(arg(0, 1), cols_ - col_ + 1);
                if (final_byte == '@') {
                    std::copy_backward(line + col_ - 1, line + cols_ - n, line + cols_);
                    std::fill(line + col_ - 1, line + col_ - 1 + n, Shown{" ", fg_, bg_, false});
                } else {
                    std::copy(line + col_ - 1 + n, line + cols_, line + col_ - 1);
                    std::fill(line + cols_ - n, line + cols_, Shown{" ", fg_, bg_, false});
                }
                break;
            }
            case 'r':  // DECSTBM: the scroll region; the cursor goes to the top left
                if (arg(0, 1) < arg(1, rows_)) {
                    top_ = arg(0, 1);
                    bottom_ = std::min(arg(1, rows_), rows_);
                }
                row_ = col_ = 1;
                break;
            case 'S':  // SU, SD: the region's rows move, wherever the cursor stands
            case 'T':
                ScrollRegion(top_, final_byte == 'S' ? arg(0, 1) : -arg(0, 1), erased);
                break;
            case 'L':  // IL, DL: from the cursor's row to the region's end; outside, nothing
            case 'M':
                if (row_ >= top_ && row_ <= bottom_)
                    ScrollRegion(row_, final_byte == 'M' ? arg(0, 1) : -arg(0, 1), erased);
                col_ = 1;
                break;
            case 'q':
                shape_ = arg(0, 0);
                break;
            case 'm':
                for (std::size_t k = 0; k < p.size(); ++k) {
                    const int code = p[k] < 0 ? 0 : p[k];
                    if (code == 0)
                        fg_ = bg_ = -1, blink_ = false;
                    else if (code >= 30 && code <= 37)
                        fg_ = code - 30;
                    else if (code >= 90 && code <= 97)
                        fg_ = code - 90 + 8;
                    else if (code >= 40 && code <= 47)
                        bg_ = code - 40;
                    else if (code == 5)
                        blink_ = true;
                    else if (code == 25)
                        blink_ = false;
                    else
                        ADD_FAILURE() << "SGR " << code;
                }
                break;
            default:
                ADD_FAILURE() << "CSI " << params << final_byte;
        }
    }

    int cols_, rows_;
    std::vector<Shown> cells_;
    int col_ = 1, row_ = 1;
    int fg_ = -1, bg_ = -1;
    bool blink_ = false;
    bool cursor_visible_ = false;
    int shape_ = 0;
    int top_ = 1, bottom_;
    std::string lacks_;
};

int AnsiColour(int dos) {
    return (dos & 8) | ((dos & 1) << 2) | (dos & 2) | ((dos & 4) >> 2);
}

// The visible part of the frame on the model, cell for cell: the glyph, the background, and for
// cells that show ink the foreground and blink.
void ExpectShows(const TerminalModel& model, const Frame& frame, int cols, int rows) {
    for (int row = 1; row <= rows; ++row) {
        for (int col = 1; col <= cols; ++col) {
            const Shown& shown = model.At(col, row);
            if (col > frame.cols || row > frame.rows) {
                ASSERT_EQ(shown.glyph, " ") << col << "," << row;
                ASSERT_EQ(shown.bg, -1) << col << "," << row;
                continue;
            }
            const Cell cell = frame.cells[(row - 1) * frame.cols + col - 1];
            ASSERT_EQ(shown.glyph, std::string(Glyph(cell.ch))) << col << "," << row;
            ASSERT_EQ(shown.bg, AnsiColour((cell.attr >> 4) & 7)) << col << "," << row;
            if (shown.glyph != " ") {
                ASSERT_EQ(shown.fg, AnsiColour(cell.attr & 0x0F)) << col << "," << row;
                ASSERT_EQ(shown.blink, (cell.attr & 0x80) != 0) << col << "," << row;
            }
        }
    }
}

Frame Blank(std::uint16_t cols, std::uint16_t rows, TextAttr attr) {
    Frame frame;
    frame.cols = cols;
    frame.rows = rows;
    frame.cells.assign(std::size_t{cols} * rows, Cell{' ', attr});
    return frame;
}

Frame FromMachine() {
    Frame frame = Blank(ScreenCols(), ScreenRows(), 0x07);
    for (std::uint16_t row = 1; row <= frame.rows; ++row) {
        for (std::uint16_t col = 1; col <= frame.cols; ++col) {
            frame.cells[(row - 1) * frame.cols + col - 1] =
                ReadCell(static_cast<std::uint8_t>(col), static_cast<std::uint8_t>(row));
        }
    }
    frame.cursor_col = WhereXAbs();
    frame.cursor_row = WhereYAbs();
    return frame;
}

// Profiles as the renderer meets them, with what the terminal of each lacks.
struct Profile {
    const char* name;
    TerminalAbilities features;
    const char* lacks;
};

const Profile kProfiles[] = {
    {"xterm", ProfileOf("xterm", false), ""},
    {"screen", ProfileOf("screen", false), "ST"},
    {"no scroll regions", {.scroll_regions = ScrollRegions::None}, "rSTLM"},
    {"no ECH, ICH, DCH, scroll regions",
     {.erase_characters = false,
      .insert_delete_characters = false,
      .scroll_regions = ScrollRegions::None},
     "X@PrSTLM"},
    {"erases not in the background", {.erase_in_background = false}, "XK"},
};

// Moves rows top..bottom (1-based) of an 80-column frame up (by > 0) or down; what comes in is
// left as it was.
void MoveRows(Frame& frame, int top, int bottom, int by) {
    Cell* first = &frame.cells[(top - 1) * 80];
    Cell* end = &frame.cells[bottom * 80];
    if (by > 0)
        std::copy(first + by * 80, end, first);
    else
        std::copy_backward(first, end + by * 80, end);
}

TEST(Renderer, ChangingFramesShowExactlyOnTheTerminal) {
    for (const Profile& profile : kProfiles) {
        SCOPED_TRACE(profile.name);
        std::mt19937 random(437);
        Renderer renderer(profile.features);
        TerminalModel model(80, 25);
        model.Lacks(profile.lacks);
        Frame frame = Blank(80, 25, 0x1F);
        for (int round = 0; round < 60; ++round) {
            const int changes = round % 5 == 0 ? 2000 : static_cast<int>(random() % 60);
            for (int i = 0; i < changes; ++i) {
                Cell& cell = frame.cells[random() % frame.cells.size()];
                cell = {static_cast<std::uint8_t>(random()), static_cast<TextAttr>(random())};
            }
            if (round % 4 == 1) {  // cells typed into or deleted from a row: its rest moves
                Cell* line = &frame.cells[(random() % 25) * 80];
                const int at = static_cast<int>(random() % 70);
                const int by = 1 + static_cast<int>(random() % 9);
                if (random() % 2 == 0) {
                    std::copy_backward(line + at, line + 80 - by, line + 80);
                } else {
                    std::copy(line + at + by, line + 80, line + at);
                }
            }
            if (round % 4 == 2) {  // a band of rows scrolled, a few rows changed beside
                const int top = 1 + static_cast<int>(random() % 20);
                const int bottom = top + 1 + static_cast<int>(random() % (25 - top));
                const int by = 1 + static_cast<int>(random() % (bottom - top));
                MoveRows(frame, top, bottom, random() % 2 == 0 ? by : -by);
            }
            if (round % 3 == 0) {  // a row that ends in blanks, as most rows of this program do
                const std::size_t row = random() % 25;
                for (std::size_t col = 10 + random() % 60; col < 80; ++col)
                    frame.cells[row * 80 + col] = {' ', 0x4E};
            }
            frame.cursor_col = static_cast<std::uint8_t>(1 + random() % 80);
            frame.cursor_row = static_cast<std::uint8_t>(1 + random() % 25);
            model.Apply(renderer.Render(frame, 80, 25));
            ASSERT_NO_FATAL_FAILURE(ExpectShows(model, frame, 80, 25)) << "round " << round;
            EXPECT_EQ(model.cursor_col(), frame.cursor_col);
            EXPECT_EQ(model.cursor_row(), frame.cursor_row);
        }
    }
}

// Rows whose width is no multiple of four, so that cells compared or passed a block at a time meet
// the row's end at every offset: runs of one cell repeated (padding, blank tails), cells typed or
// deleted near the end, a screen drawn anew in other colours, a few cells changed anywhere.
TEST(Renderer, RowsOfAnyWidthShowExactly) {
    for (const std::uint16_t cols : {37, 83}) {
        for (const Profile& profile : kProfiles) {
            SCOPED_TRACE(std::string(profile.name) + ", " + std::to_string(cols) + " columns");
            constexpr std::uint16_t kRows = 9;
            std::mt19937 random(cols);
            Renderer renderer(profile.features);
            TerminalModel model(cols, kRows);
            model.Lacks(profile.lacks);
            Frame frame = Blank(cols, kRows, 0x1F);
            auto cell = [&] {
                const std::uint8_t chars[] = {' ', ' ', 0x00, 'a', 'b', 0xC4};
                const TextAttr attrs[] = {0x1F, 0x1E, 0x4F, 0x17};
                return Cell{chars[random() % std::size(chars)], attrs[random() % std::size(attrs)]};
            };
            for (int round = 0; round < 40; ++round) {
                Cell* row = &frame.cells[(random() % kRows) * cols];
                switch (round % 4) {
                    case 0: {  // a run of one cell from anywhere to the row's end or near it
                        const Cell fill = cell();
                        const auto from = random() % cols;
                        std::fill(row + from, row + cols - random() % 3, fill);
                        break;
                    }
                    case 1: {  // cells typed or deleted close to the row's end
                        const int at = static_cast<int>(cols - 12 + random() % 10);
                        const int by = 1 + static_cast<int>(random() % 9);
                        if (random() % 2 == 0)
                            std::copy_backward(row + at, row + cols - std::min(by, cols - at),
                                               row + cols);
                        else if (at + by < cols)
                            std::copy(row + at + by, row + cols, row + at);
                        break;
                    }
                    case 2:  // drawn anew: every cell another colour
                        for (Cell& c : frame.cells)
                            c.attr = static_cast<TextAttr>(c.attr ^ 0x20);
                        break;
                    default:
                        for (int i = 0; i < 5; ++i)
                            frame.cells[random() % frame.cells.size()] = cell();
                }
                frame.cursor_col = static_cast<std::uint8_t>(1 + random() % cols);
                frame.cursor_row = static_cast<std::uint8_t>(1 + random() % kRows);
                model.Apply(renderer.Render(frame, cols, kRows));
                ASSERT_NO_FATAL_FAILURE(ExpectShows(model, frame, cols, kRows))
                    << "round " << round;
            }
        }
    }
}

// The editor's screen: the status line, the upper window (rows 2 to 13) and the lower one (14 to
// 25), each window showing a long text from one of its lines on, and the cursor in one of them.
std::string TextLine(int n) {
    static const char* const words[] = {"DEVICE=", "C:\\DOS\\", "HIMEM.SYS", "LH ", "MOUSE ",
                                        "SET ",    "BLASTER",   "=A220 ",    "I5 ", "PATH "};
    const auto length = static_cast<std::size_t>(20 + n * 37 % 60);
    std::string line;
    for (unsigned k = static_cast<unsigned>(n) * 2654435761u; line.size() < length;
         k = k * 1103515245u + 12345u) {
        line += words[(k >> 16) % std::size(words)];
    }
    return line.substr(0, length);
}

Frame EditorScreen(int upper_first, int lower_first, int cursor_row) {
    Frame frame = Blank(80, 25, 0x1B);
    auto write = [&](int row, std::string_view text, TextAttr attr) {
        for (int col = 0; col < 80; ++col) {
            frame.cells[(row - 1) * 80 + col] = {
                static_cast<std::uint8_t>(col < static_cast<int>(text.size()) ? text[col] : ' '),
                attr};
        }
    };
    const int line =
        cursor_row <= 12 ? upper_first + cursor_row - 2 : lower_first + cursor_row - 14;
    write(1, " Line: " + std::to_string(line + 1) + "      Column: 1      0%  Insert: On", 0x2F);
    for (int row = 2; row <= 12; ++row)
        write(row, TextLine(upper_first + row - 2), 0x1B);
    write(13, std::string(80, '\xC4'), 0x1F);
    for (int row = 14; row <= 25; ++row)
        write(row, TextLine(1000 + lower_first + row - 14), 0x4F);
    frame.cursor_col = 1;
    frame.cursor_row = static_cast<std::uint8_t>(cursor_row);
    return frame;
}

// A window scrolled by some lines, up or down, in either half: the frame shows exactly, by a
// scroll region where the terminal has one and that is shorter, and never in more bytes than
// writing the rows again takes.
TEST(Renderer, AWindowScrolledOnTheTerminalShowsExactly) {
    struct Case {
        bool upper;
        int by;  // lines the text moved up (> 0) or down
    } cases[] = {{true, 1},  {true, 3},  {true, 10},  {true, -1},  {true, -3},  {true, -10},
                 {false, 1}, {false, 3}, {false, 10}, {false, -1}, {false, -3}, {false, -10}};
    for (const Case& c : cases) {
        SCOPED_TRACE((c.upper ? "upper by " : "lower by ") + std::to_string(c.by));
        const int first_row = c.upper ? 2 : 14, last_row = c.upper ? 13 : 25;
        const int cursor_row = c.by > 0 ? last_row : first_row;
        const Frame before = EditorScreen(50, 50, cursor_row);
        const Frame after = c.upper ? EditorScreen(50 + c.by, 50, cursor_row)
                                    : EditorScreen(50, 50 + c.by, cursor_row);
        std::size_t bytes[std::size(kProfiles)];
        for (std::size_t p = 0; p < std::size(kProfiles); ++p) {
            SCOPED_TRACE(kProfiles[p].name);
            Renderer renderer(kProfiles[p].features);
            TerminalModel model(80, 25);
            model.Lacks(kProfiles[p].lacks);
            model.Apply(renderer.Render(before, 80, 25));
            const std::string_view out = renderer.Render(after, 80, 25);
            model.Apply(out);
            ASSERT_NO_FATAL_FAILURE(ExpectShows(model, after, 80, 25));
            EXPECT_EQ(model.cursor_row(), cursor_row);
            bytes[p] = out.size();
        }
        const std::size_t rewrite = bytes[2];  // the profile without scroll regions
        EXPECT_LE(bytes[0], rewrite);
        EXPECT_LE(bytes[1], rewrite);
        if (std::abs(c.by) <= 3) {
            // At most the rows that came in, the status line and the region's sequences.
            EXPECT_LT(bytes[0] * 2, rewrite) << bytes[0] << " against " << rewrite;
            EXPECT_LT(bytes[1] * 2, rewrite) << bytes[1] << " against " << rewrite;
        }
    }
}

TEST(Renderer, EveryCharacterIsItsGlyphAndEveryColourItsAnsiNumber) {
    Renderer renderer(TerminalAbilities{});
    TerminalModel model(80, 25);
    Frame frame = Blank(80, 25, 0x07);
    for (int i = 0; i < 256; ++i)
        frame.cells[i] = {static_cast<std::uint8_t>(i), static_cast<TextAttr>(i)};
    model.Apply(renderer.Render(frame, 80, 25));
    ExpectShows(model, frame, 80, 25);
    EXPECT_EQ(model.At(2, 1).glyph, "\u263A");   // 01h
    EXPECT_EQ(model.At(25, 1).glyph, "\u2191");  // 18h
    // Blue background (DOS 1) is ANSI 4, red (DOS 4) ANSI 1; 4Eh is yellow on red.
    Renderer small(TerminalAbilities{});
    Frame one = Blank(2, 1, 0x1F);
    one.cells[1] = {'x', 0xCE};
    one.shape = CursorShape::Hidden;
    EXPECT_EQ(small.Render(one, 2, 1), "\x1b[0m\x1b[2J\x1b[1H\x1b[0;97;44m \x1b[93;41;5mx");
}

TEST(Renderer, AResizeRedrawsTheStartLayoutIntoTheNewSize) {
    platform::headless::Machine machine;
    SetTextAttr(0x1F);
    ClearWindow();
    app::WriteBanner();
    const Frame frame = FromMachine();
    Renderer renderer(TerminalAbilities{});
    renderer.Render(frame, 80, 25);
    for (auto [cols, rows] : {std::pair{60, 20}, std::pair{100, 30}, std::pair{80, 25}}) {
        TerminalModel model(cols, rows);
        model.Apply(renderer.Render(frame, static_cast<std::uint16_t>(cols),
                                    static_cast<std::uint16_t>(rows)));
        ExpectShows(model, frame, cols, rows);
    }
}

TEST(Renderer, BytesPerFrame) {
    platform::headless::Machine machine;
    SetTextAttr(0x1F);
    ClearWindow();
    app::WriteBanner();
    WriteLn("Configuration files not found.");
    Renderer renderer(TerminalAbilities{});
    const std::size_t banner = renderer.Render(FromMachine(), 80, 25).size();

    // A full screen of text in the editor's colours: the status line, the .BAT and the .SYS window.
    Frame text = Blank(80, 25, 0x2F);
    for (std::size_t i = 0; i < text.cells.size(); ++i) {
        text.cells[i] = {static_cast<std::uint8_t>("SET BLASTER=A220 I5 D1 T4 "[i % 26]),
                         i < 80        ? TextAttr{0x2F}
                         : i < 13 * 80 ? TextAttr{0x1B}
                                       : TextAttr{0x4F}};
    }
    const std::size_t full = renderer.Render(text, 80, 25).size();
    Frame typed = text;
    typed.cells[5 * 80 + 10].ch = 'x';
    typed.cursor_col = 12;
    typed.cursor_row = 6;
    const std::size_t one = renderer.Render(typed, 80, 25).size();
    const std::size_t none = renderer.Render(typed, 80, 25).size();

    // The menu: the highlight moves from the first entry to the second, the description row
    // changes with it (titles and descriptions of the demo drive, the window sized for them).
    const char* titles[] = {" Clean boot ", " Games with EMS (Sound Blaster) "};
    const char* descriptions[] = {
        "Plain DOS 6.22: no drivers, no TSRs. For troubleshooting and BIOS updates.",
        "HIMEM + EMM386 with 4 MB EMS, SB16 on A220 I5 D1, mouse, SMARTDRV 1 MB."};
    auto menu = [&](int highlighted) {
        Frame frame = Blank(80, 25, 0x1F);
        for (int row = 9; row <= 20; ++row) {
            for (int col = 24; col <= 56; ++col)
                frame.cells[(row - 1) * 80 + col - 1] = {' ', 0x3F};
        }
        for (int item = 0; item < 2; ++item) {
            const TextAttr attr = item == highlighted ? 0x1E : 0x3F;
            for (int i = 0; titles[item][i] != 0; ++i) {
                frame.cells[(9 + item - 1) * 80 + 24 + i - 1] = {
                    static_cast<std::uint8_t>(titles[item][i]), attr};
            }
        }
        for (int i = 0; descriptions[highlighted][i] != 0; ++i) {
            frame.cells[24 * 80 + i] = {static_cast<std::uint8_t>(descriptions[highlighted][i]),
                                        0x1B};
        }
        frame.shape = CursorShape::Hidden;
        return frame;
    };
    renderer.Render(menu(0), 80, 25);
    const std::size_t move = renderer.Render(menu(1), 80, 25).size();
    std::printf(
        "bytes per frame: banner screen %zu, full text repaint %zu, menu highlight move %zu, "
        "one cell %zu, none %zu\n",
        banner, full, move, one, none);
    EXPECT_LT(move, 200u);
    EXPECT_LT(banner, 3000u);
    EXPECT_LT(full, 3000u);
    EXPECT_LT(one, 200u);
    EXPECT_EQ(none, 0u);
}

// Frames rendered one after another to one terminal: each is sent as exactly its bytes, and the
// terminal then shows it. The first frame only sets the scene, so its bytes are not held to any.
struct Step {
    Frame frame;
    std::string bytes;
};

void ExpectSteps(const Frame& first, std::span<const Step> steps) {
    Renderer renderer(TerminalAbilities{});
    TerminalModel model(80, 25);
    model.Apply(renderer.Render(first, 80, 25));
    for (const Step& step : steps) {
        const std::string_view bytes = renderer.Render(step.frame, 80, 25);
        EXPECT_EQ(bytes, step.bytes);
        model.Apply(bytes);
        ASSERT_NO_FATAL_FAILURE(ExpectShows(model, step.frame, 80, 25)) << step.bytes;
    }
}

// The description row of the menu as the highlight moves: a blank shows only its background, so
// no foreground change is sent for it, and blanks that run to the row's end in one background are
// erased, those that did not change with them.
TEST(Renderer, BlanksCostOnlyTheirBackground) {
    auto bottom_row = [](std::string_view text, std::initializer_list<TextAttr> attrs) {
        Frame frame = Blank(80, 25, 0x1F);
        for (std::size_t i = 0; i < text.size(); ++i) {
            frame.cells[24 * 80 + i] = {static_cast<std::uint8_t>(text[i]),
                                        i < attrs.size() ? attrs.begin()[i] : TextAttr{0x1B}};
        }
        frame.shape = CursorShape::Hidden;
        return frame;
    };
    const Step steps[] = {
        {bottom_row("ANSI, SHARE", {}), "\x1b[25HANSI, SHARE\x1b[K"},  // shorter
        {bottom_row("ANSI, SHARE, MOUSE", {}), ", MOUSE"},             // longer
        {bottom_row("", {}), "\x1b[25H\x1b[K"},                        // empty
        {bottom_row("A B", {0x1E, 0x1F, 0x1E}), "\x1b[93mA B"},        // a blank between
    };
    ExpectSteps(bottom_row("HIMEM, EMM386 NOEMS, SMARTDRV 2 MB", {}), steps);
}

// A highlighted list item is its title and the blanks that pad it to the column's width, between
// the frame's lines: the blanks are erased in the highlight's background (ECH) where that is
// shorter than writing them, also when more of the row follows.
TEST(Renderer, BlanksInsideARowAreErasedWhereThatIsShorter) {
    auto item = [](std::string_view title, TextAttr attr, std::string_view after) {
        Frame frame = Blank(80, 25, 0x1F);
        Cell* row = &frame.cells[8 * 80];
        row[22] = row[56] = {0xB3, 0x31};  // the frame's vertical lines, columns 23 and 57
        for (std::size_t i = 0; i < 33; ++i)
            row[23 + i] = {static_cast<std::uint8_t>(i < title.size() ? title[i] : ' '), attr};
        for (std::size_t i = 0; i < after.size(); ++i)
            row[60 + i] = {static_cast<std::uint8_t>(after[i]), 0x1F};
        frame.shape = CursorShape::Hidden;
        return frame;
    };
    const Step steps[] = {
        {item(" Clean boot", 0x1E, ""), "\x1b[9;24H \x1b[93mClean boot\x1b[22X"},
        {item(" Clean boot", 0x3F, "more"),  // the frame's line between is written again
         "\x1b[9;24H\x1b[97;46m Clean boot\x1b[22X\x1b[22C\x1b[34m\xE2\x94\x82\x1b[97;44m   more"},
        {item(" Clean boot and more than tha", 0x1E, "more"),  // four blanks: written
         "\x1b[9;24H \x1b[93mClean boot and more than tha    "},
    };
    ExpectSteps(item(" Clean boot", 0x3F, ""), steps);
}

// The editor's line as characters are typed into it and deleted: the rest of the line moves on
// the terminal (ICH, DCH) instead of being written again.
TEST(Renderer, ACharacterTypedOrDeletedMovesTheRestOfItsLine) {
    auto line = [](std::string_view text) {
        Frame frame = Blank(80, 25, 0x1B);
        for (std::size_t i = 0; i < std::min<std::size_t>(text.size(), 80); ++i)
            frame.cells[4 * 80 + i] = {static_cast<std::uint8_t>(text[i]), 0x1B};
        frame.shape = CursorShape::Hidden;
        return frame;
    };
    std::string text;  // longer than the row
    while (text.size() < 90)
        text += "SET BLASTER=A220 I5 D1 H5 P330 T6 ";
    const std::string rest = text.substr(4);
    const Step steps[] = {
        {line("SET x" + rest), "\x1b[5;5H\x1b[@x"},
        {line("SET xyz" + rest), "\x1b[2@yz"},  // two at once
        // What comes into view at the row's end is written.
        {line(text), "\x1b[5;5H\x1b[3P\x1b[73C" + text.substr(77, 3)},
        {line("SE" + std::string(78, '-')), "\x1b[5;3H" + std::string(78, '-')},  // no move
    };
    ExpectSteps(line(text), steps);
}

// Rows that change below the cursor's (a status line at the bottom): the cursor's row is written
// last where that saves the move back to the cursor, in its place where the terminal's cursor
// stands there already.
TEST(Renderer, TheCursorsRowIsWrittenLastWhereThatSavesTheMoveBack) {
    auto typed = [](std::string_view text, char count) {
        Frame frame = Blank(80, 25, 0x1B);
        for (std::size_t i = 0; i < text.size(); ++i)
            frame.cells[4 * 80 + i] = {static_cast<std::uint8_t>(text[i]), 0x1B};
        frame.cells[24 * 80 + 69] = {static_cast<std::uint8_t>(count), 0x1B};
        frame.cursor_col = static_cast<std::uint8_t>(text.size() + 1);
        frame.cursor_row = 5;
        return frame;
    };
    Frame first = typed("SET ", '4');
    first.cursor_col = first.cursor_row = 1;
    const Step steps[] = {
        {typed("SET x", '5'), "\x1b[25;70H5\x1b[5;5Hx"},
        {typed("SET xy", '6'), "y\x1b[25;70H6\x1b[5;7H"},
        {typed("SET xyz", '6'), "z"},
    };
    ExpectSteps(first, steps);
}

TEST(Renderer, CursorShapesAndVisibility) {
    Renderer renderer(TerminalAbilities{});
    Frame frame = Blank(80, 25, 0x07);
    frame.cursor_col = 5;
    frame.cursor_row = 3;
    TerminalModel model(80, 25);
    struct Case {
        CursorShape shape;
        bool visible;
        int decscusr;
    } cases[] = {{CursorShape::Normal, true, 3},
                 {CursorShape::Hidden, false, 3},
                 {CursorShape::Block, true, 2},
                 {CursorShape::Fat, true, 1},
                 {CursorShape::Normal, true, 3}};
    for (const Case& c : cases) {
        frame.shape = c.shape;
        model.Apply(renderer.Render(frame, 80, 25));
        EXPECT_EQ(model.cursor_visible(), c.visible) << int(c.shape);
        EXPECT_EQ(model.shape(), c.decscusr) << int(c.shape);
        if (c.visible) {
            EXPECT_EQ(model.cursor_col() * 100 + model.cursor_row(), 503);
        }
    }
    // A cursor outside a smaller terminal is hidden.
    frame.cursor_col = 70;
    model.Apply(renderer.Render(frame, 60, 20));
    EXPECT_FALSE(model.cursor_visible());
    // After the terminal's state was lost (a return from suspension shows the cursor), the next
    // frame sets visibility and shape again.
    model.Apply("\x1b[?25h\x1b[0 q");
    renderer.Invalidate();
    model.Apply(renderer.Render(frame, 60, 20));
    EXPECT_FALSE(model.cursor_visible());
    frame.cursor_col = 5;
    model.Apply("\x1b[0 q");
    renderer.Invalidate();
    model.Apply(renderer.Render(frame, 80, 25));
    EXPECT_TRUE(model.cursor_visible());
    EXPECT_EQ(model.shape(), 3);
}

TEST(Renderer, MonochromeAttributes) {
    struct Case {
        TextAttr attr;
        const char* sgr;
    } cases[] = {{0x07, "\x1b[0m"},    {0x0F, "\x1b[0;1m"}, {0x70, "\x1b[0;7m"},
                 {0x01, "\x1b[0;4m"},  {0x00, "\x1b[0;8m"}, {0xF0, "\x1b[0;7;5m"},
                 {0x09, "\x1b[0;1;4m"}};
    for (const Case& c : cases) {
        Renderer renderer(ProfileOf("xterm", true));
        Frame frame = Blank(1, 1, c.attr);
        frame.shape = CursorShape::Hidden;
        EXPECT_EQ(renderer.Render(frame, 1, 1), std::string("\x1b[0m\x1b[2J\x1b[1H") + c.sgr + " ")
            << std::hex << int(c.attr);
    }
}

}  // namespace
}  // namespace vellmora::platform::terminal
