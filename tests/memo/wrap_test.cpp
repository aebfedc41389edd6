// Word wrap while typing, and the reformatting of a paragraph (Ctrl-B) and of the whole text
// (Alt-R), seen as the text's lines, the cursor, the window and the errors reported.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keycmd/commands.h"
#include "platform/keys.h"
#include "tests/memo/editor_fixture.h"

namespace vellmora::memo {
namespace {

using namespace platform;
using testing::Editor;
using testing::TextOf;
using Lines = std::vector<std::string>;
using Errors = std::vector<std::uint16_t>;

// One key per character, in order. The cast keeps a character above 7Fh from turning negative
// where char is signed.
std::vector<KeyWord> Typed(std::string_view text) {
    std::vector<KeyWord> keys;
    for (const char c : text)
        keys.push_back(CharKey(static_cast<std::uint8_t>(c)));
    return keys;
}

const KeyWord kReformatPara = CtrlKey('B');
const KeyWord kReformatAll = AltKey('R');

// A text, the cursor, the memo's modes and room, keys; then the text's lines, the cursor and the
// errors reported.
struct WrapCase {
    // Printed with each failed check, as many cases share one test.
    const char* what;
    Lines text;
    std::int16_t line;
    // May lie past the end of the line: one case starts in column 4 of an empty line.
    std::uint8_t col;
    std::vector<KeyWord> keys;
    Lines want;
    std::int16_t want_line;
    std::uint8_t want_col;
    // From here on the fields have defaults, and a case names just those it changes. Designated
    // initializers must follow the order of declaration, so moving a field breaks the cases that
    // name it. The errors are compared in the order they were reported, repeats included.
    Errors errors = {};
    std::uint8_t margin = 10;
    bool indent = false;
    // Used by Expect when it makes the editor. RunCase does not look at it, so a test that makes
    // its own editor must pass the size itself.
    std::uint16_t buf_size = 1000;
    // The largest value the type holds, so the line limit plays no part unless a case lowers it.
    std::int16_t max_lines = 32767;
    bool indent_starts_paragraph = false;
    // Also caps the margin: with 10 here and a margin of 20, lines wrap at 10.
    std::uint8_t max_line_length = 127;
};

// Runs the case in an edit call ended by Esc, on an editor made from its text, which the caller
// can look at afterwards.
void RunCase(Editor& editor, const WrapCase& c) {
    MemoRecord& m = editor.memo.m;
    m.Margin = c.margin;
    // On for each case, the reformatting ones too; a case that wants it off has to switch it off
    // with keys.
    m.WordWrap = true;
    m.IndentMode = c.indent;
    m.MaxLines = c.max_lines;
    Settings.IndentStartsParagraph = c.indent_starts_paragraph;
    Settings.MaxLineLength = c.max_line_length;
    editor.Place(c.line, c.col);
    // Esc goes in after the case's own keys, so the checks below see the text and cursor those
    // keys left.
    editor.Keys(c.keys).Keys({kEsc});
    editor.Edit();
    EXPECT_EQ(editor.Lines(), c.want) << c.what;
    EXPECT_EQ(m.CurLine, c.want_line) << c.what;
    EXPECT_EQ(m.CurCol, c.want_col) << c.what;
    EXPECT_EQ(editor.errors, c.errors) << c.what;
}

// For cases that need no look at the editor afterwards. Each gets a new editor, so text, errors
// and cursor do not carry over to the next.
void Expect(const WrapCase& c) {
    Editor editor(TextOf(c.text), c.buf_size);
    RunCase(editor, c);
}

// The wrap comes with the d of world, the line then being 11 characters long: world moves down
// with the cursor after it.
TEST(WordWrap, TypingPastTheMarginMovesTheCrossingWordDown) {
    const WrapCase c = {.what = "hello world foo",
                        .text = {""},
                        .line = 1,
                        .col = 1,
                        .keys = Typed("hello world foo"),
                        .want = {"hello", "world foo"},
                        .want_line = 2,
                        .want_col = 10};
    Editor editor(TextOf(c.text));
    RunCase(editor, c);
    // Guards the two indexed reads below. Entry n of turns is the state after n keys, entry 0
    // being the wait before the first one.
    ASSERT_GE(editor.turns.size(), 12u);
    EXPECT_EQ(editor.turns[10].line, 1);  // "hello worl" typed
    // Ten characters fill the margin exactly and the cursor stands one past it, which is not yet a
    // reason to wrap.
    EXPECT_EQ(editor.turns[10].col, 11);
    EXPECT_EQ(editor.turns[11].line, 2);  // and the d
    EXPECT_EQ(editor.turns[11].col, 6);
    EXPECT_EQ(editor.Window(), (Lines{"hello", "world foo", "", "", ""}));
    EXPECT_EQ(editor.turns.back().cursor_x, 14);
    EXPECT_EQ(editor.turns.back().cursor_y, 4);
}

TEST(WordWrap, CarriesTheIndentationWithIndentModeAndKeepsTheCursorOnItsCharacter) {
    // The cursor's new column is its old one less the part left behind, plus any carried
    // indentation. In the first case the typed c puts it in column 17; cccc began in column 13, so
    // it goes to 5, or to 7 behind two blanks. What triggers the wrap is typing past the margin,
    // not the line's length: an x typed in column 3 leaves a line of 12 characters whole at a
    // margin of 10.
    const WrapCase cases[] = {
        {.what = "indentation carried",
         .text = {"  aaaa bbbb ccc"},
         .line = 1,
         .col = 16,
         .keys = {CharKey('c')},
         .want = {"  aaaa bbbb", "  cccc"},
         .want_line = 2,
         .want_col = 7,
         .margin = 12,
         .indent = true},
        {.what = "indentation not carried",
         .text = {"  aaaa bbbb ccc"},
         .line = 1,
         .col = 16,
         .keys = {CharKey('c')},
         .want = {"  aaaa bbbb", "cccc"},
         .want_line = 2,
         .want_col = 5,
         .margin = 12},
        {.what = "a 15-letter word is cut after its tenth letter",
         .text = {""},
         .line = 1,
         .col = 1,
         .keys = Typed("abcdefghijklmno"),
         .want = {"abcdefghij", "klmno"},
         .want_line = 2,
         .want_col = 6},
        {.what = "inserted inside the line, the cursor stays on the d",
         .text = {"hello world"},
         .line = 1,
         .col = 11,
         .keys = {CharKey('x')},
         .want = {"hello", "worlxd"},
         .want_line = 2,
         .want_col = 6},
        {.what = "before the margin the line only grows",
         .text = {"hello world"},
         .line = 1,
         .col = 3,
         .keys = {CharKey('x')},
         .want = {"hexllo world"},
         .want_line = 1,
         .want_col = 4},
        {.what = "the new line goes in before the next",
         .text = {"hello worl", "next"},
         .line = 1,
         .col = 11,
         .keys = {CharKey('d')},
         .want = {"hello", "world", "next"},
         .want_line = 2,
         .want_col = 6},
    };
    for (const WrapCase& c : cases)
        Expect(c);
}

// "aaaa bbbbb" and its 1Ah take 11 bytes; the typed b makes 12. The wrap drops the blank and adds
// CR LF: 13 bytes, which a buffer of 15 holds (BufSize - 2) and one of 14 does not.
TEST(WordWrap, WithoutRoomOrAtTheLineLimitTheLineStaysPastTheMargin) {
    // A refused wrap costs only the wrap: the typed character stays and the cursor moves on. At
    // the line limit each further character past the margin tries again and reports again, so two
    // keys give two errors and a line of 12 characters.
    const WrapCase cases[] = {
        {.what = "room for the wrap",
         .text = {"aaaa bbbbb"},
         .line = 1,
         .col = 11,
         .keys = {CharKey('b')},
         .want = {"aaaa", "bbbbbb"},
         .want_line = 2,
         .want_col = 7,
         .buf_size = 15},
        {.what = "room for the character, not for the wrap",
         .text = {"aaaa bbbbb"},
         .line = 1,
         .col = 11,
         .keys = {CharKey('b')},
         .want = {"aaaa bbbbbb"},
         .want_line = 1,
         .want_col = 12,
         .errors = {kBufferFull},
         .buf_size = 14},
        {.what = "at the line limit",
         .text = {"hello worl"},
         .line = 1,
         .col = 11,
         .keys = {CharKey('d'), CharKey('s')},
         .want = {"hello worlds"},
         .want_line = 1,
         .want_col = 13,
         .errors = {kLineLimitReached, kLineLimitReached},
         .max_lines = 1},
    };
    for (const WrapCase& c : cases)
        Expect(c);
}

// The carried indentation is room too: the line with the typed b and its 1Ah take 14 bytes; wrapped
// they take 15, or 17 with two blanks in front of the new line (BufSize - 2 bytes fit).
TEST(WordWrap, IndentationThatDoesNotFitRefusesTheWrap) {
    // Indentation and wrap succeed or fail together. With a buffer of 17, 15 bytes fit, enough for
    // the bare wrap, yet with IndentMode the line is left whole rather than wrapped without its
    // blanks. The buffer of 19 holds exactly the 17 bytes needed, and the cursor ends behind two
    // blanks and six letters, in column 9.
    const WrapCase cases[] = {
        {.what = "the indentation fits",
         .text = {"  aaaa bbbbb"},
         .line = 1,
         .col = 13,
         .keys = {CharKey('b')},
         .want = {"  aaaa", "  bbbbbb"},
         .want_line = 2,
         .want_col = 9,
         .margin = 12,
         .indent = true,
         .buf_size = 19},
        {.what = "the indentation does not fit",
         .text = {"  aaaa bbbbb"},
         .line = 1,
         .col = 13,
         .keys = {CharKey('b')},
         .want = {"  aaaa bbbbbb"},
         .want_line = 1,
         .want_col = 14,
         .errors = {kBufferFull},
         .margin = 12,
         .indent = true,
         .buf_size = 17},
        {.what = "without indentation the same room is enough",
         .text = {"  aaaa bbbbb"},
         .line = 1,
         .col = 13,
         .keys = {CharKey('b')},
         .want = {"  aaaa", "bbbbbb"},
         .want_line = 2,
         .want_col = 7,
         .margin = 12,
         .buf_size = 17},
    };
    for (const WrapCase& c : cases)
        Expect(c);
}

TEST(ReformatParagraph, JoinsTheLinesAndWrapsThemAgain) {
    // Where the cursor ends depends on what follows the paragraph. With a line after it, the
    // cursor goes to column 1 of that line, even an empty one; at the end of the text it stands
    // after the last character, as in column 21 after the 20 characters of "  first second third".
    // Started on an empty line, it moves down and keeps its column. A join drops the blanks on
    // both sides of the line end and puts in one: "a   b  " and "   c" become "a   b c", with the
    // three inner blanks untouched.
    const WrapCase cases[] = {
        {.what = "up to the empty line",
         .text = {"one two", "three", "", "four"},
         .line = 1,
         .col = 1,
         .keys = {kReformatPara},
         .want = {"one two three", "", "four"},
         .want_line = 2,
         .want_col = 1,
         .margin = 20},
        {.what = "joined lines lose their indentation, the first keeps its own",
         .text = {"  first", "    second", "   third"},
         .line = 1,
         .col = 3,
         .keys = {kReformatPara},
         .want = {"  first second third"},
         .want_line = 1,
         .want_col = 21,
         .margin = 30},
        {.what = "with IndentMode every wrapped line takes the first line's",
         .text = {"  aaa bbb", "ccc ddd eee"},
         .line = 1,
         .col = 1,
         .keys = {kReformatPara},
         .want = {"  aaa bbb", "  ccc ddd", "  eee"},
         .want_line = 3,
         .want_col = 6,
         .indent = true},
        {.what = "without IndentMode they start at column 1",
         .text = {"  aaa bbb", "ccc ddd eee"},
         .line = 1,
         .col = 1,
         .keys = {kReformatPara},
         .want = {"  aaa bbb", "ccc ddd", "eee"},
         .want_line = 3,
         .want_col = 4},
        {.what = "a word longer than the margin is cut at it",
         .text = {"abcdefghijklmnopqrst"},
         .line = 1,
         .col = 1,
         .keys = {kReformatPara},
         .want = {"abcdefgh", "ijklmnop", "qrst"},
         .want_line = 3,
         .want_col = 5,
         .margin = 8},
        {.what = "blanks inside a line stay, at a join they become one",
         .text = {"a   b  ", "   c"},
         .line = 1,
         .col = 1,
         .keys = {kReformatPara},
         .want = {"a   b c"},
         .want_line = 1,
         .want_col = 8},
        {.what = "from the cursor's line on",
         .text = {"aaa", "bbb", "ccc", "", "ddd"},
         .line = 2,
         .col = 2,
         .keys = {kReformatPara},
         .want = {"aaa", "bbb ccc", "", "ddd"},
         .want_line = 3,
         .want_col = 1},
        {.what = "on an empty line the cursor only moves down",
         .text = {"one", "", "two three"},
         .line = 2,
         .col = 4,
         .keys = {kReformatPara},
         .want = {"one", "", "two three"},
         .want_line = 3,
         .want_col = 4},
        {.what = "an indented line starts a paragraph when asked to",
         .text = {"aaa", "  bbb", "ccc"},
         .line = 1,
         .col = 1,
         .keys = {kReformatPara},
         .want = {"aaa", "  bbb", "ccc"},
         .want_line = 2,
         .want_col = 1,
         .indent_starts_paragraph = true},
        {.what = "and does not otherwise",
         .text = {"aaa", "  bbb", "ccc"},
         .line = 1,
         .col = 1,
         .keys = {kReformatPara},
         .want = {"aaa bbb ccc"},
         .want_line = 1,
         .want_col = 12,
         .margin = 20},
    };
    for (const WrapCase& c : cases)
        Expect(c);
}

// Checks what the text comparison cannot: that the window is drawn again after the join and the
// memo is marked as changed.
TEST(ReformatParagraph, ShowsTheRefilledParagraphInTheWindow) {
    const WrapCase c = {.what = "the paragraph example",
                        .text = {"one two", "three", "", "four"},
                        .line = 1,
                        .col = 1,
                        .keys = {kReformatPara},
                        .want = {"one two three", "", "four"},
                        .want_line = 2,
                        .want_col = 1,
                        .margin = 20};
    Editor editor(TextOf(c.text));
    RunCase(editor, c);
    // The window has five rows, so the three lines that remain are followed by two blank ones,
    // with nothing left of the old fourth line.
    EXPECT_EQ(editor.Window(), (Lines{"one two three", "", "four", "", ""}));
    EXPECT_TRUE(editor.memo.m.Modified);
}

// Reformatting may pass MaxLines: it is told once, and no line can be added afterwards.
TEST(ReformatParagraph, PastTheLineLimitReportsItOnceThenRefusesNewLines) {
    // The refill needs five lines because only two four-letter words and their blank, 9
    // characters, fit within the margin of 10. It goes through although the limit is 3, with one
    // report for the whole paragraph. Enter is then refused with the other error, leaving the text
    // and the cursor after iiii as they were.
    const WrapCase c = {.what = "three lines into five",
                        .text = {"aaaa bbbb cccc", "dddd eeee ffff", "gggg hhhh iiii"},
                        .line = 1,
                        .col = 1,
                        .keys = {kReformatPara, kEnter},
                        .want = {"aaaa bbbb", "cccc dddd", "eeee ffff", "gggg hhhh", "iiii"},
                        .want_line = 5,
                        .want_col = 5,
                        .errors = {kLineLimitExceeded, kLineLimitReached},
                        .max_lines = 3};
    Editor editor(TextOf(c.text));
    RunCase(editor, c);
    EXPECT_EQ(editor.Window(), (Lines{"aaaa bbbb", "cccc dddd", "eeee ffff", "gggg hhhh", "iiii"}));
    // The limit itself is not raised to match the five lines.
    EXPECT_EQ(editor.memo.m.MaxLines, 3);
}

// The text takes 20 bytes of a buffer of 23, one byte short of BufSize - 2: a cut needs two. The
// wrap that fails ends the joining; the paragraph's last line is then tried once more.
TEST(ReformatParagraph, WithoutRoomLeavesTheTextAsItWasAndSaysSoTwice) {
    // Cutting inside a word drops no blank to offset the CR LF, so it would take 22 bytes where 21
    // fit. A wrap at a blank adds only one byte and would still have had room. The cursor
    // nevertheless goes on to the end of the last line, after the q.
    Expect({.what = "no room to cut the word",
            .text = {"abcdefghijklmnop", "q"},
            .line = 1,
            .col = 1,
            .keys = {kReformatPara},
            .want = {"abcdefghijklmnop", "q"},
            .want_line = 2,
            .want_col = 2,
            .errors = {kBufferFull, kBufferFull},
            .margin = 8,
            .buf_size = 23});
}

// A joined line longer than 255 characters is split again before its last blank within column
// 255. When that would hand the whole next line back, the paragraph ends before it instead of
// joining it again and again; the long line is split as the cursor reaches it. Without room for
// the split the joined line stays whole and the reformatting stops there.
TEST(ReformatParagraph, ALineJoinedPast255CharactersIsSplitAgain) {
    // Together they make a word of 260 letters. It is built from two pieces because a line without
    // a usable blank is split after 126 characters when MaxLineLength is 127, so the wanted lines
    // can be written with the same pieces.
    const std::string x126(126, 'x'), x134(134, 'x');
    // In the second case the joined line is "a b", a blank and 260 letters. Its last blank within
    // reach is in column 4, so "a b" stays and the blank moves down with the letters. That line is
    // then split after 126 characters, the blank and 125 letters, leaving 135: two splits, two
    // errors. In the third the text fills its 306 bytes; the join swaps CR LF for a blank and
    // frees one byte, while a split needs two. The line of 304 characters stays whole, with the
    // cursor in column 128, one past MaxLineLength.
    const WrapCase cases[] = {
        {.what = "a word of 260 letters cannot join",
         .text = {"a", x126 + x134, "", "b"},
         .line = 1,
         .col = 1,
         .keys = {kReformatPara},
         .want = {"a", x126, x134, "", "b"},
         .want_line = 2,
         .want_col = 1,
         .errors = {kLineSplit},
         .margin = 20},
        {.what = "its first word joins, the rest is split off",
         .text = {"a", "b " + x126 + x134},
         .line = 1,
         .col = 1,
         .keys = {kReformatPara},
         .want = {"a b", ' ' + std::string(125, 'x'), std::string(135, 'x')},
         .want_line = 2,
         .want_col = 1,
         .errors = {kLineSplit, kLineSplit},
         .margin = 20},
        {.what = "no room to split the joined line",
         .text = {"a", "b " + x126 + x134 + std::string(40, 'x')},
         .line = 1,
         .col = 1,
         .keys = {kReformatPara},
         .want = {"a b " + x126 + x134 + std::string(40, 'x')},
         .want_line = 1,
         .want_col = 128,
         .errors = {kBufferFull, kBufferFull},
         .margin = 20,
         .buf_size = 308},
    };
    for (const WrapCase& c : cases)
        Expect(c);
}

TEST(ReformatText, RefillsEveryParagraphAndEndsAfterTheLastLine) {
    // The refill starts at the first line wherever the cursor is, and the cursor ends after the
    // last character of the text. An empty text is the exception: the cursor keeps its column 5.
    // In the MaxLineLength case the joined text has 19 characters and would fit the margin of 20,
    // so only the cap of 10 explains the two lines. In the last case Ctrl-O W turns word wrap off,
    // so "aa bb cc" grows past the margin of 5 while typed, and Alt-R alone divides it.
    const WrapCase cases[] = {
        {.what = "several paragraphs, from anywhere",
         .text = {"one", "two three", "", "four five", "six", "", "seven"},
         .line = 4,
         .col = 3,
         .keys = {kReformatAll},
         .want = {"one two three", "", "four five six", "", "seven"},
         .want_line = 5,
         .want_col = 6,
         .margin = 14},
        {.what = "a last paragraph of one line",
         .text = {"aa", "bb", "", "cccc dddd eeee"},
         .line = 1,
         .col = 1,
         .keys = {kReformatAll},
         .want = {"aa bb", "", "cccc dddd", "eeee"},
         .want_line = 4,
         .want_col = 5},
        {.what = "a text of one line",
         .text = {"aaaa bbbb cccc dddd"},
         .line = 1,
         .col = 3,
         .keys = {kReformatAll},
         .want = {"aaaa bbbb", "cccc dddd"},
         .want_line = 2,
         .want_col = 10},
        {.what = "a text ending with an empty line",
         .text = {"aaaa", "bbbb cccc dddd", ""},
         .line = 1,
         .col = 1,
         .keys = {kReformatAll},
         .want = {"aaaa bbbb", "cccc dddd", ""},
         .want_line = 3,
         .want_col = 1},
        {.what = "a margin past MaxLineLength wraps at MaxLineLength",
         .text = {"aaaa bbbb", "cccc dddd"},
         .line = 1,
         .col = 1,
         .keys = {kReformatAll},
         .want = {"aaaa bbbb", "cccc dddd"},
         .want_line = 2,
         .want_col = 10,
         .margin = 20,
         .max_line_length = 10},
        {.what = "an empty text",
         .text = {""},
         .line = 1,
         .col = 5,
         .keys = {kReformatAll},
         .want = {""},
         .want_line = 1,
         .want_col = 5},
        {.what = "a text typed into an empty one, word wrap switched off",
         .text = {""},
         .line = 1,
         .col = 1,
         .keys = {CtrlKey('O'), CharKey('W'), CharKey('a'), CharKey('a'), CharKey(' '),
                  CharKey('b'), CharKey('b'), CharKey(' '), CharKey('c'), CharKey('c'),
                  kReformatAll},
         .want = {"aa bb", "cc"},
         .want_line = 2,
         .want_col = 3,
         .margin = 5},
    };
    for (const WrapCase& c : cases)
        Expect(c);
}

// The single byte 1Ah is the end mark of an empty text. The command runs but changes nothing, so
// the memo must not be marked as modified, unlike after a paragraph that was refilled.
TEST(ReformatText, LeavesAnEmptyTextUnmodified) {
    Editor editor("\x1a");
    editor.Keys({kReformatAll, kEsc});
    editor.Edit();
    EXPECT_FALSE(editor.memo.m.Modified);
    EXPECT_EQ(editor.memo.Text(), "\x1a");
}

// The window follows the cursor down the text as lines are added, and shows the text as it ends.
TEST(ReformatText, ShowsTheTextWhereTheCursorEnds) {
    // The text goes from nine lines to eleven: the first paragraph gains a line, the c lines join
    // into one and the last line becomes three. Pairs such as "a1 a2" are 5 characters long and
    // fit the margin exactly.
    const WrapCase c = {
        .what = "down the text",
        .text = {"a1 a2 a3 a4", "", "b1 b2", "b3", "", "c1", "c2", "", "d1 d2 d3 d4 d5 d6"},
        .line = 1,
        .col = 1,
        .keys = {kReformatAll},
        .want = {"a1 a2", "a3 a4", "", "b1 b2", "b3", "", "c1 c2", "", "d1 d2", "d3 d4", "d5 d6"},
        .want_line = 11,
        .want_col = 6,
        .margin = 5};
    Editor editor(TextOf(c.text));
    RunCase(editor, c);
    EXPECT_EQ(editor.Window(), (Lines{"c1 c2", "", "d1 d2", "d3 d4", "d5 d6"}));
    // Column 6 of a line whose first cell is at screen column 5; the fifth window row is screen
    // row 7.
    EXPECT_EQ(editor.turns.back().cursor_x, 10);
    EXPECT_EQ(editor.turns.back().cursor_y, 7);
}

}  // namespace
}  // namespace vellmora::memo
