// Drawing a memo: single lines in one or two attributes, the window, vertical and sideways
// scrolling, the hardware cursor, and the mouse pointer around it all.

#include "memo/display.h"

#include <gtest/gtest.h>

#include <string>

#include "memo/lines.h"
#include "platform/headless/headless.h"
#include "platform/mouse.h"
#include "tests/memo/memo_fixture.h"

namespace vellmora::memo {
namespace {

using platform::headless::Machine;
using testing::Repeat;
using testing::TestMemo;
using namespace std::string_literals;

// The test memo's window: columns 5 to 24, rows 3 to 7.
constexpr std::uint8_t kLeft = 5, kTop = 3, kWidth = 20, kHeight = 5;

// A screen of '#' cells, so that every cell the memo writes shows.
void FillScreen() {
    // The attribute 70h differs from the ones the tests draw with, so untouched cells differ in
    // colour as well as in character.
    for (std::uint8_t row = 1; row <= 25; ++row)
        platform::FastFill(80, '#', row, 1, 0x70);
}

// Lines "line01" to "line<count>".
std::string NumberedText(int count) {
    // Line numbers below 10 get a leading zero, so each name up to 99 is six characters long. The
    // last line gets 1Ah in place of CR LF; count must be at least 1, or the text would have no
    // end.
    std::string text;
    for (int line = 1; line <= count; ++line) {
        text += "line" + std::string(line < 10 ? "0" : "") + std::to_string(line);
        text += line < count ? "\r\n" : "\x1a";
    }
    return text;
}

// The same name as in NumberedText but without a separator, for comparing with what the screen
// shows.
std::string Numbered(int line) {
    return "line" + std::string(line < 10 ? "0" : "") + std::to_string(line);
}

// Looks at the cells just around the window: columns 4 and 25 beside it, and the whole of rows 2
// and 8. The screen must have been filled by FillScreen first.
void ExpectFrameUntouched(const Machine& machine) {
    for (std::uint8_t row = kTop; row < kTop + kHeight; ++row) {
        EXPECT_EQ(machine.Chars(kLeft - 1, row, 1), "#") << "row " << int{row};
        EXPECT_EQ(machine.Chars(kLeft + kWidth, row, 1), "#") << "row " << int{row};
    }
    EXPECT_EQ(machine.Row(kTop - 1), std::string(80, '#'));
    EXPECT_EQ(machine.Row(kTop + kHeight), std::string(80, '#'));
}

// The attributes are written as two hex digits for each cell with blanks between them, in the
// order of the characters.
struct LineCase {
    const char* what;
    std::string text;
    std::uint8_t horiz_offset;
    TextAttr normal, ctrl;
    std::string chars;  // the window's row, all 20 cells
    std::string attrs;
};

// When the two attributes differ, a byte below 20h shows as the character 40h higher in the
// control attribute: 01h as 'A', 1Bh as '['. When they are equal the byte is written as it is,
// since colour could not tell it from a real letter.
TEST(DrawMemoLine, ShowsTheVisiblePartInTheWindowRowAndNothingOutside) {
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123";
    const LineCase cases[] = {
        {"shorter than the offset", "12345678", 10, 0x1B, 0x1C, std::string(20, ' '),
         Repeat("1B", 20)},
        {"control bytes apart", "\x01x\x1b", 0, 0x1B, 0x1C, "Ax[" + std::string(17, ' '),
         "1C 1B 1C " + Repeat("1B", 17)},
        {"control bytes as glyphs", "\x01x\x1b", 0, 0x1B, 0x1B, "\x01x\x1b" + std::string(17, ' '),
         Repeat("1B", 20)},
        {"7Fh and up as themselves", "\x7f\x80\xff\x1f", 0, 0x1B, 0x1C,
         "\x7f\x80\xff_" + std::string(16, ' '), "1B 1B 1B 1C " + Repeat("1B", 16)},
        {"cut at the right edge", alphabet, 0, 0x07, 0x07, alphabet.substr(0, 20),
         Repeat("07", 20)},
        {"scrolled sideways", alphabet, 3, 0x07, 0x1C, alphabet.substr(3, 20), Repeat("07", 20)},
    };
    for (const LineCase& c : cases) {
        Machine machine;
        FillScreen();
        // The memo holds an empty text on purpose: the line drawn comes from the argument, not
        // from the buffer.
        TestMemo memo("\x1a");
        memo.m.HorizOffset = c.horiz_offset;
        memo.m.NormalAttr = c.normal;
        memo.m.CtrlAttr = c.ctrl;
        memo.m.TopLine = 3;
        DrawMemoLine(memo.m, c.text, 5);  // the window's third row
        EXPECT_EQ(machine.Chars(kLeft, kTop + 2, kWidth), c.chars) << c.what;
        EXPECT_EQ(machine.Attrs(kLeft, kTop + 2, kWidth), c.attrs) << c.what;
        ExpectFrameUntouched(machine);
    }
}

TEST(DrawWindow, DrawsTheLineBufferForTheCursorsLineAndBlanksPastTheText) {
    Machine machine;
    FillScreen();
    TestMemo memo("first\r\nsecond\r\nthird\x1a");
    EditState edit(memo.m);
    memo.m.CurLine = 2;
    memo.m.CurLineStart = 8;
    // Differs from "second" in the text, so the row shows which of the two was drawn.
    edit.LineBuf = "edited";
    edit.RedrawAll = true;
    DrawWindow(edit);

    const std::string rows[] = {"first", "edited", "third", "", ""};
    for (std::uint8_t i = 0; i < kHeight; ++i) {
        std::string want = rows[i];
        want.resize(kWidth, ' ');
        EXPECT_EQ(machine.Chars(kLeft, kTop + i, kWidth), want) << "row " << int{i};
        EXPECT_EQ(machine.Attrs(kLeft, kTop + i, kWidth), Repeat("07", kWidth));
    }
    // Drawing the whole window settles the request, so the flag must be down afterwards.
    EXPECT_FALSE(edit.RedrawAll);
    ExpectFrameUntouched(machine);
}

// The window shows lines first to first + 4, the cursor's line (1) from the line buffer.
void ExpectLines(const Machine& machine, int first) {
    for (int i = 0; i < kHeight; ++i) {
        // The text has 20 lines; rows that stand for later ones are expected blank.
        std::string want = first + i <= 20 ? Numbered(first + i) : "";
        want.resize(kWidth, ' ');
        EXPECT_EQ(machine.Chars(kLeft, static_cast<std::uint8_t>(kTop + i), kWidth), want)
            << "top line " << first << ", row " << i;
    }
}

TEST(ScrollWindow, MovesTheViewAndDrawsOnlyTheLinesThatCameIntoView) {
    Machine machine;
    FillScreen();
    TestMemo memo(NumberedText(20));
    EditState edit(memo.m);
    edit.LineBuf.assign(Numbered(1));
    DrawWindow(edit);

    struct Step {
        std::int16_t lines;
        std::int16_t top;
    } steps[] = {{1, 2}, {3, 5}, {0, 5}, {-2, 3}, {5, 8}, {-5, 3}, {-2, 1}, {16, 16}};
    for (const Step& step : steps) {
        if (step.lines > kHeight || -step.lines > kHeight) {
            memo.m.TopLine = static_cast<std::int16_t>(step.top - step.lines);
            memo.m.TopLineStart = LineStart(memo.m, memo.m.TopLine);
            DrawWindow(edit);  // callers redraw for jumps further than the window
        }
        ScrollWindow(edit, step.lines);
        EXPECT_EQ(memo.m.TopLine, step.top);
        EXPECT_EQ(CheckMemoText(memo.m), "") << "after " << step.lines;
        ExpectLines(machine, step.top);
    }
    ExpectFrameUntouched(machine);
}

TEST(ScrollWindow, CameIntoViewRowsComeFromTheTextNotTheLineBuffer) {
    Machine machine;
    TestMemo memo(NumberedText(20));
    EditState edit(memo.m);
    memo.m.CurLine = 6;
    memo.m.CurLineStart = LineStart(memo.m, 6);
    edit.LineBuf = "being edited";
    ScrollWindow(edit, 1);  // brings line 6 into the window's last row
    EXPECT_EQ(machine.Chars(kLeft, kTop + 4, 6), "line06");
}

// Near the top of the 16-bit line range the window's rows stand for lines past 32,767: they are
// past the text's end and show blank, not line 1 again.
TEST(DrawWindow, RowsPastTheEndOfALongTextAreBlankBeyondLine32767) {
    Machine machine;
    FillScreen();
    std::string text = "first";
    for (int line = 2; line <= 32759; ++line)
        text += "\r\n";
    text += "last\x1a";
    TestMemo memo(text, 65535);
    memo.m.WinBottom = 14;  // 12 rows
    EditState edit(memo.m);
    const auto ExpectFromLast = [&](const char* after) {
        EXPECT_EQ(machine.Chars(kLeft, kTop, kWidth), "last" + std::string(kWidth - 4, ' '))
            << after;
        for (std::uint8_t row = kTop + 1; row <= 14; ++row)
            EXPECT_EQ(machine.Chars(kLeft, row, kWidth), std::string(kWidth, ' '))
                << after << ", row " << int{row};
    };

    memo.m.TopLine = 32758;
    memo.m.TopLineStart = LineStart(memo.m, 32758);
    DrawWindow(edit);
    ScrollWindow(edit, 1);
    ExpectFromLast("a scroll to line 32,759");
    // Covers what the scroll drew, so that blank rows below can only come from the new drawing.
    FillScreen();
    DrawWindow(edit);
    ExpectFromLast("the window drawn at line 32,759");
    EXPECT_EQ(CheckMemoText(memo.m), "");
}

// A 78-column window, columns 2 to 79, over a line of 100 characters.
struct WideMemo {
    // The members are built in the order of their declaration: the line first, as the memo's text
    // is made from it, then the memo, then the edit state that works on its record.
    WideMemo() : memo(line + "\r\nsecond\x1a"), edit(memo.m) {
        memo.m.WinLeft = 2;
        memo.m.WinRight = 79;
        // Both strings hold the line as it stands in the text, so the edit state starts without a
        // pending change.
        edit.LineBuf.assign(line);
        edit.SavedLine.assign(line);
    }
    std::string line = [] {
        std::string s;
        for (int i = 0; i < 100; ++i)
            s += static_cast<char>('!' + i % 90);
        return s;
    }();
    TestMemo memo;
    EditState edit;
};

// The window shows 78 columns. Column 81 needs an offset of 81 - 78 = 3 and puts the cursor at 2 +
// 81 - 1 - 3 = 79. Column 78 is then still in view, so the offset stays 3; column 3 lies just left
// of it and brings the offset to 2.
TEST(RefreshView, ScrollsSidewaysJustFarEnoughAndPlacesTheCursor) {
    Machine machine;
    WideMemo wide;
    MemoRecord& m = wide.memo.m;

    struct Step {
        std::uint8_t col;
        std::uint8_t offset;
        std::uint8_t cursor_x;
    } steps[] = {{81, 3, 79}, {78, 3, 76}, {3, 2, 2}, {1, 0, 2}, {78, 0, 79}, {79, 1, 79}};
    for (const Step& step : steps) {
        m.CurCol = step.col;
        RefreshView(wide.edit);
        EXPECT_EQ(m.HorizOffset, step.offset) << "column " << int{step.col};
        EXPECT_EQ(platform::WhereXAbs(), step.cursor_x) << "column " << int{step.col};
        EXPECT_EQ(platform::WhereYAbs(), kTop);
        EXPECT_EQ(machine.Chars(2, kTop, 78), wide.line.substr(step.offset, 78));
        // The min keeps the start within the six characters, since substr throws when it starts
        // past the end.
        std::string second = std::string("second").substr(std::min<std::size_t>(step.offset, 6));
        second.resize(78, ' ');
        EXPECT_EQ(machine.Chars(2, kTop + 1, 78), second) << "the window was redrawn";
    }
}

TEST(RefreshView, RedrawsOnlyTheCursorsLineUnlessAskedForAll) {
    Machine machine;
    WideMemo wide;
    // Column 10 is in view at offset 0, so no sideways scroll happens, which would redraw the
    // whole window.
    wide.memo.m.CurCol = 10;
    platform::FastFill(78, '#', kTop + 1, 2, 0x70);  // stands for what the window showed before
    wide.edit.LineBuf = "typed";
    RefreshView(wide.edit);
    EXPECT_EQ(machine.Chars(2, kTop, 6), "typed ");
    // The marks on the second row survive, so only the cursor's row was drawn.
    EXPECT_EQ(machine.Chars(2, kTop + 1, 78), std::string(78, '#'));

    wide.edit.RedrawAll = true;
    RefreshView(wide.edit);
    EXPECT_EQ(machine.Chars(2, kTop + 1, 7), "second ");
    EXPECT_FALSE(wide.edit.RedrawAll);
    EXPECT_EQ(platform::WhereXAbs(), 11);
}

TEST(Drawing, LeavesTheMousePointerAsItWas) {
    platform::MachineConfig config;
    config.mouse_present = true;
    Machine machine(config);
    TestMemo memo(NumberedText(20));
    EditState edit(memo.m);

    // Both passes begin with the pointer hidden: the HideMouse at the end of the body takes back
    // the one ShowMouse that each pass makes.
    for (const bool shown : {true, false}) {
        if (shown) platform::ShowMouse();
        DrawWindow(edit);
        DrawCurrentLine(edit);
        ScrollWindow(edit, 2);
        // Makes RefreshView draw the whole window, so that path too has to hide and show the
        // pointer in equal numbers.
        edit.RedrawAll = true;
        RefreshView(edit);
        EXPECT_EQ(platform::MouseVisible(), shown);
        if (!shown) {
            platform::ShowMouse();  // one step back from hidden shows it: nothing hid it twice
            EXPECT_TRUE(platform::MouseVisible());
        }
        platform::HideMouse();
    }
}

}  // namespace
}  // namespace vellmora::memo
