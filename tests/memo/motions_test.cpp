// The cursor and word motions and the line measures, on lines alone: no screen, no buffer.

#include "memo/motions.h"

#include <gtest/gtest.h>

#include <string>

#include "memo/line_text.h"

namespace vellmora::memo {
namespace {

// One case for the three word tests: the line, the column to start from and the column expected.
// Columns count from 1, so the column just after a line of 8 characters is 9.
struct ColumnCase {
    const char* line;
    std::uint8_t from;
    std::uint8_t to;
};

// In "  foo  bar" foo starts at column 3 and bar at 8. From 8 the motion passes the blanks and
// then foo, to stop at 3. With no word further left the answer is column 1, even where that is a
// blank.
TEST(WordLeftColumn, GoesToTheStartOfTheWordBefore) {
    const ColumnCase cases[] = {
        {"  foo  bar", 8, 3},   // from the b to the f
        {"  foo  bar", 3, 1},   // only blanks before
        {"  foo  bar", 10, 8},  // from inside a word to its start
        {"  foo  bar", 15, 8},  // from beyond the end
        {"foo", 2, 1},         {"a b", 3, 1}, {"   ", 4, 1},
    };
    for (const ColumnCase& c : cases)
        EXPECT_EQ(WordLeftColumn(c.line, c.from), c.to) << c.line << " from " << int{c.from};
}

// From inside a word the rest of it and the blanks behind it are passed: 1 gives 6 in "foo  bar".
// With no further word the answer is the column after the last character, trailing blanks counted,
// so "ab   " gives 6.
TEST(WordRightColumn, GoesToTheStartOfTheNextWordOrPastTheEnd) {
    const ColumnCase cases[] = {
        {"foo  bar", 1, 6}, {"foo  bar", 6, 9}, {"foo  bar", 4, 6},  // from a blank
        {"foo  bar", 8, 9}, {"  x", 1, 3},      {"ab   ", 1, 6},
    };
    for (const ColumnCase& c : cases)
        EXPECT_EQ(WordRightColumn(c.line, c.from), c.to) << c.line << " from " << int{c.from};
}

// The result is the first column that stays, so to - from characters go: 1 to 6 deletes 5. From 7,
// inside the last word, it is 9, just past the line's end.
TEST(WordDeleteEnd, CoversTheRestOfTheWordAndItsBlanksOrTheBlanksAlone) {
    const ColumnCase cases[] = {
        {"foo  bar", 1, 6},  // foo and both blanks go: bar is left
        {"foo  bar", 4, 6},  // on a blank: the blanks alone
        {"foo  bar", 2, 6}, {"foo  bar", 7, 9}, {"foo", 3, 4},
    };
    for (const ColumnCase& c : cases)
        EXPECT_EQ(WordDeleteEnd(c.line, c.from), c.to) << c.line << " from " << int{c.from};
}

// Stops lie at 1 plus multiples of the tab size: 1, 5, 9 for 4. A column already on a stop moves
// to the next, 5 to 9. The last case gives 256, which no longer fits a byte, so next is an int.
TEST(NextTabStop, IsTheFirstStopAfterTheColumn) {
    const struct {
        std::uint8_t col, tab_size;
        int next;
    } cases[] = {{1, 4, 5}, {5, 4, 9},     {6, 4, 9},      {8, 4, 9},
                 {1, 1, 2}, {128, 8, 129}, {200, 255, 256}};
    for (const auto& c : cases)
        EXPECT_EQ(NextTabStop(c.col, c.tab_size), c.next)
            << int{c.col} << " by " << int{c.tab_size};
}

TEST(LineEndColumn, IsJustAfterTheLastCharacter) {
    EXPECT_EQ(LineEndColumn(""), 1);
    EXPECT_EQ(LineEndColumn("abc"), 4);
    // Length plus one would be 256 here, so the result is held at 255.
    EXPECT_EQ(LineEndColumn(std::string(255, 'x')), 255) << "the last column a byte holds";
}

// A line of blanks alone counts as having no indentation: five blanks give 0, not 5.
TEST(LeadingBlanks, CountsTheIndentationOfTextOnly) {
    const struct {
        const char* line;
        std::uint8_t blanks;
    } cases[] = {{"    a b", 4}, {"a", 0}, {"", 0}, {"     ", 0}, {"  x  ", 2}};
    for (const auto& c : cases)
        EXPECT_EQ(LeadingBlanks(c.line), c.blanks) << '"' << c.line << '"';
}

// Offsets count from 0 here, unlike the columns above, and each step works on the result of the
// one before. Erasing is cut to what the line holds: 10 characters from offset 4 of "acdef" take
// just the f, and an offset beyond the end changes nothing. Inserting at the line's length
// appends.
TEST(LineText, InsertsErasesAndTrimsWithinTheLine) {
    platform::String line = "abcdef";
    InsertChars(line, 2, "  ");
    EXPECT_EQ(line.view(), "ab  cdef");
    EraseChars(line, 1, 3);
    EXPECT_EQ(line.view(), "acdef");
    EraseChars(line, 4, 10);
    EXPECT_EQ(line.view(), "acde");
    EraseChars(line, 9, 1);
    EXPECT_EQ(line.view(), "acde");
    InsertChars(line, 4, "  ");
    TrimTrailingBlanks(line);
    EXPECT_EQ(line.view(), "acde");
    line = "   ";
    TrimTrailingBlanks(line);
    EXPECT_EQ(line.view(), "");
}

}  // namespace
}  // namespace vellmora::memo
