/*
 * Drives the windowed text output, the direct writes to video memory, scrolling and the saving of
 * rectangles on a small in-memory screen, and compares characters and attributes as strings. The
 * calls take no screen argument and act on the live headless::Machine, so a machine has to be
 * constructed before the first call. Columns and rows count from 1. The window-relative calls
 * start from the window's corner, while the direct writes run on through memory in row order.
 */
#include "platform/screen.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/headless/headless.h"

namespace vellmora::platform {
namespace {

// A blank 4 x 3 text window in 1Fh at columns 3-6, rows 2-4 of a 10 x 6 screen of '.' cells.
class TextOutput : public ::testing::Test {
  protected:
    TextOutput() : machine({.cols = 10, .rows = 6}) {
        FastFill(60, '.', 1, 1, 0x07);
        SetWindow({3, 2, 6, 4});
        // The attribute is set before the clearing because ClearWindow blanks in the current one;
        // the other way round the window would not start in 1Fh.
        SetTextAttr(0x1F);
        ClearWindow();
    }
    headless::Machine machine;
};

TEST_F(TextOutput, WrapsAtTheLastColumnAndScrollsBelowTheBottomRow) {
    Write("abcdef");
    EXPECT_EQ(machine.Row(2), "..abcd....");
    EXPECT_EQ(machine.Row(3), "..ef  ....");
    EXPECT_EQ(WhereX(), 3);
    EXPECT_EQ(WhereY(), 2);

    Write("ghIJKLM");  // fills row 4; its last column takes the cursor below and scrolls
    EXPECT_EQ(machine.Row(1), "..........");
    // The first four letters are gone: "gh" completed the second window row, "IJKL" filled the
    // third and pushed the text up by one, which left "M" alone on a fresh row.
    EXPECT_EQ(machine.Row(2), "..efgh....");
    EXPECT_EQ(machine.Row(3), "..IJKL....");
    EXPECT_EQ(machine.Row(4), "..M   ....");
    EXPECT_EQ(machine.Row(5), "..........");
    EXPECT_EQ(machine.Attrs(3, 4, 4), "1F 1F 1F 1F");
    EXPECT_EQ(machine.Attrs(2, 4, 1), "07");
    EXPECT_EQ(WhereXAbs(), 4);
    EXPECT_EQ(WhereYAbs(), 4);
}

TEST_F(TextOutput, LastCellOfTheWindowScrollsAtOnce) {
    // Window column 4, row 3 is screen column 6, row 4. The scroll does not wait for a further
    // character, so Z is already one row up and the cursor stands on the blank bottom row.
    GotoXY(4, 3);
    Write("Z");
    EXPECT_EQ(machine.Row(3), "..   Z....");
    EXPECT_EQ(machine.Row(4), "..    ....");
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 3);
}

TEST_F(TextOutput, ControlCharacters) {
    // X lands on the a and leaves the cursor in column 2, where the line feed keeps it for c.
    // After d the backspace just moves the cursor, and Y then overwrites d, so the row reads " cY
    // ".
    Write("ab\rX");   // CR: column 1
    Write("\nc");     // LF: next row, same column
    Write("d\a\bY");  // BEL ignored, BS one column left
    EXPECT_EQ(machine.Row(2), "..Xb  ....");
    EXPECT_EQ(machine.Row(3), ".. cY ....");
    Write("\b\b\b\b\b");  // BS stops at the window's left edge
    EXPECT_EQ(WhereX(), 1);
    Write("\x01\x1A\x1B");  // other control bytes are glyphs
    EXPECT_EQ(machine.Row(3), "..\x01\x1A\x1B ....");
}

TEST_F(TextOutput, WriteLnEndsTheLine) {
    WriteLn("ab");
    WriteLn();
    Write("c");
    EXPECT_EQ(machine.Row(2), "..ab  ....");
    EXPECT_EQ(machine.Row(4), "..c   ....");
}

TEST_F(TextOutput, CursorMoveOutsideTheWindowIsNotCarriedOut) {
    GotoXY(2, 3);
    struct Case {
        std::uint8_t col, row;
    } outside[] = {{0, 1}, {1, 0}, {5, 1}, {1, 4}, {255, 255}};
    // The first four cases miss the 4 x 3 window by one on one side each. In the last, adding the
    // window's left edge in 8 bits would wrap around: 3 + 255 - 1 = 257, or 1.
    for (const Case& c : outside) {
        GotoXY(c.col, c.row);
        EXPECT_EQ(WhereXAbs(), 4) << int(c.col) << "," << int(c.row);
        EXPECT_EQ(WhereYAbs(), 4) << int(c.col) << "," << int(c.row);
    }
    GotoXY(4, 1);
    EXPECT_EQ(WhereXAbs(), 6);
    EXPECT_EQ(WhereYAbs(), 2);
}

TEST_F(TextOutput, ClearWindowBlanksOnlyTheWindowInTextAttr) {
    Write("abcdef");
    ClearWindow();
    EXPECT_EQ(machine.Row(1), "..........");
    EXPECT_EQ(machine.Row(2), "..    ....");
    EXPECT_EQ(machine.Row(4), "..    ....");
    EXPECT_EQ(machine.Row(5), "..........");
    EXPECT_EQ(machine.Attrs(3, 4, 1), "1F");
    EXPECT_EQ(WhereXAbs(), 3);
    EXPECT_EQ(WhereYAbs(), 2);
}

TEST_F(TextOutput, WindowOffTheScreenIsIgnored) {
    const Rect window = GetWindow();
    for (const Rect bad :
         {Rect{0, 1, 5, 5}, Rect{1, 1, 11, 6}, Rect{1, 1, 10, 7}, Rect{5, 1, 4, 6}}) {
        // In turn: left edge 0, right edge 11 on 10 columns, bottom 7 on 6 rows, and a left edge
        // beyond the right one.
        SetWindow(bad);
        EXPECT_EQ(GetWindow(), window);
    }
}

class DirectWrites : public ::testing::Test {
  protected:
    // The cursor is parked at 2, 2 so that a test can show that direct writes leave it there.
    DirectWrites() : machine({.cols = 10, .rows = 3}) { GotoXYAbs(2, 2); }
    headless::Machine machine;
};

TEST_F(DirectWrites, FastWriteRunsOnInVideoMemoryOrderAndDropsWhatPassesTheEnd) {
    FastWrite("abcd", 1, 8, 0x1E);
    FastWrite("\r\nxyz", 3, 6, 0x70);
    EXPECT_EQ(machine.Row(1), "       abc");
    EXPECT_EQ(machine.Row(2), "d         ");
    EXPECT_EQ(machine.Row(3), "     \r\nxyz");
    EXPECT_EQ(machine.Attrs(10, 1, 2), "1E 07");
    EXPECT_EQ(machine.Attrs(1, 2, 1), "1E");
    FastWrite("12345", 3, 8, 0x07);  // "45" lie past the buffer
    EXPECT_EQ(machine.Row(3), "     \r\n123");
    FastWrite("<>", 1, 0, 0x70);  // "<" lies before it
    EXPECT_EQ(machine.Row(1), ">      abc");
    EXPECT_EQ(machine.Attrs(1, 1, 2), "70 07");
    EXPECT_EQ(WhereXAbs(), 2);
    EXPECT_EQ(WhereYAbs(), 2);
}

TEST_F(DirectWrites, FastWriteWindowCountsFromTheWindowAndIsNotCutAtItsEdges) {
    SetWindow({3, 2, 5, 2});
    GotoXY(2, 1);
    FastWriteWindow("[ab]", 1, 0, 0x07);  // column 0 is left of the window
    FastWriteWindow("==", 2, 1, 0x07);    // row 2 is below it
    EXPECT_EQ(machine.Row(2), " [ab]     ");
    EXPECT_EQ(machine.Row(3), "  ==      ");
    EXPECT_EQ(WhereX(), 2);
}

TEST_F(DirectWrites, FastFillWrapsLikeFastWrite) {
    FastFill(4, '\xC4', 1, 9, 0x0F);
    FastFill(0, 'x', 3, 1, 0x0F);
    EXPECT_EQ(machine.Row(1), "        \xC4\xC4");
    EXPECT_EQ(machine.Row(2), "\xC4\xC4        ");
    EXPECT_EQ(machine.Row(3), "          ");
    EXPECT_EQ(machine.Attrs(2, 2, 2), "0F 07");
}

// Rows 1 to 5 of a 6 x 5 screen filled with a to e; the region is columns 2-4 of rows 2-4.
void FillRows() {
    for (std::uint8_t row = 1; row <= 5; ++row)
        FastFill(6, char('a' + row - 1), row, 1, 0x07);
}

class Scroll : public ::testing::Test {
  protected:
    Scroll() : machine({.cols = 6, .rows = 5}) { FillRows(); }
    headless::Machine machine;
};

TEST(ScrollRegion, UpAndDownWithinTheRegion) {
    struct Case {
        std::int16_t lines;
        const char* screen;
    } cases[] = {
        {0, "aaaaaa\nbbbbbb\ncccccc\ndddddd\neeeeee\n"},
        {1, "aaaaaa\nbcccbb\ncdddcc\nd   dd\neeeeee\n"},
        {2, "aaaaaa\nbdddbb\nc   cc\nd   dd\neeeeee\n"},
        {-1, "aaaaaa\nb   bb\ncbbbcc\ndcccdd\neeeeee\n"},
        {3, "aaaaaa\nb   bb\nc   cc\nd   dd\neeeeee\n"},
        {-300, "aaaaaa\nb   bb\nc   cc\nd   dd\neeeeee\n"},
    };
    for (const Case& c : cases) {
        // Scrolls would add up on a shared screen, so each case starts from freshly filled rows. A
        // positive count moves text up, a negative one down; from three lines on, the region's
        // height, nothing is left to move and it is blanked whole.
        headless::Machine fresh({.cols = 6, .rows = 5});
        for (std::uint8_t row = 1; row <= 5; ++row)
            FastFill(6, char('a' + row - 1), row, 1, 0x07);
        ScrollRegion({2, 2, 4, 4}, c.lines, 0x4E);
        EXPECT_EQ(fresh.Screen(), c.screen) << "lines " << c.lines;
    }
}

TEST_F(Scroll, VacatedRowsTakeTheFillAttribute) {
    ScrollRegion({2, 2, 4, 4}, -1, 0x4E);
    EXPECT_EQ(machine.Attrs(1, 2, 5), "07 4E 4E 4E 07");
    EXPECT_EQ(machine.Attrs(2, 3, 3), "07 07 07");
}

TEST_F(Scroll, SaveRectAndRestoreRectCopyRowByRow) {
    // Two columns by three rows make 6 cells, stored row after row: index 2 starts the second row
    // and index 5 ends the third.
    std::vector<Cell> saved(Rect{2, 1, 3, 3}.cells());
    SaveRect({2, 1, 3, 3}, saved.data());
    EXPECT_EQ(saved[0], (Cell{'a', 0x07}));
    EXPECT_EQ(saved[2], (Cell{'b', 0x07}));
    EXPECT_EQ(saved[5], (Cell{'c', 0x07}));

    SetTextAttr(0x30);
    ClearWindow();
    RestoreRect({2, 1, 3, 3}, saved.data());
    EXPECT_EQ(machine.Screen(), " aa   \n bb   \n cc   \n      \n      \n");
    EXPECT_EQ(machine.Attrs(1, 1, 4), "30 07 07 30");
}

}  // namespace
}  // namespace vellmora::platform
