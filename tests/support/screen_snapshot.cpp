/*
 * Captures the screen as cells, reads the same form from a text literal, writes it out again, and
 * compares two snapshots with a readable report. ScreenIs and RegionIs get the actual side from
 * TakeSnapshot, and the expected side from ParseSnapshot when it is given as text; SameScreen then
 * compares the two. Attributes and the cursor count only where both sides have them, so a literal
 * may leave them out. Cells are stored row by row and indexed from 0, while reports add the area's
 * left and top to give screen positions.
 */
#include "tests/support/screen_snapshot.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <map>
#include <span>
#include <sstream>
#include <stdexcept>

#include "tests/support/glyphs.h"

namespace vellmora::testing {
namespace {

using platform::Cell;
using platform::CursorShape;
using platform::Rect;
using platform::TextAttr;

// Legend hands these out from the front and ParseLegend accepts no others, so 62 attributes are
// the most that one literal can name. Neither the bar nor the equals sign may join them, as both
// have a meaning in the literal.
constexpr std::string_view kLetters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

constexpr std::array<std::pair<std::string_view, CursorShape>, 4> kShapes = {{
    {"normal", CursorShape::Normal},
    {"fat", CursorShape::Fat},
    {"block", CursorShape::Block},
    {"hidden", CursorShape::Hidden},
}};

std::string_view ShapeName(CursorShape shape) {
    for (const auto& [name, s] : kShapes)
        if (s == shape) return name;
    return "?";
}

std::string Hex2(unsigned value) {
    char hex[3];
    // The mask keeps the value to two digits, which with the terminator exactly fill the buffer.
    std::snprintf(hex, sizeof hex, "%02X", value & 0xFF);
    return hex;
}

Rect WholeScreen() {
    return {1, 1, static_cast<std::uint8_t>(platform::ScreenCols()),
            static_cast<std::uint8_t>(platform::ScreenRows())};
}

std::string CursorText(const CursorState& c) {
    return std::to_string(c.col) + "," + std::to_string(c.row) + " " +
           std::string(ShapeName(c.shape));
}

// Attribute letters: those a literal gave first, then the next free letter for each new attribute.
class Legend {
  public:
    explicit Legend(const std::vector<std::pair<char, TextAttr>>& given) {
        for (const auto& [letter, attr] : given)
            Add(letter, attr);
    }
    // May add to the legend, so Text has to be called after the last letter has been asked for, or
    // the output would use letters that it does not explain.
    char LetterOf(TextAttr attr) {
        if (const auto it = letters_.find(attr); it != letters_.end()) return it->second;
        // Searches order_ and not letters_, since a given letter stays taken even when another
        // letter already stands for its attribute.
        const auto free = std::find_if(kLetters.begin(), kLetters.end(), [&](char c) {
            return std::none_of(order_.begin(), order_.end(),
                                [&](const auto& e) { return e.first == c; });
        });
        if (free == kLetters.end())
            throw std::length_error("more attributes than letters to write them");
        Add(*free, attr);
        return *free;
    }
    std::string Text() const {
        std::string text;
        for (const auto& [letter, attr] : order_)
            text.append(text.empty() ? "" : " ").append(1, letter).append("=").append(Hex2(attr));
        return text;
    }

  private:
    // When two letters are given for one attribute, as in "a=1F b=1F", emplace keeps the first:
    // cells are written with a, while b is still listed and reserved.
    void Add(char letter, TextAttr attr) {
        letters_.emplace(attr, letter);
        order_.emplace_back(letter, attr);
    }
    std::map<TextAttr, char> letters_;
    std::vector<std::pair<char, TextAttr>> order_;
};

struct LiteralError : std::invalid_argument {
    LiteralError(std::size_t line, const std::string& what)
        : std::invalid_argument("screen literal, line " + std::to_string(line) + ": " + what) {}
};

std::vector<std::pair<char, TextAttr>> ParseLegend(std::string_view entries, std::size_t line) {
    std::vector<std::pair<char, TextAttr>> legend;
    std::istringstream in{std::string(entries)};
    std::string entry;
    while (in >> entry) {
        // The length and digit checks come first so that the stoul below reads exactly two hex
        // digits and cannot throw.
        const bool ok = entry.size() == 4 && kLetters.find(entry[0]) != std::string_view::npos &&
                        entry[1] == '=' && std::isxdigit(static_cast<unsigned char>(entry[2])) &&
                        std::isxdigit(static_cast<unsigned char>(entry[3]));
        if (!ok) throw LiteralError(line, "\"" + entry + "\" is not a letter=attribute like a=1F");
        // A repeated letter must be refused here, because the map later built from this list would
        // silently keep the first attribute.
        if (std::any_of(legend.begin(), legend.end(),
                        [&](const auto& e) { return e.first == entry[0]; }))
            throw LiteralError(line, std::string("letter ") + entry[0] + " is given twice");
        legend.emplace_back(entry[0],
                            static_cast<TextAttr>(std::stoul(entry.substr(2), nullptr, 16)));
    }
    if (legend.empty()) throw LiteralError(line, "attr gives no letters");
    return legend;
}

CursorState ParseCursor(std::string_view text, std::size_t line) {
    std::istringstream in{std::string(text)};
    unsigned col = 0, row = 0;
    char comma = 0;
    std::string shape;
    in >> col >> comma >> row >> shape;
    const auto found = std::find_if(kShapes.begin(), kShapes.end(),
                                    [&](const auto& s) { return s.first == shape; });
    std::string rest;
    // The read into rest stands last because it is expected to fail and then marks the stream as
    // failed; !in has to be tested before that. If it succeeds, something follows the shape.
    if (!in || comma != ',' || col == 0 || col > 255 || row == 0 || row > 255 ||
        found == kShapes.end() || (in >> rest))
        throw LiteralError(line,
                           "expected a cursor like \"cursor 12,7 normal\" (normal, fat, "
                           "block or hidden)");
    return {static_cast<std::uint8_t>(col), static_cast<std::uint8_t>(row), found->second};
}

// Row r of the snapshot's area, counted from 0.
std::span<const Cell> RowOf(const Snapshot& s, std::size_t r) {
    // The span refers to the snapshot's own cells, so it is valid only while the snapshot lives.
    // With a width of 80, row 2 is cells 160 to 239.
    return std::span(s.cells).subspan(r * s.area.width(), s.area.width());
}

// The indexes of the cells that differ between two rows of the same width.
std::vector<std::size_t> DifferingCells(std::span<const Cell> a, std::span<const Cell> b,
                                        bool attrs) {
    std::vector<std::size_t> cells;
    // With attrs false only the characters count, as for a literal without attribute rows. The
    // loop takes its length from a, so b must be at least as long.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].ch != b[i].ch || (attrs && a[i].attr != b[i].attr)) cells.push_back(i);
    return cells;
}

// The columns of the cells as runs: "17" or "17-19".
std::vector<std::string> Runs(const std::vector<std::size_t>& cells, std::size_t left) {
    std::vector<std::string> runs;
    // Needs the indexes in rising order. For cells 16, 17, 18 and 20 with left 1, j stops at 18
    // and gives "17-19", then 20 gives "21".
    for (std::size_t i = 0; i < cells.size();) {
        std::size_t j = i;
        while (j + 1 < cells.size() && cells[j + 1] == cells[j] + 1)
            ++j;
        std::string run = std::to_string(left + cells[i]);
        if (j > i) run.append("-").append(std::to_string(left + cells[j]));
        runs.push_back(run);
        i = j + 1;
    }
    return runs;
}

std::string CellText(Cell cell, bool with_attr) {
    std::string text = std::string(GlyphOf(cell.ch)) + " (" + Hex2(cell.ch) + "h)";
    if (with_attr) text += " in " + Hex2(cell.attr);
    return text;
}

}  // namespace

Snapshot TakeSnapshot() {
    return TakeSnapshot(WholeScreen());
}

Snapshot TakeSnapshot(Rect area) {
    Snapshot s{.area = area};
    s.cells.reserve(area.cells());
    // The counters are wider than the byte-sized edges: a std::uint8_t counter would wrap from 255
    // to 0 and never pass an edge of 255.
    for (unsigned row = area.top; row <= area.bottom; ++row)
        for (unsigned col = area.left; col <= area.right; ++col)
            s.cells.push_back(
                platform::ReadCell(static_cast<std::uint8_t>(col), static_cast<std::uint8_t>(row)));
    // The cursor is recorded wherever it stands, also when area does not contain it.
    s.cursor =
        CursorState{platform::WhereXAbs(), platform::WhereYAbs(), platform::GetCursorShape()};
    return s;
}

Snapshot ParseSnapshot(std::string_view literal) {
    return ParseSnapshot(literal, WholeScreen());
}

Snapshot ParseSnapshot(std::string_view literal, Rect area) {
    // The section only moves forward, and it decides what a row that begins with a bar means. The
    // attr line may be left out, but after the cursor line only blank lines are accepted.
    enum class Section { Text, Attr, Cursor } section = Section::Text;
    std::vector<std::string> text_rows, attr_rows;
    std::map<char, TextAttr> legend;
    Snapshot s{.area = area, .has_attrs = false};

    std::size_t line_no = 0;
    for (std::size_t start = 0; start <= literal.size();) {
        std::size_t end = literal.find('\n', start);
        if (end == std::string_view::npos) end = literal.size();
        std::string_view line = literal.substr(start, end - start);
        start = end + 1;
        ++line_no;
        // Only leading blanks go, so blanks at the end of a row remain cells. On a blank line the
        // search gives npos, and the minimum turns that into the whole length, which remove_prefix
        // can take.
        line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
        if (line.empty()) continue;

        if (line[0] == '|' && section == Section::Text) {
            try {
                text_rows.push_back(FromGlyphs(line.substr(1)));
            } catch (const std::invalid_argument& e) {
                throw LiteralError(line_no, e.what());
            }
            // Measured after the conversion to bytes, so a glyph of three UTF-8 bytes counts as
            // one cell.
            if (text_rows.back().size() > area.width())
                throw LiteralError(
                    line_no, "the row has " + std::to_string(text_rows.back().size()) +
                                 " cells, the area is " + std::to_string(area.width()) + " wide");
        } else if (line[0] == '|' && section == Section::Attr) {
            const std::string_view row = line.substr(1);
            // A short row is fine because its last letter is repeated to the right, but that needs
            // at least one letter.
            if (row.empty() || row.size() > area.width())
                throw LiteralError(line_no, "an attribute row needs 1 to " +
                                                std::to_string(area.width()) + " letters");
            // Checking the letters here gives an error with a line number, and it means that the
            // legend.at below finds every letter.
            for (const char letter : row)
                if (!legend.contains(letter))
                    throw LiteralError(
                        line_no, std::string("letter ") + letter + " is not in the attr line");
            attr_rows.emplace_back(row);
        } else if (line.starts_with("attr ") && section == Section::Text) {
            s.legend = ParseLegend(line.substr(5), line_no);
            // s.legend keeps the order in which the letters were written, for later output; this
            // map serves the lookups.
            legend = {s.legend.begin(), s.legend.end()};
            s.has_attrs = true;
            section = Section::Attr;
        } else if (line.starts_with("cursor ") && section != Section::Cursor) {
            s.cursor = ParseCursor(line.substr(7), line_no);
            section = Section::Cursor;
        } else {
            throw LiteralError(line_no,
                               "expected |row, \"attr a=1F ...\" or \"cursor C,R shape\", "
                               "in that order, not \"" +
                                   std::string(line) + "\"");
        }
        // Checked after each line, so the error names the first row that is too many.
        if (text_rows.size() > area.height() || attr_rows.size() > area.height())
            throw LiteralError(line_no,
                               "more rows than the area's " + std::to_string(area.height()));
    }
    // The fill below takes attr_rows.size() - 1, which would wrap around for an empty list.
    if (s.has_attrs && attr_rows.empty())
        throw LiteralError(line_no, "the attr line has no rows below it");

    // Cells that the text rows do not reach keep the character of a default Cell, so short and
    // missing rows are allowed.
    s.cells.assign(area.cells(), Cell{});
    for (std::size_t r = 0; r < area.height(); ++r) {
        for (std::size_t c = 0; c < area.width(); ++c) {
            Cell& cell = s.cells[r * area.width() + c];
            if (r < text_rows.size() && c < text_rows[r].size())
                cell.ch = static_cast<std::uint8_t>(text_rows[r][c]);
            if (s.has_attrs) {
                // The last attribute row repeats downward and the last letter of a row repeats to
                // the right. A lone row "ab" gives the first column a and the other columns b, on
                // each row of the area.
                const std::string& letters = attr_rows[std::min(r, attr_rows.size() - 1)];
                cell.attr = legend.at(letters[std::min(c, letters.size() - 1)]);
            }
        }
    }
    return s;
}

// Writes the layout that ParseSnapshot reads, leaving out what the parser fills in by itself:
// blanks at the end of a row and repeated attributes.
std::string FormatSnapshot(const Snapshot& s) {
    const std::size_t width = s.area.width();
    std::string out;
    for (std::size_t r = 0; r < s.area.height(); ++r) {
        std::string row;
        for (std::size_t c = 0; c < width; ++c)
            row += static_cast<char>(s.cells[r * width + c].ch);
        // Trims the bytes before they become glyphs, so only 20h is dropped, and a 00h or FFh at
        // the end stays visible. For a blank row npos + 1 is 0 and the whole row goes.
        row.erase(row.find_last_not_of(' ') + 1);
        out.append("|").append(ToGlyphs(row)).append("\n");
    }
    if (s.has_attrs) {
        Legend legend(s.legend);
        std::vector<std::string> rows;
        for (std::size_t r = 0; r < s.area.height(); ++r) {
            std::string letters;
            for (std::size_t c = 0; c < width; ++c)
                letters += legend.LetterOf(s.cells[r * width + c].attr);
            // Trailing repeats of the last letter go; a row of one letter keeps it once.
            const std::size_t last_change = letters.find_last_not_of(letters.back());
            // For "aabbb" the last change is at index 1, so three letters remain: "aab". For
            // "aaaa" there is none, and "a" remains.
            letters.resize(last_change == std::string::npos ? 1 : last_change + 2);
            rows.push_back(letters);
        }
        // Equal rows at the bottom go because the parser repeats the last one; one row always
        // stays, since an attr line without rows is refused.
        while (rows.size() > 1 && rows.back() == rows[rows.size() - 2])
            rows.pop_back();
        out += "attr " + legend.Text() + "\n";
        for (const std::string& row : rows)
            out += "|" + row + "\n";
    }
    if (s.cursor) out += "cursor " + CursorText(*s.cursor) + "\n";
    return out;
}

::testing::AssertionResult SameScreen(const Snapshot& expected, const Snapshot& actual) {
    const Rect& area = expected.area;
    // Must come before the row loop, which uses the size of the expected area to index both
    // snapshots.
    if (!(area == actual.area)) {
        auto name = [](const Rect& r) {
            return std::to_string(r.width()) + "x" + std::to_string(r.height()) + " at " +
                   std::to_string(r.left) + "," + std::to_string(r.top);
        };
        return ::testing::AssertionFailure()
               << "the areas differ: expected " << name(area) << ", actual " << name(actual.area);
    }
    const bool attrs = expected.has_attrs && actual.has_attrs;
    // Starts from the literal's own letters, so the report shows attributes under the names the
    // test gave them. Attributes that the literal does not name get free letters.
    Legend legend(expected.legend);
    std::size_t differing = 0;
    std::string rows;
    for (std::size_t r = 0; r < area.height(); ++r) {
        const std::span<const Cell> e = RowOf(expected, r), a = RowOf(actual, r);
        const std::vector<std::size_t> cells = DifferingCells(e, a, attrs);
        if (cells.empty()) continue;
        differing += cells.size();

        // The row is shown to its last differing or non-blank cell.
        std::size_t shown = cells.back() + 1;
        // Past the last difference only the extent matters: shown grows to the last cell that is
        // not blank on either side.
        for (std::size_t i = shown; i < e.size(); ++i)
            if (e[i].ch != ' ' || a[i].ch != ' ') shown = i + 1;
        std::string text_e, text_a, attr_e, attr_a, marker(cells.back() + 1, ' ');
        for (std::size_t i = 0; i < shown; ++i) {
            text_e += GlyphOf(e[i].ch);
            text_a += GlyphOf(a[i].ch);
            if (attrs) {
                attr_e += legend.LetterOf(e[i].attr);
                attr_a += legend.LetterOf(a[i].attr);
            }
        }
        // marker has one character per cell, as the text rows have one glyph per cell, so each
        // caret lines up with its cell.
        for (const std::size_t i : cells)
            marker[i] = '^';

        std::string runs;
        for (const std::string& run : Runs(cells, area.left))
            runs += (runs.empty() ? "" : ", ") + run;
        // Gives a heading such as "row 7, cols 17-19, 21:" in screen positions.
        rows += "row " + std::to_string(area.top + r) + (cells.size() == 1 ? ", col " : ", cols ") +
                runs + ":\n";
        rows += "  text expected |" + text_e + "\n";
        rows += "       actual   |" + text_a + "\n";
        if (attrs) {
            rows += "  attr expected |" + attr_e + "\n";
            rows += "       actual   |" + attr_a + "\n";
        }
        // The blanks must be as wide as the labels of the rows above, or the carets would point at
        // the wrong cells.
        rows += "                 " + marker + "\n";
        if (cells.size() <= 4) {  // the bytes, for look-alike glyphs such as 20h and FFh
            for (const std::size_t i : cells)
                rows += "  col " + std::to_string(area.left + i) + ": expected " +
                        CellText(e[i], attrs) + ", actual " + CellText(a[i], attrs) + "\n";
        }
    }
    // The cursor is compared apart from the cells, so it can fail the check on its own when no
    // cell differs.
    const bool cursor_differs =
        expected.cursor && actual.cursor && !(*expected.cursor == *actual.cursor);
    if (differing == 0 && !cursor_differs) return ::testing::AssertionSuccess();

    auto failure = ::testing::AssertionFailure();
    if (differing > 0) {
        failure << "the screen differs in " << differing << (differing == 1 ? " cell" : " cells")
                << ":\n"
                << rows;
        // The letters are explained here, after the loop has handed out the last of them.
        if (attrs) failure << "attributes: " << legend.Text() << "\n";
    }
    if (cursor_differs)
        failure << "cursor: expected " << CursorText(*expected.cursor) << ", actual "
                << CursorText(*actual.cursor) << "\n";
    return failure;
}

::testing::AssertionResult ScreenIs(std::string_view literal) {
    return SameScreen(ParseSnapshot(literal), TakeSnapshot());
}

::testing::AssertionResult ScreenIs(const Snapshot& expected) {
    // The screen is read over the area of the expected snapshot, so the two areas agree.
    return SameScreen(expected, TakeSnapshot(expected.area));
}

::testing::AssertionResult RegionIs(Rect area, std::string_view literal) {
    return SameScreen(ParseSnapshot(literal, area), TakeSnapshot(area));
}

std::size_t ChangedCells(const Snapshot& before) {
    const Snapshot now = TakeSnapshot(before.area);
    std::size_t changed = 0;
    // Passes true whatever before.has_attrs says, so a cell that changes only its colour counts. A
    // move of the cursor does not.
    for (std::size_t r = 0; r < before.area.height(); ++r)
        changed += DifferingCells(RowOf(before, r), RowOf(now, r), true).size();
    return changed;
}

// Lists the changes as row:columns, separated by blanks, such as "7:17-19 7:21 8:3". The string is
// empty when nothing changed, and as in ChangedCells attributes count and the cursor does not.
std::string WhereChanged(const Snapshot& before) {
    const Snapshot now = TakeSnapshot(before.area);
    std::string where;
    for (std::size_t r = 0; r < before.area.height(); ++r)
        for (const std::string& run :
             Runs(DifferingCells(RowOf(before, r), RowOf(now, r), true), before.area.left))
            where.append(where.empty() ? "" : " ")
                .append(std::to_string(before.area.top + r))
                .append(":")
                .append(run);
    return where;
}

}  // namespace vellmora::testing
