// The cursor and view commands of the edit call: columns kept across lines, the column limit, word
// moves across lines, paging, scrolling and the jumps to the window's and the text's ends, each
// seen as the window's rows and the cursor.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keycmd/commands.h"
#include "memo/status.h"
#include "platform/keys.h"
#include "tests/memo/editor_fixture.h"

namespace vellmora::memo {
namespace {

using namespace platform;
using testing::Editor;
using Lines = std::vector<std::string>;

// The text of line number line: "L1", "L2" and so on.
std::string LineText(int line) {
    return std::string("L").append(std::to_string(line));
}

// Lines "L1" to "L<count>".
std::string Numbered(int count) {
    // The count must be at least 1: the 1Ah is added with the last line, so a count of 0 would
    // give a text without its end marker. Numbered(2) is L1, CR LF, L2, 1Ah.
    std::string text;
    for (int line = 1; line <= count; ++line)
        text += LineText(line) + (line < count ? "\r\n" : "\x1a");
    return text;
}

// The window's rows, showing lines first to first + rows - 1 of a Numbered text of count lines.
Lines NumberedRows(int first, int rows, int count) {
    // Rows past the text are empty strings, because Window() cuts trailing blanks. NumberedRows(5,
    // 10, 5) is "L5" followed by nine empty rows.
    Lines shown;
    for (int line = first; line < first + rows; ++line)
        shown.push_back(line <= count ? LineText(line) : "");
    return shown;
}

TEST(CursorMoves, UpAndDownKeepTheColumnAndTypingThereFillsTheGap) {
    Editor editor(std::string(50, '=') + "\r\nshort line\x1a");
    editor.Place(1, 40);
    editor.Keys({kDown}).Type("x").Keys({kEsc});
    editor.Edit();
    // The hook notes a turn before each command is read: turn 0 before the Down, 1 after it, 2
    // after the x. The size is asserted because turns[1] is read next.
    ASSERT_EQ(editor.turns.size(), 3u);
    EXPECT_EQ(editor.turns[1].col, 40) << "beyond the 10 characters of the line";
    // The line has 10 characters, so 29 blanks fill columns 11 to 39 and put the x in column 40,
    // where the cursor stood.
    EXPECT_EQ(editor.Lines()[1], "short line" + std::string(29, ' ') + "x");
    EXPECT_EQ(editor.memo.m.CurCol, 41);
}

TEST(CursorMoves, RightStopsAtColumn128AndTheWindowFollows) {
    // With 127 characters, column 128 is the one just after the text. The letters run on from a to
    // z, so a window shifted by a wrong amount shows different text.
    std::string line;
    for (int i = 0; i < 127; ++i)
        line += static_cast<char>('a' + i % 26);
    Editor editor(line + "\x1a");
    // This has to follow the constructor, which installs the hook that records turns. With it
    // replaced, editor.turns stays empty in this test.
    Settings.MemoStatusHook = ShowMemoStatus;
    // From column 1 it takes 127 moves to reach 128; the other 13 must be stopped there.
    for (int i = 0; i < 140; ++i)
        editor.Keys({kRight});
    editor.Keys({kEsc});
    editor.Edit();
    EXPECT_EQ(editor.memo.m.CurCol, 128);
    // The window is 20 columns wide, so its last column shows 128 when 108 are hidden on the left.
    // It then holds columns 109 to 128: the last 19 characters and a blank for the cursor.
    EXPECT_EQ(editor.memo.m.HorizOffset, 108);
    EXPECT_EQ(editor.machine().Chars(15, 2, 13), "Column: 128  ");
    EXPECT_EQ(editor.Window()[0], line.substr(108));
}

TEST(CursorMoves, HomeEndLeftAndRight) {
    Editor editor("abcdef\x1a");
    editor.Place(1, 3);
    // The 14 keys make 12 commands, since Ctrl-Q and the key after it count as one, and so there
    // are 12 turns. Left at column 1 stays there, which the repeated 1s in the expected columns
    // show.
    editor.Keys({kEnd, kLeft, kLeft, kHome, kLeft, kRight, CtrlKey('Q'), CharKey('d'), CtrlKey('Q'),
                 CharKey('s'), CtrlKey('D'), CtrlKey('S'), CtrlKey('S'), kEsc});
    editor.Edit();
    std::vector<int> cols;
    for (const testing::Turn& turn : editor.turns)
        cols.push_back(turn.col);
    EXPECT_EQ(cols, (std::vector<int>{3, 7, 6, 5, 1, 1, 2, 7, 1, 2, 1, 1}));
}

// Word moves go on into the lines before and after.
TEST(CursorMoves, WordLeftAndRightCrossLines) {
    Editor editor("first\r\n  foo  bar\r\nnext\x1a");
    editor.Place(2, 8);
    editor.Keys({kCtrlLeft, kCtrlLeft, kCtrlLeft, CtrlKey('F'), CtrlKey('F'), kCtrlRight,
                 kCtrlRight, kCtrlRight, kEsc});
    editor.Edit();
    struct Pos {
        int line, col;
        bool operator==(const Pos&) const = default;
    };
    std::vector<Pos> seen;
    for (const testing::Turn& turn : editor.turns)
        seen.push_back({turn.line, turn.col});
    const std::vector<Pos> want = {{2, 8}, {2, 3}, {2, 1},  {1, 6}, {2, 1},
                                   {2, 3}, {2, 8}, {2, 11}, {3, 1}};
    // Eight moves and the Esc make nine turns. The sizes must agree before the loop indexes both
    // vectors.
    ASSERT_EQ(seen.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(seen[i].line, want[i].line) << "turn " << i;
        EXPECT_EQ(seen[i].col, want[i].col) << "turn " << i;
    }
}

// One case for ExpectView: a text, a window height, a starting view and keys, with the top line
// and cursor line expected afterwards. The closing Esc is not part of keys, as ExpectView adds it.
struct ViewCase {
    const char* what;
    int lines;  // of a Numbered text
    std::uint8_t rows;
    std::int16_t top, line;  // where the cursor and the view start
    std::vector<KeyWord> keys;
    std::int16_t want_top, want_line;
};

void ExpectView(const ViewCase& c) {
    Editor editor(Numbered(c.lines));
    // The window's top row is 3, so 2 + rows is its bottom row: 10 rows end at row 12. It must be
    // set before Edit, which works with the window as it then is.
    editor.memo.m.WinBottom = static_cast<std::uint8_t>(2 + c.rows);
    editor.Place(c.line, 1, c.top);
    editor.Keys(c.keys).Keys({kEsc});
    editor.Edit();
    EXPECT_EQ(editor.memo.m.TopLine, c.want_top) << c.what;
    EXPECT_EQ(editor.memo.m.CurLine, c.want_line) << c.what;
    // The drawn rows are checked as well as the record, so a view that moved without being redrawn
    // fails here.
    EXPECT_EQ(editor.Window(), NumberedRows(c.want_top, c.rows, c.lines)) << c.what;
}

TEST(ViewMoves, PageDownAndUp) {
    const ViewCase cases[] = {
        {"a short text pages to its last line", 5, 10, 1, 1, {kPgDn}, 5, 5},
        {"and back to its first", 5, 10, 1, 1, {kPgDn, kPgUp}, 1, 1},
        {"pages overlap by a line, the cursor keeps its row", 40, 10, 1, 3, {kPgDn}, 10, 12},
        {"PgUp keeps the row", 40, 10, 21, 25, {kPgUp}, 12, 16},
        {"PgUp near the top goes to line 1", 40, 10, 5, 8, {kPgUp}, 1, 1},
        {"PgUp on the first page goes to line 1", 40, 10, 1, 7, {CtrlKey('R')}, 1, 1},
        {"PgDn stops at the last line", 40, 10, 28, 30, {CtrlKey('C'), kPgDn}, 40, 40},
        {"PgDn with the last line at the top does nothing", 40, 10, 40, 40, {kPgDn}, 40, 40},
    };
    for (const ViewCase& c : cases)
        ExpectView(c);
}

TEST(ViewMoves, ScrollingDragsTheCursorAlongAtTheWindowsEdge) {
    const ViewCase cases[] = {
        {"down, cursor below the top stays", 20, 5, 1, 3, {CtrlKey('Z')}, 2, 3},
        {"down, cursor on the top goes along", 20, 5, 1, 1, {CtrlKey('Z')}, 2, 2},
        {"down until the last line is alone",
         8,
         5,
         6,
         8,
         {CtrlKey('Z'), CtrlKey('Z'), CtrlKey('Z')},
         8,
         8},
        {"up, cursor on the bottom goes along", 20, 5, 6, 10, {CtrlKey('W')}, 5, 9},
        {"up at line 1 does nothing", 20, 5, 1, 2, {CtrlKey('W')}, 1, 2},
        {"down then up", 20, 5, 4, 6, {CtrlKey('Z'), CtrlKey('W'), CtrlKey('W')}, 3, 6},
    };
    for (const ViewCase& c : cases)
        ExpectView(c);
}

// The window's bottom is top + rows - 1, 20 for top 11, but no further than the last line, as with
// the text of 14. Going to the text's end sets the top to 40 - 10 + 1 = 31, unless the last line
// is already visible: a top of 32 is kept.
TEST(ViewMoves, WindowAndTextEnds) {
    const ViewCase cases[] = {
        {"window top", 40, 10, 11, 15, {kCtrlHome}, 11, 11},
        {"window bottom", 40, 10, 11, 15, {kCtrlEnd}, 11, 20},
        {"window bottom past the text", 14, 10, 11, 12, {CtrlKey('Q'), CharKey('X')}, 11, 14},
        {"Ctrl-Q E", 40, 10, 11, 15, {CtrlKey('Q'), CtrlKey('E')}, 11, 11},
        {"text top", 40, 10, 21, 25, {kCtrlPgUp}, 1, 1},
        {"text end: the last line on the last row", 40, 10, 1, 3, {kCtrlPgDn}, 31, 40},
        {"text end in view already", 40, 10, 32, 35, {CtrlKey('Q'), CharKey('C')}, 32, 40},
        {"text top by Ctrl-Q R", 40, 10, 21, 25, {CtrlKey('Q'), CharKey('R')}, 1, 1},
        {"up and down at the edges", 3, 10, 1, 1, {kUp, kDown, kDown, kDown, kDown}, 1, 3},
    };
    for (const ViewCase& c : cases)
        ExpectView(c);
}

TEST(ViewMoves, TextTopAndEndPutTheColumn) {
    Editor editor("first line\r\nlast one\x1a");
    editor.Place(1, 5);
    editor.Keys({kCtrlPgDn, kEsc});
    editor.Edit();
    // "last one" has 8 characters, so the cursor stands just after them, in column 9. The second
    // edit call goes on from here, as the memo keeps its position between calls.
    EXPECT_EQ(editor.memo.m.CurCol, 9);
    editor.Keys({kCtrlPgUp, kEsc});
    editor.Edit();
    EXPECT_EQ(editor.memo.m.CurLine, 1);
    EXPECT_EQ(editor.memo.m.CurCol, 1);
}

// Scrolling the cursor's edited line out of view at the top stores it first, so the view's top
// line keeps a true start and the edit reaches the buffer.
TEST(ViewMoves, ScrollingAnEditedTopLineAwayKeepsTheTextWhole) {
    Editor editor(Numbered(10));
    editor.Type("longer ").Keys({CtrlKey('Z'), CtrlKey('Z'), kEsc});
    editor.Edit();
    EXPECT_EQ(editor.Lines()[0], "longer L1");
    EXPECT_EQ(editor.memo.m.TopLine, 3);
    EXPECT_EQ(editor.memo.m.CurLine, 3);
    EXPECT_EQ(editor.Window(), NumberedRows(3, 5, 10));
}

// Near the top of the 16-bit range the window's rows stand for lines past 32,767: paging and
// scrolling there show them blank.
TEST(ViewMoves, RowsPastTheEndOfTheLongestTextsStayBlank) {
    // 32,764 line ends make 32,765 lines, and with the A, the Z and the 1Ah the text has 65,531
    // bytes, which still fits the buffer of 65,535.
    std::string text = "A";
    for (int line = 2; line <= 32765; ++line)
        text += "\r\n";
    text += "Z\x1a";
    Editor editor(text, 65535);
    editor.Keys({kCtrlPgDn, kPgDn, kEsc});
    editor.Edit();
    EXPECT_EQ(editor.memo.m.TopLine, 32765);
    EXPECT_EQ(editor.Window(), (Lines{"Z", "", "", "", ""}));
    // Up by one line and down again: the bottom row is drawn anew for a line past 32,767, and the
    // view must end as it was.
    editor.Keys({CtrlKey('W'), CtrlKey('Z'), kEsc});
    editor.Edit();
    EXPECT_EQ(editor.Window(), (Lines{"Z", "", "", "", ""}));
}

}  // namespace
}  // namespace vellmora::memo
