// The commands that change the text: typing in both modes, Enter with indentation, the deletions
// and joins, tabs, the line restore, and the splitting of lines that are too long, each seen as
// the text's lines, the cursor and the errors reported.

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

// A case: a text, the cursor, the modes, keys; then the text's lines, the cursor and the errors.
struct EditCase {
    // The cases fill these fields by position, so their order matters. One that sets indent has to
    // write the errors first, as {} if it expects none.
    const char* what;
    Lines text;
    std::int16_t line;
    // Columns count from 1 and may lie beyond the line's end, up to 128, one past the longest
    // line.
    std::uint8_t col;
    bool insert;
    std::vector<KeyWord> keys;
    // The lines without their CR LF and without the closing 1Ah.
    Lines want;
    std::int16_t want_line;
    std::uint8_t want_col;
    Errors errors = {};
    bool indent = false;
    bool read_only = false;
};

// Runs one case on an editor of its own, so nothing carries over between cases. The modes and the
// cursor are set before the call, and the closing Esc is added here, so a case lists only the keys
// it is about. buf_size matters only to the cases about room.
void Expect(const EditCase& c, std::uint16_t buf_size = 1000) {
    Editor editor(TextOf(c.text), buf_size);
    editor.memo.m.InsertMode = c.insert;
    editor.memo.m.IndentMode = c.indent;
    editor.Place(c.line, c.col);
    editor.Keys(c.keys).Keys({kEsc});
    editor.Edit(c.read_only);
    EXPECT_EQ(editor.Lines(), c.want) << c.what;
    EXPECT_EQ(editor.memo.m.CurLine, c.want_line) << c.what;
    EXPECT_EQ(editor.memo.m.CurCol, c.want_col) << c.what;
    // The whole list is compared, order and number included, so a case that names no errors also
    // shows that none was reported.
    EXPECT_EQ(editor.errors, c.errors) << c.what;
}

// A line of the greatest length: an insert is refused, while overtyping still works up to its last
// character and leaves the cursor at column 128.
const std::string k127(127, 'm');

// A character typed beyond the end fills the gap with blanks: x at column 6 of "abc" gives two
// blanks and the x. Blanks at a line's end are not kept, so a blank typed out there only moves the
// cursor, and one typed over the c leaves "ab" with the cursor at 4.
TEST(Typing, InsertsOrOvertypesWithinAndBeyondTheLine) {
    const EditCase cases[] = {
        {"insert beyond the end", {"abc"}, 1, 6, true, {CharKey('x')}, {"abc  x"}, 1, 7},
        {"a blank beyond the end only moves", {"abc"}, 1, 6, true, {CharKey(' ')}, {"abc"}, 1, 7},
        {"insert within", {"abc"}, 1, 2, true, {CharKey('x')}, {"axbc"}, 1, 3},
        {"insert at the end", {"abc"}, 1, 4, true, {CharKey('x')}, {"abcx"}, 1, 5},
        {"overtype within", {"abc"}, 1, 2, false, {CharKey('x')}, {"axc"}, 1, 3},
        {"overtype beyond the end", {"abc"}, 1, 5, false, {CharKey('x')}, {"abc x"}, 1, 6},
        {"overtype a blank beyond the end", {"abc"}, 1, 5, false, {CharKey(' ')}, {"abc"}, 1, 6},
        {"overtype the last character with a blank",
         {"abc"},
         1,
         3,
         false,
         {CharKey(' ')},
         {"ab"},
         1,
         4},
        {"a full line takes no insert", {k127}, 1, 10, true, {CharKey('x')}, {k127}, 1, 10},
        {"a full line is overtyped to its end",
         {k127},
         1,
         127,
         false,
         {CharKey('x')},
         {std::string(126, 'm') + "x"},
         1,
         128},
        {"nothing is typed past column 127",
         {"abc"},
         1,
         128,
         false,
         {CharKey('x')},
         {"abc"},
         1,
         128},
    };
    for (const EditCase& c : cases)
        Expect(c);
}

// The text may take BufSize - 2 bytes: "abc" and its 1Ah take 4 of a buffer of 7, so one more.
TEST(Typing, WithoutRoomNothingIsAddedAndTheBufferFullErrorShows) {
    // With one byte free, x at column 6 needs two blanks and itself, 3 bytes, so nothing goes in,
    // not even part of the gap. The refused insert leaves the cursor at 6, but the refused
    // overtype still moves it to 7. Overtyping within the line keeps the length and works in a
    // full buffer.
    const EditCase cases[] = {
        {"the last byte that fits", {"abc"}, 1, 4, true, {CharKey('x')}, {"abcx"}, 1, 5},
        {"then no more",
         {"abc"},
         1,
         4,
         true,
         {CharKey('x'), CharKey('y')},
         {"abcx"},
         1,
         5,
         {kBufferFull}},
        {"a gap needs room for its blanks",
         {"abc"},
         1,
         6,
         true,
         {CharKey('x')},
         {"abc"},
         1,
         6,
         {kBufferFull}},
        {"overtype beyond the end without room",
         {"abc"},
         1,
         6,
         false,
         {CharKey('x')},
         {"abc"},
         1,
         7,
         {kBufferFull}},
        {"overtype within needs no room",
         {"abc"},
         1,
         1,
         false,
         {CharKey('x'), CharKey('y')},
         {"xyc"},
         1,
         3},
    };
    // 7 - 2 = 5 bytes may be used, and "abc" with its 1Ah takes 4.
    for (const EditCase& c : cases)
        Expect(c, 7);
}

TEST(Enter, SplitsTheLineAndCarriesTheIndentation) {
    // The indentation is measured on the line before it is split. For "  ab" at column 2 it is 2:
    // the blank left of the cursor is dropped, and the new line gets 2 blanks in front of the "
    // ab" that remains, so 3 in all, with the cursor at column 3. At a line's end the cursor goes
    // to the indentation, but the new line stays empty. In overtype mode Enter splits nothing and
    // only moves to column 1, of the next line if there is one.
    const EditCase cases[] = {
        {"indented, on the b",
         {"    a b"},
         1,
         7,
         true,
         {kEnter},
         {"    a", "    b"},
         2,
         5,
         {},
         true},
        {"indented, at the end",
         {"    abc"},
         1,
         8,
         true,
         {kEnter},
         {"    abc", ""},
         2,
         5,
         {},
         true},
        {"indentation off", {"    a b"}, 1, 7, true, {kEnter}, {"    a", "b"}, 2, 1},
        {"blanks before the cursor go", {"ab  cd"}, 1, 5, true, {kEnter}, {"ab", "cd"}, 2, 1},
        {"at column 1", {"ab"}, 1, 1, true, {kEnter}, {"", "ab"}, 2, 1},
        {"beyond the end", {"ab", "cd"}, 1, 9, true, {kEnter}, {"ab", "", "cd"}, 2, 1},
        {"within the indentation", {"  ab"}, 1, 2, true, {kEnter}, {"", "   ab"}, 2, 3, {}, true},
        {"overtype goes to the next line", {"ab", "cd"}, 1, 2, false, {kEnter}, {"ab", "cd"}, 2, 1},
        {"overtype on the last line", {"ab", "cd"}, 2, 2, false, {kEnter}, {"ab", "cd"}, 2, 1},
        {"Ctrl-M", {"ab"}, 1, 2, true, {CtrlKey('M')}, {"a", "b"}, 2, 1},
    };
    for (const EditCase& c : cases)
        Expect(c);
}

TEST(Enter, IndentedLineLeftEmptyStaysEmpty) {
    Editor editor("    abc\x1a");
    editor.memo.m.IndentMode = true;
    editor.Place(1, 8);
    // Up leaves the new line while the cursor stands behind blanks that were never typed over.
    // They must not enter the text, or the second line would end up as four blanks.
    editor.Keys({kEnter, kUp, kEsc});
    editor.Edit();
    EXPECT_EQ(editor.memo.Text(), "    abc\r\n\x1a");
}

// A refused Enter leaves the line as it was: with indentation, nothing goes in unless the break
// and the blanks both fit.
TEST(Enter, RefusedForTheLineLimitOrTheRoomLeavesTheLine) {
    const EditCase at_limit[] = {
        {"at the line limit",
         {"ab", "cd"},
         1,
         2,
         true,
         {kEnter},
         {"ab", "cd"},
         1,
         2,
         {kLineLimitReached}},
        {"at the line limit, indented",
         {"  ab", "cd"},
         1,
         4,
         true,
         {kEnter},
         {"  ab", "cd"},
         1,
         4,
         {kLineLimitReached},
         true},
    };
    for (const EditCase& c : at_limit) {
        Editor editor(TextOf(c.text));
        // The texts have two lines, so this limit is already reached. It has no field in EditCase,
        // which is why these cases run here and not through Expect.
        editor.memo.m.MaxLines = 2;
        editor.memo.m.IndentMode = c.indent;
        editor.Place(c.line, c.col);
        editor.Keys(c.keys).Keys({kEsc});
        editor.Edit();
        EXPECT_EQ(editor.Lines(), c.want) << c.what;
        EXPECT_EQ(editor.memo.m.CurCol, c.want_col) << c.what;
        EXPECT_EQ(editor.errors, c.errors) << c.what;
        // A refused break must not count as a change either, for instance by dropping blanks or
        // adding the indentation before the limit is checked.
        EXPECT_FALSE(editor.memo.m.Modified) << c.what;
    }
    // "  abcd" and its 1Ah take 7 bytes of 11: the break alone fits, the indentation with it not.
    // "  a b" takes 6: the break on the b adds 2 + 2 - 1 bytes, the blank before it going, and
    // fits; "  a     b" takes 10: that break shrinks the text by 3 and fits.
    const EditCase no_room[] = {
        {"no room for the indentation",
         {"  abcd"},
         1,
         5,
         true,
         {kEnter},
         {"  abcd"},
         1,
         5,
         {kBufferFull},
         true},
        {"room for the break alone", {"  abcd"}, 1, 5, true, {kEnter}, {"  ab", "cd"}, 2, 1},
        {"the blank the break drops makes room for the indentation",
         {"  a b"},
         1,
         5,
         true,
         {kEnter},
         {"  a", "  b"},
         2,
         3,
         {},
         true},
        {"blanks the break drops, more than the indentation",
         {"  a     b"},
         1,
         9,
         true,
         {kEnter},
         {"  a", "  b"},
         2,
         3,
         {},
         true},
    };
    // A buffer of 11 takes 9 bytes. "  abcd" comes to 7 + 2 = 9 with the break, but to 11 with the
    // indentation too. The other two end at 9 as well: 6 - 1 + 2 + 2 and 10 - 5 + 2 + 2. So the
    // room has to be reckoned with the dropped blanks taken off first.
    for (const EditCase& c : no_room)
        Expect(c, 11);
}

TEST(Backspace, DeletesLeftAndJoinsAtColumn1) {
    // After a join the cursor stands where the upper line ended, column 4 for "abc". The joined
    // 100 + 60 = 160 characters are too many for one line and hold no blank to split at, so 126
    // stay, the 100 a and 26 b, and 34 b go to a new line; the cursor keeps column 101.
    const EditCase cases[] = {
        {"within", {"abc"}, 1, 3, true, {kBackspace}, {"ac"}, 1, 2},
        {"beyond the end only moves", {"abc"}, 1, 6, true, {kBackspace}, {"abc"}, 1, 5},
        {"joins line 2 to line 1", {"abc", "def"}, 2, 1, true, {kBackspace}, {"abcdef"}, 1, 4},
        {"joins an empty line", {"abc", "", "x"}, 2, 1, true, {kBackspace}, {"abc", "x"}, 1, 4},
        {"nothing at the text's start", {"abc"}, 1, 1, true, {kBackspace}, {"abc"}, 1, 1},
        {"Ctrl-H and Ctrl-Backspace",
         {"abcd"},
         1,
         5,
         true,
         {CtrlKey('H'), kCtrlBackspace},
         {"ab"},
         1,
         3},
        {"a join too long is split again",
         {std::string(100, 'a'), std::string(60, 'b')},
         2,
         1,
         true,
         {kBackspace},
         {std::string(100, 'a') + std::string(26, 'b'), std::string(34, 'b')},
         1,
         101,
         {kLineSplit}},
    };
    for (const EditCase& c : cases)
        Expect(c);
}

TEST(Deleting, CharactersWordsAndLineEnds) {
    // Ctrl-T on a word takes the rest of it and the blanks behind it, on blanks only the blanks.
    // At or beyond the end it joins the next line at the cursor: from column 6 "abc" first gets
    // two blanks, giving "abc  def". Del never joins. On the last word of "foo bar" the blank
    // before it goes too, as blanks at the end are not kept, while the cursor stays at 5.
    const EditCase cases[] = {
        {"Del within", {"abc"}, 1, 2, true, {kDel}, {"ac"}, 1, 2},
        {"Del at the end does nothing", {"abc", "def"}, 1, 4, true, {kDel}, {"abc", "def"}, 1, 4},
        {"Ctrl-G", {"abc"}, 1, 1, true, {CtrlKey('G')}, {"bc"}, 1, 1},
        {"Ctrl-T on a word", {"foo  bar"}, 1, 1, true, {CtrlKey('T')}, {"bar"}, 1, 1},
        {"Ctrl-T on blanks", {"foo  bar"}, 1, 4, true, {CtrlKey('T')}, {"foobar"}, 1, 4},
        {"Ctrl-T inside a word", {"foo  bar"}, 1, 2, true, {CtrlKey('T')}, {"fbar"}, 1, 2},
        {"Ctrl-T on the last word", {"foo bar"}, 1, 5, true, {CtrlKey('T')}, {"foo"}, 1, 5},
        {"Ctrl-T at the end joins", {"abc", "def"}, 1, 4, true, {CtrlKey('T')}, {"abcdef"}, 1, 4},
        {"Ctrl-T beyond the end joins at the cursor",
         {"abc", "def"},
         1,
         6,
         true,
         {CtrlKey('T')},
         {"abc  def"},
         1,
         6},
        {"Ctrl-T on the last line's end does nothing",
         {"abc"},
         1,
         6,
         true,
         {CtrlKey('T')},
         {"abc"},
         1,
         6},
        {"Ctrl-Q Y", {"abcdef"}, 1, 3, true, {CtrlKey('Q'), CharKey('y')}, {"ab"}, 1, 3},
        {"Ctrl-Q Y beyond the end",
         {"abc"},
         1,
         5,
         true,
         {CtrlKey('Q'), CtrlKey('Y')},
         {"abc"},
         1,
         5},
    };
    for (const EditCase& c : cases)
        Expect(c);
}

TEST(Deleting, CtrlYRemovesTheLineOrEmptiesTheLast) {
    // A text keeps at least one line, so the last line is emptied and not removed. Elsewhere the
    // next line moves up under the cursor, which goes to column 1. An x just typed belongs to the
    // deleted line and must not turn up in the line that takes its place.
    const EditCase cases[] = {
        {"the last line is emptied",
         {"one", "two", "three"},
         3,
         3,
         true,
         {CtrlKey('Y')},
         {"one", "two", ""},
         3,
         1},
        {"the first line goes",
         {"one", "two", "three"},
         1,
         3,
         true,
         {CtrlKey('Y')},
         {"two", "three"},
         1,
         1},
        {"unsaved changes go with it",
         {"one", "two"},
         1,
         1,
         true,
         {CharKey('x'), CtrlKey('Y')},
         {"two"},
         1,
         1},
        {"the only line", {"one"}, 1, 2, true, {CtrlKey('Y')}, {""}, 1, 1},
    };
    for (const EditCase& c : cases)
        Expect(c);
}

// TabSize 4: stops at columns 1, 5, 9, ...; the window is 20 wide, so Margin is 20.
TEST(Tab, MovesToTheNextStopOrInsertsBlanksUpToIt) {
    // In insert mode the line must stay shorter than the margin: 17 characters and 3 blanks from
    // column 2 to 5 make 20, so nothing happens. A line of 30 is past the margin already and may
    // grow to 33. The line length still binds it: 125 + 3 = 128 is over 127. In overtype mode, or
    // beyond the line's end, Tab only moves the cursor.
    const EditCase cases[] = {
        {"overtype from 1", {"abcdef"}, 1, 1, false, {kTab}, {"abcdef"}, 1, 5},
        {"overtype from 5", {"abcdef"}, 1, 5, false, {kTab}, {"abcdef"}, 1, 9},
        {"overtype from 6", {"abcdef"}, 1, 6, false, {CtrlKey('I')}, {"abcdef"}, 1, 9},
        {"insert within", {"abcdef"}, 1, 3, true, {kTab}, {"ab  cdef"}, 1, 5},
        {"insert beyond the end only moves", {"ab"}, 1, 4, true, {kTab}, {"ab"}, 1, 5},
        {"insert not up to the margin",
         {std::string(17, 'a')},
         1,
         2,
         true,
         {kTab},
         {std::string(17, 'a')},
         1,
         2},
        {"insert past the margin already",
         {std::string(30, 'a')},
         1,
         2,
         true,
         {kTab},
         {"a   " + std::string(29, 'a')},
         1,
         5},
        {"never past MaxLineLength",
         {std::string(125, 'a')},
         1,
         2,
         true,
         {kTab},
         {std::string(125, 'a')},
         1,
         2},
    };
    for (const EditCase& c : cases)
        Expect(c);
}

TEST(RestoreLine, UndoesTheLinesChangesUntilTheCursorLeavesIt) {
    // The cursor goes back with the text: after x, Del and End, "axc" becomes "abc" again with the
    // cursor at 2. Leaving the line makes its present text the one to restore, so after Down and
    // Up "axbc" stays and the cursor keeps column 3.
    const EditCase cases[] = {
        {"after typing",
         {"abc", "def"},
         1,
         2,
         true,
         {CharKey('x'), kDel, kEnd, CtrlKey('Q'), CharKey('L')},
         {"abc", "def"},
         1,
         2},
        {"after moving away and back",
         {"abc", "def"},
         1,
         2,
         true,
         {CharKey('x'), kDown, kUp, CtrlKey('Q'), CharKey('L')},
         {"axbc", "def"},
         1,
         3},
    };
    for (const EditCase& c : cases)
        Expect(c);
}

// A line longer than MaxLineLength is split when it becomes the cursor's line.
TEST(LongLines, AreSplitWhenTheCursorReachesThem) {
    std::string two_hundred(200, 'x');
    // Index 99 is column 100. The split comes before this blank, which then leads the second line:
    // 99 + 101 characters, so nothing of the text is lost.
    two_hundred[99] = ' ';
    const std::string first_99 = std::string(99, 'x');
    // Without a blank the cut comes after 126 characters: 150 gives 126 + 24. The line of 300 is
    // split at the start of the call into 126 + 174; the 174 wait until Down reaches them and then
    // give 126 + 48. That makes two errors, and the second Down finds a line short enough.
    const EditCase cases[] = {
        {"before the blank at column 100",
         {"top", two_hundred},
         1,
         1,
         true,
         {kDown},
         {"top", first_99, two_hundred.substr(99)},
         2,
         1,
         {kLineSplit}},
        {"at the limit without blanks",
         {"top", std::string(150, 'y')},
         1,
         1,
         true,
         {kDown},
         {"top", std::string(126, 'y'), std::string(24, 'y')},
         2,
         1,
         {kLineSplit}},
        {"the rest when it is reached",
         {std::string(300, 'z')},
         1,
         1,
         true,
         {kDown, kDown},
         {std::string(126, 'z'), std::string(126, 'z'), std::string(48, 'z')},
         3,
         1,
         {kLineSplit, kLineSplit}},
        {"on a read-only memo too",
         {"top", std::string(150, 'y')},
         1,
         1,
         true,
         {kDown, kEnd},
         {"top", std::string(126, 'y'), std::string(24, 'y')},
         2,
         127,
         {kLineSplit},
         false,
         true},
    };
    for (const EditCase& c : cases)
        Expect(c);
}

// The line limit never stops the split, also where the text has more lines than the limit already.
TEST(LongLines, SplitEvenAtOrPastTheLineLimit) {
    const struct {
        const char* what;
        // With 3 the text is just at the limit. With 1 it is past it from the start, which is
        // reported before the split is.
        std::int16_t max_lines;
        Errors errors;
    } cases[] = {
        {"at the limit", 3, {kLineSplit}},
        {"past the limit", 1, {kLineLimitExceeded, kLineSplit}},
    };
    for (const auto& c : cases) {
        Editor editor("top\r\nnext\r\n" + std::string(150, 'y') + "\x1a");
        editor.memo.m.MaxLines = c.max_lines;
        // The long line is the third, so it takes two Downs to make it the cursor's line and have
        // it split.
        editor.Keys({kDown, kDown, kEsc});
        editor.Edit();
        EXPECT_EQ(editor.Lines(),
                  (Lines{"top", "next", std::string(126, 'y'), std::string(24, 'y')}))
            << c.what;
        EXPECT_EQ(editor.errors, c.errors) << c.what;
    }
}

// Without room for the split the line stays whole: it is shown in part and cannot be changed,
// until the buffer has room again.
TEST(LongLines, WithoutRoomForTheSplitStayWholeAndUnchangeable) {
    const std::string line(150, 'y');
    const std::string text = "top\r\n" + line + "\x1a";  // 156 bytes
    // 158 - 2 = 156 bytes may be used, exactly what the text takes, so the 2 bytes of a line break
    // do not fit.
    Editor editor(text, 158);
    // Typing, deleting, removing the line and breaking it are all tried on the whole line, and End
    // shows that moves still work.
    editor.Keys({kDown}).Type("ab").Keys({kDel, CtrlKey('Y'), kEnter, kEnd, kEsc});
    editor.Edit();
    EXPECT_EQ(editor.memo.Text(), text);
    EXPECT_FALSE(editor.memo.m.Modified);
    // Reported once, for the split that failed; the keys refused after it add no error.
    EXPECT_EQ(editor.errors, (Errors{kBufferFull}));
    // End stops one past the longest line a memo can edit, 127 + 1, although this one has 150
    // characters.
    EXPECT_EQ(editor.memo.m.CurCol, 128);
    EXPECT_EQ(editor.Window()[1], std::string(20, 'y'));

    // The next call starts on the line, which cannot be split yet. Deleting the line before it
    // makes room, and the split is made as the line moves up to the cursor.
    editor.Keys({kUp, CtrlKey('Y'), kEsc});
    // The fixture goes on adding to this list from call to call, so the first call's error is
    // removed here.
    editor.errors.clear();
    editor.Edit();
    EXPECT_EQ(editor.Lines(), (Lines{std::string(126, 'y'), std::string(24, 'y')}));
    // The first error comes as the call starts on the line, the second once Ctrl-Y has made the
    // room.
    EXPECT_EQ(editor.errors, (Errors{kBufferFull, kLineSplit}));
}

}  // namespace
}  // namespace vellmora::memo
