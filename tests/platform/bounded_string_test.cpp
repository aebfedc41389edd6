/*
 * Checks that strings of fixed capacity keep the front part of whatever is too long, whether it
 * comes by construction, appending, conversion or resizing, and that String ends at 255
 * characters.
 */
#include "platform/bounded_string.h"

#include <gtest/gtest.h>

#include <string>

namespace vellmora::platform {
namespace {

TEST(BoundedString, KeepsOnlyWhatItHolds) {
    const BoundedString<8> base = "CONFIGURATION";
    EXPECT_EQ(base, "CONFIGUR");
    BoundedString<8> s = "AB";
    s += "CDEFGHIJ";
    EXPECT_EQ(s, "ABCDEFGH");
    s += 'Z';
    EXPECT_EQ(s, "ABCDEFGH");
    const BoundedString<4> narrower = s;
    EXPECT_EQ(narrower, "ABCD");
    const BoundedString<40> wider = narrower;
    EXPECT_EQ(wider, "ABCD");
}

TEST(BoundedString, ResizeCutsOrPads) {
    BoundedString<5> s = "abc";
    s.resize(5, '.');
    EXPECT_EQ(s, "abc..");
    s.resize(2);
    EXPECT_EQ(s, "ab");
    // 9 is more than the capacity of 5, so the string grows to 5 only, filled with blanks by
    // default.
    s.resize(9);
    EXPECT_EQ(s, "ab   ");
}

TEST(BoundedString, ConcatenationEndsAt255) {
    const String a(std::string(200, 'a'));
    const String joined = a + std::string(100, 'b');
    EXPECT_EQ(joined.size(), 255u);
    // 255 - 200 leaves room for 55 b's; index 195 starts at the last five a's.
    EXPECT_EQ(joined.view().substr(195), std::string(5, 'a') + std::string(55, 'b'));
    const std::string binary("x\0\x1A", 3);
    EXPECT_EQ(String(binary).size(), 3u) << "NUL and 1Ah are characters like any other";
}

}  // namespace
}  // namespace vellmora::platform
