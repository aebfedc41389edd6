// Where a line divides at the right margin, on lines alone: no screen, no buffer.

#include "memo/word_division.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace vellmora::memo {
namespace {

TEST(DivideAtMargin, MovesTheWordThatCrossesTheMarginOrCutsAFirstWord) {
    const struct {
        const char* line;
        std::uint8_t margin;
        const char* first;
        const char* rest;
    } cases[] = {
        {"hello world", 10, "hello", "world"},
        {"hello", 10, "hello", ""},                 // shorter than the margin
        {"helloworld", 10, "helloworld", ""},       // as long as the margin
        {"abcde fgh", 5, "abcde", "fgh"},           // a word ends at the margin
        {"abcd efghij", 5, "abcd", "efghij"},       // a blank at the margin
        {"abc def ghi", 9, "abc def", "ghi"},       // a word begins at the margin
        {"aaa    bbbbbbbb", 8, "aaa", "bbbbbbbb"},  // every blank at the division goes
        {"  aaaa bbbb cccc", 12, "  aaaa bbbb", "cccc"},
        {"ab cdefghijklmn", 5, "ab", "cdefghijklmn"},    // a long word moves down whole
        {"abcdefghijklmno", 10, "abcdefghij", "klmno"},  // a first word is cut at the margin
        {"ab", 1, "a", "b"},
        {"  abcdefghijkl", 10, "", "abcdefghijkl"},  // after blanks alone it moves down whole
        {"          x", 5, "", "x"},
        {"hello worl ", 10, "hello worl", ""},  // only blanks past the margin
    };
    for (const auto& c : cases) {
        const WordDivision division = DivideAtMargin(c.line, c.margin);
        EXPECT_EQ(division.first, c.first) << '"' << c.line << "\" at " << int{c.margin};
        EXPECT_EQ(division.rest, c.rest) << '"' << c.line << "\" at " << int{c.margin};
    }
}

// On any line, the parts and the blanks between them make the line again; a line past the margin
// leaves a first part within it and a shorter rest, with no blank at either side of the division.
TEST(DivideAtMargin, LosesNothingButTheBlanksAtTheDivision) {
    std::mt19937 random(12);
    for (int round = 0; round < 20000; ++round) {
        std::string line(std::uniform_int_distribution(0, 40)(random), ' ');
        for (char& c : line)
            c = "ab  "[std::uniform_int_distribution(0, 3)(random)];
        const auto margin = static_cast<std::uint8_t>(std::uniform_int_distribution(1, 30)(random));
        const WordDivision division = DivideAtMargin(line, margin);
        const std::string_view whole = line;
        const std::string_view first = division.first, rest = division.rest;
        SCOPED_TRACE('"' + line + "\" at " + std::to_string(margin));
        ASSERT_TRUE(whole.starts_with(first));
        ASSERT_TRUE(whole.ends_with(rest));
        ASSERT_LE(first.size() + rest.size(), whole.size());
        const std::string_view between =
            whole.substr(first.size(), whole.size() - first.size() - rest.size());
        EXPECT_EQ(between.find_first_not_of(' '), std::string_view::npos);
        if (whole.size() <= margin) {
            EXPECT_EQ(first, whole);
            continue;
        }
        EXPECT_LE(first.size(), margin);
        EXPECT_LT(rest.size(), whole.size());
        EXPECT_FALSE(first.ends_with(' '));
        EXPECT_FALSE(rest.starts_with(' '));
    }
}

}  // namespace
}  // namespace vellmora::memo
