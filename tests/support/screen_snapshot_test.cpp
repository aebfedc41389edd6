// Screen snapshots: the literal form both ways, what a failure shows, and the changed cells.

#include "tests/support/screen_snapshot.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/headless/headless.h"
#include "platform/screen.h"

namespace vellmora::testing {
namespace {

using platform::CursorShape;

// A 12 x 4 screen in 07h: a framed word in 1Eh with one cell in 3Fh, a NUL and an FFh byte, and a
// hidden cursor at (3, 2).
class Snapshots : public ::testing::Test {
  protected:
    // The machine is built before the body runs, so the writes below land on its screen. Argument
    // order differs between the calls: FastWrite takes row then column, WriteCell and GotoXYAbs
    // column then row. WriteCell(4, 2, ...) therefore hits column 4 of row 2, the n of One.
    Snapshots() : machine({.cols = 12, .rows = 4}) {
        platform::FastWrite("\xD5\xCD\xCD\xCD\xCD\xB8", 1, 2, 0x1E);
        platform::FastWrite("\xB3One \xB3", 2, 2, 0x1E);
        platform::FastWrite("\xD4\xCD\xCD\xCD\xCD\xBE", 3, 2, 0x1E);
        platform::WriteCell(4, 2, {'n', 0x3F});
        platform::WriteCell(1, 4, {0x00, 0x07});
        // FFh is no blank, so it keeps the bottom text row at its full 12 cells when trailing
        // blanks are cut; its 70h does the same for the attribute row.
        platform::WriteCell(12, 4, {0xFF, 0x70});
        platform::GotoXYAbs(3, 2);
        platform::SetCursorShape(CursorShape::Hidden);
    }
    platform::headless::Machine machine;
};

// The fixture's screen as FormatSnapshot writes it; FFh is the no-break space after the blanks.
const std::string kLiteral = R"(| ╒════╕
| │One │
| ╘════╛
|␀          )"
                             "\u00A0"
                             R"(
attr a=07 b=1E c=3F d=70
|abbbbbba
|abbcbbba
|abbbbbba
|aaaaaaaaaaad
cursor 3,2 hidden
)";

// Letters follow the first appearance of each attribute in screen order: 07h in the top left cell
// becomes a, 1Eh beside it b, the 3Fh cell on row 2 c and the 70h corner d.
TEST_F(Snapshots, FormatWritesTheCompactLiteralAndParseReadsItBack) {
    const Snapshot now = TakeSnapshot();
    EXPECT_FALSE(now.cursor->visible());
    EXPECT_EQ(FormatSnapshot(now), kLiteral);
    EXPECT_TRUE(SameScreen(ParseSnapshot(kLiteral), now));
    EXPECT_TRUE(ScreenIs(kLiteral));
}

// Character and attribute both change in column 5, yet that counts as one cell. The legend stops
// at c because d=70 occurs only on row 4, which does not differ.
TEST_F(Snapshots, OneCellDifferenceNamesRowAndColumnAndShowsBothRows) {
    const Snapshot before = TakeSnapshot();
    platform::WriteCell(5, 2, {'E', 0x3F});
    const ::testing::AssertionResult result = SameScreen(before, TakeSnapshot());
    ASSERT_FALSE(result);
    EXPECT_EQ(std::string(result.message()),
              "the screen differs in 1 cell:\n"
              "row 2, col 5:\n"
              "  text expected | │One │\n"
              "       actual   | │OnE │\n"
              "  attr expected |abbcbbb\n"
              "       actual   |abbccbb\n"
              "                     ^\n"
              "  col 5: expected e (65h) in 1E, actual E (45h) in 3F\n"
              "attributes: a=07 b=1E c=3F\n");
}

TEST_F(Snapshots, ShortRowsGoOnInBlanksAndLastLetters) {
    // 48 is 12 x 4, the whole screen. The lone w must then spread over row 1, and the second
    // attribute row must stand for rows 2 to 4, whose last column the loop sets to 4Fh.
    platform::FastFill(48, ' ', 1, 1, 0x1F);
    platform::FastWrite("Hi", 2, 3, 0x1F);
    for (std::uint8_t row = 2; row <= 4; ++row)
        platform::WriteCell(12, row, {' ', 0x4F});
    EXPECT_SCREEN(R"(
        |
        |  Hi
        attr w=1F r=4F
        |w
        |wwwwwwwwwwwr
    )");
    // With no attr line only the text counts, so the one mismatch is o against i in column 4. The
    // macro passes only if the inner assertion fails with this text in its message.
    EXPECT_NONFATAL_FAILURE(EXPECT_SCREEN("|\n|  Ho\n"), "row 2, col 4:");
}

TEST_F(Snapshots, WhatALiteralLeavesOutIsNotCompared) {
    // Cutting at attr also drops the cursor line, which comes after the attribute rows.
    const std::string text_only =
        std::string(kLiteral).substr(0, std::string(kLiteral).find("attr"));
    // The corner keeps its character D5h, so only its attribute differs from the fixture.
    platform::WriteCell(2, 1, {0xD5, 0x4F});
    platform::SetCursorShape(CursorShape::Block);
    EXPECT_TRUE(ScreenIs(text_only));

    const auto cursor = ScreenIs(text_only + "cursor 3,2 hidden\n");
    ASSERT_FALSE(cursor);
    EXPECT_EQ(std::string(cursor.message()), "cursor: expected 3,2 hidden, actual 3,2 block\n");
}

TEST_F(Snapshots, RegionLiteralsUseAbsoluteColumnsInFailures) {
    constexpr platform::Rect frame{2, 1, 7, 3};
    EXPECT_REGION(frame, R"(
        |╒════╕
        |│One │
        |╘════╛
    )");
    // The region starts at screen column 2, so the three wrong letters are columns 3-5; counted
    // inside the region they would be 2-4. The 48 characters compared are the count line and the
    // first row heading.
    const auto result = RegionIs(frame, R"(
        |╒════╕
        |│Two │
        |╘════╛
    )");
    ASSERT_FALSE(result);
    EXPECT_EQ(std::string(result.message()).substr(0, 48),
              "the screen differs in 3 cells:\nrow 2, cols 3-5:\n");
}

TEST_F(Snapshots, MalformedLiteralsNameTheLine) {
    // The area is the fixture's whole screen, which is where the limits of 12 cells and 4 rows in
    // the messages come from. The attr line without rows is found missing them only at the end of
    // the literal, and its expected text gives no line number.
    const struct {
        const char* literal;
        const char* message;
    } cases[] = {
        {"|abc\nhello", "line 2: expected |row"},
        {"|1234567890123", "line 1: the row has 13 cells, the area is 12 wide"},
        {"|\t", "line 1: \"\t\" is no code page 437 glyph"},
        {"|\n|\n|\n|\n|", "line 5: more rows than the area's 4"},
        {"attr a=1F\n|ab", "line 2: letter b is not in the attr line"},
        {"attr a=1F a=2F\n|a", "line 1: letter a is given twice"},
        {"attr a=1G\n|a", "line 1: \"a=1G\" is not a letter=attribute"},
        {"attr a=1F\n", "the attr line has no rows below it"},
        {"cursor 3 2 normal", "line 1: expected a cursor like"},
        {"cursor 3,2 thin", "line 1: expected a cursor like"},
        {"cursor 3,2 fat\n|x", "line 2: expected |row"},
    };
    for (const auto& c : cases) {
        try {
            ParseSnapshot(c.literal);
            ADD_FAILURE() << "accepted: " << c.literal;
        } catch (const std::invalid_argument& e) {
            // A substring is enough, so a message may say more than the table does, such as an
            // example after "expected a cursor like".
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.literal << "\n -> " << e.what();
        }
    }
}

TEST_F(Snapshots, ChangedCellsCountsAndListsCharacterOrAttributeChanges) {
    const Snapshot before = TakeSnapshot();
    EXPECT_EQ(ChangedCells(before), 0u);
    EXPECT_EQ(WhereChanged(before), "");

    platform::FastWrite("Two", 2, 3, 0x3F);
    // Changes are judged by what the cells hold now, not by what was written in between. Of Two's
    // three cells only column 4 still differs, 1Eh instead of 3Fh, and the three dashes make the
    // total 4.
    platform::FastWrite("\xB3One \xB3", 2, 2, 0x1E);  // as it was, but for 'n' in 1Eh
    platform::FastFill(3, '-', 4, 10, 0x07);
    platform::GotoXYAbs(1, 1);  // the cursor is no cell
    EXPECT_EQ(ChangedCells(before), 4u);
    EXPECT_EQ(WhereChanged(before), "2:4 4:10-12");
}

}  // namespace
}  // namespace vellmora::testing
