/*
 * Builds the whole replacement frame in one pass: blank cells first, then the message, split and
 * clipped to the terminal's size and written over the middle.
 */
#include "platform/terminal/too_small.h"

#include <algorithm>
#include <string>
#include <vector>

namespace vellmora::platform::terminal {
namespace {

constexpr TextAttr kAttr = 0x07;

std::string Size(std::uint16_t cols, std::uint16_t rows) {
    return std::to_string(cols) + "x" + std::to_string(rows);
}

}  // namespace

Frame TooSmallFrame(std::uint16_t term_cols, std::uint16_t term_rows, std::uint16_t screen_cols,
                    std::uint16_t screen_rows) {
    Frame frame;
    frame.cols = term_cols;
    frame.rows = term_rows;
    // Widening one factor first keeps the product out of int, which 65535 x 65535 would overflow.
    frame.cells.assign(std::size_t{term_cols} * term_rows, Cell{' ', kAttr});
    frame.shape = CursorShape::Hidden;

    const std::string first = "The terminal is " + Size(term_cols, term_rows) + ";";
    // The screen keeps the size the program started with, which may be more than the least a
    // start takes (80x24): the message names the size it needs now.
    const std::string second =
        "Vellmora started at " + Size(screen_cols, screen_rows) + " and needs it.";
    std::vector<std::string> lines = {first + " " + second};
    // For a 60x20 terminal and an 80x25 screen the joined text is 62 characters, so it splits into
    // 22 and 39; the first line starts at row 9, column 19.
    if (lines[0].size() > term_cols) lines = {first, second};
    // Clamping lines and length to the terminal keeps the unsigned subtractions from wrapping;
    // with zero rows or columns nothing is written.
    const auto shown_lines = std::min<std::size_t>(lines.size(), term_rows);
    const std::size_t top = (term_rows - shown_lines) / 2;
    for (std::size_t i = 0; i < shown_lines; ++i) {
        const std::string& line = lines[i];
        const std::size_t length = std::min<std::size_t>(line.size(), term_cols);
        const std::size_t left = (term_cols - length) / 2;
        Cell* row = frame.cells.data() + (top + i) * term_cols;
        for (std::size_t k = 0; k < length; ++k)
            row[left + k] = {static_cast<std::uint8_t>(line[k]), kAttr};
    }
    return frame;
}

}  // namespace vellmora::platform::terminal
