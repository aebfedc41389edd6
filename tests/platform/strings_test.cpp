/*
 * Checks upper-casing, comparing, searching, padding and trimming on strings of code page 437
 * bytes. Many cases use bytes from 80h up, which are negative where char is signed and would then
 * sort or trim wrongly.
 */
#include "platform/strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace vellmora::platform {
namespace {

TEST(UpCase, LettersOfCodePage437) {
    struct Case {
        std::uint8_t lower, upper;
    } cases[] = {
        {'a', 'A'},   {'z', 'Z'},   {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E},
        {0x86, 0x8F}, {0x87, 0x80}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5},
    };
    for (const Case& c : cases) {
        // The cast to an unsigned byte is needed because c.upper is never negative, while a char
        // of 80h or more can be.
        EXPECT_EQ(std::uint8_t(UpCase(char(c.lower))), c.upper) << std::hex << int(c.lower);
    }
    // The table tries only a and z of the plain letters; the count of 26 plus its 8 accented pairs
    // rules out changes elsewhere.
    int changed = 0;
    for (int ch = 0; ch < 256; ++ch)
        changed += UpCase(char(ch)) != char(ch);
    EXPECT_EQ(changed, 26 + 8) << "no other byte changes";
    // The literal is split because a hex escape swallows following hex digits: "\x87a" would be
    // one character. The '{' comes just after 'z' and must stay.
    EXPECT_EQ(StUpcase("m\x84rz \x87"
                       "a 1{"),
              "M\x8ERZ \x80"
              "A 1{");
}

TEST(CompareUpcase, IgnoresCaseAndOrdersByUnsignedBytes) {
    EXPECT_EQ(CompareUpcase("Alpha", "ALPHA"), 0);
    EXPECT_EQ(CompareUpcase("\x84pfel",
                            "\x8E"
                            "PFEL"),
              0);
    EXPECT_LT(CompareUpcase("alp", "ALPHA"), 0);
    EXPECT_GT(CompareUpcase("beta", "ALPHA"), 0);
    // E1h must rank above Z; as a signed char it would be negative and come first.
    EXPECT_GT(CompareUpcase("\xE1", "z"), 0);
    EXPECT_LT(CompareUpcase("", "a"), 0);
}

TEST(Search, FindsOnlyWhollyInsideTheBuffer) {
    const char text[] = "one\r\ntwo\r\ntwo";
    const auto* buffer = reinterpret_cast<const std::uint8_t*>(text);
    const std::size_t size = std::strlen(text);
    EXPECT_EQ(Search(buffer, size, "\r\n"), 3);
    EXPECT_EQ(Search(buffer, size, "two"), 5);
    // The result counts from the pointer passed: the second "two" is at 10 in the text, so 4 from
    // here.
    EXPECT_EQ(Search(buffer + 6, size - 6, "two"), 4);
    // The match would need bytes 5-12, and the last one is outside the shortened size.
    EXPECT_EQ(Search(buffer, size - 1, "two\r\ntwo"), -1);
    EXPECT_EQ(Search(buffer, size, "TWO"), -1);
    EXPECT_EQ(Search(buffer, size, ""), -1);
    EXPECT_EQ(Search(buffer, 0, "o"), -1);
    const std::uint8_t binary[] = {0x00, 0x1A, 0x00, 0x1A};
    // The explicit length keeps the zero byte, which would otherwise end the string at once.
    EXPECT_EQ(Search(binary, 4, std::string_view("\x00\x1A", 2)), 0);
    EXPECT_EQ(Search(binary, 4, std::string_view("\x1A\x00", 2)), 1);
}

TEST(Strings, RepeatPadTrimAndNumbers) {
    EXPECT_EQ(CharStr('\xCD', 3), "\xCD\xCD\xCD");
    EXPECT_EQ(CharStr('x', 0), "");
    EXPECT_EQ(CharStr('x', 300).size(), 255u);
    EXPECT_EQ(Pad("ab", 5), "ab   ");
    EXPECT_EQ(Pad("abcdef", 3), "abcdef");
    EXPECT_EQ(Pad("", 300).size(), 255u);
    EXPECT_EQ(TrimLead("  \tab  "), "\tab  ");
    EXPECT_EQ(TrimLead("   "), "");
    // Bytes up to 20h are dropped, so 21h is the first kept.
    EXPECT_EQ(TrimLeadControls(std::string_view(" \t\x00\x1A\x20\x21 b", 8)), "! b");
    EXPECT_EQ(TrimLeadControls("\x7F\xFF x"), "\x7F\xFF x");
    EXPECT_EQ(TrimLeadControls("\r\n "), "");
    EXPECT_EQ(NumToStr(0), "0");
    EXPECT_EQ(NumToStr(42), "42");
    EXPECT_EQ(NumToStr(-7), "-7");
    // This value has no positive counterpart in 32 bits, so negating it first would overflow.
    EXPECT_EQ(NumToStr(std::numeric_limits<std::int32_t>::min()), "-2147483648");
}

}  // namespace
}  // namespace vellmora::platform
