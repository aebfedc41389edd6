#pragma once

// Screen assertions for tests on the headless machine: a snapshot of the video buffer (the
// characters, their attributes and the cursor), compared in one assertion whose failure shows
// only the rows that differ, and the cells changed since a snapshot.
//
//     EXPECT_SCREEN(R"(
//         |╒═══ Pick ═══╕
//         |│ One        │
//         |│ Two        │
//         |╘════════════╛
//         attr a=1E h=3F
//         |a
//         |ahhhhhhhhhhhha
//         |a
//         cursor 3,2 hidden
//     )");
//     EXPECT_REGION((platform::Rect{3, 2, 16, 5}), R"(...)");  // the same, for a rectangle
//
//     const Snapshot before = TakeSnapshot();
//     ... press Down ...
//     EXPECT_EQ(WhereChanged(before), "3:2-13 4:2-13 25:1-80");
//     EXPECT_EQ(ChangedCells(before), 104u);
//
// The literal form, used for screen.txt of the golden cases too, is a list of lines; leading
// blanks and empty lines are skipped, so a literal may be indented:
//
//   |text     one row of the area, from its left column: CP437 glyphs in UTF-8 (tests/support/
//             glyphs.h; 00h is ␀). A short row goes on in blanks; rows not given are blank.
//   attr a=1F b=3F
//             starts the attribute rows and gives each letter its attribute in hex. Letters
//             are a-z, A-Z and 0-9.
//   |aabbb    one row of attributes, a letter per cell. A short row goes on in its last letter;
//             rows not given repeat the last one given.
//   cursor 12,7 normal
//             the cursor's absolute column and row and its shape: normal, fat, block or hidden
//             (a hidden cursor is not visible).
//
// Text fills with blanks, attributes with the last letter. Without an attr line the attributes are
// not compared, without a cursor line the cursor is not: the literal says what it checks.
// Snapshots hold the video buffer as the program wrote it (ReadCell); the mouse pointer is not in
// them.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/screen.h"

namespace vellmora::testing {

struct CursorState {
    std::uint8_t col = 1;  // absolute
    std::uint8_t row = 1;
    platform::CursorShape shape = platform::CursorShape::Normal;
    bool visible() const { return shape != platform::CursorShape::Hidden; }
    friend bool operator==(const CursorState&, const CursorState&) = default;
};

struct Snapshot {
    platform::Rect area;                  // absolute
    std::vector<platform::Cell> cells{};  // area.cells() of them, row by row
    bool has_attrs = true;                // false: a literal without attr line
    std::optional<CursorState> cursor{};  // empty: a literal without cursor line
    // A literal's letters and their attributes, in its order; failure messages reuse them.
    std::vector<std::pair<char, platform::TextAttr>> legend{};
};

// The whole screen (or the rectangle) and the cursor as they are now.
Snapshot TakeSnapshot();
Snapshot TakeSnapshot(platform::Rect area);

// A literal of the form above for the whole screen (or the rectangle); a malformed literal throws
// std::invalid_argument naming the line.
Snapshot ParseSnapshot(std::string_view literal);
Snapshot ParseSnapshot(std::string_view literal, platform::Rect area);

// The literal form with every part: every text row without its trailing blanks, the attr line
// (letters in order of first appearance) and the attribute rows without the repeats at their ends
// and at the end of the area, and the cursor line.
std::string FormatSnapshot(const Snapshot& snapshot);

// Equal when the areas are, every cell's character is, and the attributes and the cursor are where
// expected gives them. The failure names each differing row with its columns and shows that row
// of both screens, text and attributes, with a ^ under every differing column, then the cursors.
::testing::AssertionResult SameScreen(const Snapshot& expected, const Snapshot& actual);

// The screen now against a literal or a snapshot (whose area it takes).
::testing::AssertionResult ScreenIs(std::string_view literal);
::testing::AssertionResult ScreenIs(const Snapshot& expected);
::testing::AssertionResult RegionIs(platform::Rect area, std::string_view literal);

// The cells of before's area whose character or attribute differ now; and where they are, as
// row:col or row:first-last runs in screen order, blank-separated ("3:2-13 25:1-80"), empty
// when nothing changed.
std::size_t ChangedCells(const Snapshot& before);
std::string WhereChanged(const Snapshot& before);

namespace detail {
template <typename Expected>
::testing::AssertionResult ScreenFormat(const char*, const Expected& expected) {
    return ScreenIs(expected);
}
inline ::testing::AssertionResult RegionFormat(const char*, const char*, platform::Rect area,
                                               std::string_view literal) {
    return RegionIs(area, literal);
}
}  // namespace detail

}  // namespace vellmora::testing

// The assertions as macros whose failure shows only the diff, not the literal again.
#define EXPECT_SCREEN(expected) \
    EXPECT_PRED_FORMAT1(::vellmora::testing::detail::ScreenFormat, expected)
#define ASSERT_SCREEN(expected) \
    ASSERT_PRED_FORMAT1(::vellmora::testing::detail::ScreenFormat, expected)
#define EXPECT_REGION(area, literal) \
    EXPECT_PRED_FORMAT2(::vellmora::testing::detail::RegionFormat, area, literal)
#define ASSERT_REGION(area, literal) \
    ASSERT_PRED_FORMAT2(::vellmora::testing::detail::RegionFormat, area, literal)
