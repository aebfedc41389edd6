// What a terminal smaller than the machine's screen shows: the message alone, centred on the cells
// there are.

#include "platform/terminal/too_small.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellmora::platform::terminal {
namespace {

// Flattens the frame into one string per row, blanks included, so a comparison pins the position
// of the text as well as its wording.
std::vector<std::string> Rows(const Frame& frame) {
    std::vector<std::string> rows;
    for (int row = 0; row < frame.rows; ++row) {
        std::string text;
        for (int col = 0; col < frame.cols; ++col) {
            const Cell cell = frame.cells[row * frame.cols + col];
            // EXPECT rather than ASSERT: a wrong attribute is reported, column first and counted
            // from 1, and the remaining cells are still read.
            EXPECT_EQ(cell.attr, 0x07) << col + 1 << "," << row + 1;
            text += static_cast<char>(cell.ch);
        }
        rows.push_back(text);
    }
    return rows;
}

TEST(TooSmall, TheMessageCentredOnWhatThereIs) {
    // A screen started at 80x25 on a terminal then shrunk to 80x24, which a start would take.
    std::vector<std::string> shrunk(24, std::string(80, ' '));
    shrunk[11] = "         The terminal is 80x24; Vellmora started at 80x25 and needs it.         ";
    struct Case {
        std::uint16_t cols, rows;
        std::vector<std::string> want;
    } cases[] = {
        {80, 24, shrunk},
        {60,
         5,
         {std::string(60, ' '), "                   The terminal is 60x5;                    ",
          "          Vellmora started at 80x25 and needs it.           ", std::string(60, ' '),
          std::string(60, ' ')}},
        {10, 1, {"The termin"}},
    };
    for (const Case& c : cases) {
        const Frame frame = TooSmallFrame(c.cols, c.rows, 80, 25);
        EXPECT_EQ(frame.shape, CursorShape::Hidden);
        EXPECT_EQ(Rows(frame), c.want) << c.cols << "x" << c.rows;
    }
}

}  // namespace
}  // namespace vellmora::platform::terminal
