// The letter search in its modes, on item texts as a hook gives them.

#include "pick/search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellmora::pick {
namespace {

// ItemText takes nothing but an item number, so the current case's texts have to sit where it can
// reach them. Type replaces the whole list before it computes the layout.
std::vector<std::string> items;

// Item numbers start at 1. A wrong number, 0 included (0 - 1 becomes a huge index), makes at()
// throw instead of reading outside the list.
platform::String ItemText(std::uint16_t item) {
    return platform::String(items.at(item - 1));
}

struct Typed {
    char ch;
    std::uint16_t choice;  // highlighted after it
    std::string text;      // the search text after it
    bool found;
    bool retried_alone = false;
};

struct SearchCase {
    const char* what;
    std::uint8_t mode;
    std::vector<std::string> items;
    std::vector<Typed> typed;
};

// Each typed character runs as the command loop runs it: the search text is emptied before the
// next one unless the previous one found an item (and always in mode 3).
void Type(const SearchCase& c, std::uint8_t start = 1) {
    items = c.items;
    const PickLayout layout = ComputeLayout(static_cast<std::uint16_t>(items.size()), 20,
                                            static_cast<std::uint16_t>(items.size()), true, {});
    // The rule applied to an empty view gives the starting highlight, item 1: the mode 0 case
    // expects Choice 1 though no search has moved it.
    PickView view = ApplyViewRule(layout, {});
    SearchText text;
    bool found = false;
    for (const Typed& t : c.typed) {
        // A miss leaves its text standing until the next key, which is why a failed row still
        // expects "ACX" or "X".
        if (!found || c.mode == 3) text.clear();
        const SearchOutcome outcome = LetterSearch(
            static_cast<std::uint8_t>(t.ch), {.PickSearchMode = c.mode, .PickSearchStart = start},
            ItemText, static_cast<std::uint16_t>(items.size()), text, view);
        view = ApplyViewRule(layout, view);
        found = outcome.found;
        EXPECT_EQ(view.Choice, t.choice) << c.what << ", typing " << t.ch;
        EXPECT_EQ(text.view(), t.text) << c.what << ", typing " << t.ch;
        EXPECT_EQ(outcome.found, t.found) << c.what << ", typing " << t.ch;
        EXPECT_EQ(outcome.retried_alone, t.retried_alone) << c.what << ", typing " << t.ch;
    }
}

// The row with 80 characters: 79 blanks put the T at the 80th character, where it is still found,
// while 80 blanks put it at the 81st. The third 't' therefore passes item 4 and wraps to item 2.
TEST(LetterSearch, Modes) {
    // The two mode 2 rows, traced: after "A" on item 1, 'x' makes "AX", which no item starts with,
    // so "X" alone is tried from item 2 and finds " XA ". In the other row "ABA" fails and "A"
    // alone would fit only the highlighted item 1, which is not tested, so nothing is found.
    const SearchCase cases[] = {
        {"mode 0 does nothing", 0, {" Alpha ", " Beta "}, {{'b', 1, "", false}}},
        {"mode 3: each letter from the next item, wrapping",
         3,
         {" Alpha ", " Beta ", " Apple "},
         {{'a', 3, "A", true}, {'a', 1, "A", true}, {'b', 2, "B", true}, {'x', 2, "X", false}}},
        {"mode 3: either case, the item itself only after all others",
         3,
         {" beta ", " ALPHA ", " Blue "},
         {{'B', 3, "B", true}, {'b', 1, "B", true}, {'b', 3, "B", true}}},
        {"mode 3 with one item never tests it", 3, {" Alpha "}, {{'a', 1, "A", false}}},
        {"mode 1 builds the text while it matches",
         1,
         {" AB ", " AC "},
         {{'a', 1, "A", true}, {'c', 2, "AC", true}, {'x', 2, "ACX", false}, {'a', 2, "A", true}}},
        {"mode 2 tries the last character alone from the next item",
         2,
         {" AB ", " XA ", " XB "},
         {{'a', 1, "A", true}, {'x', 2, "X", true, true}, {'b', 3, "XB", true}}},
        {"mode 2 never tests the highlighted item alone",
         2,
         {" AB ", " BA "},
         {{'a', 1, "A", true}, {'b', 1, "AB", true}, {'a', 1, "A", false, true}}},
        {"mode 4 finds like mode 1", 4, {" Alpha ", " Beta "}, {{'b', 2, "B", true}}},
        {"leading blanks and control codes are skipped, and 80 characters tested",
         3,
         {" Zero ", "\t\x01  tab", std::string(79, ' ') + "Ta", std::string(80, ' ') + "T"},
         {{'t', 2, "T", true}, {'t', 3, "T", true}, {'t', 2, "T", true}}},
        {"codes outside 20h to 7Fh are not searched",
         3,
         {" a ", " \x84 "},
         {{'\x84', 1, "", false}, {'\x1B', 1, "", false}}},
    };
    for (const SearchCase& c : cases)
        Type(c);
}

TEST(LetterSearch, SixteenCharactersAtMost) {
    const std::string long_title = " ABCDEFGHIJKLMNOPQR ";
    // The title has 18 letters and its 17th is Q, so a 'z' that did get added would make the last
    // search miss.
    SearchCase c{"mode 1, the 17th character", 1, {" Other ", long_title}, {}};
    std::string built;
    for (const char ch : std::string("abcdefghijklmnop")) {
        built += static_cast<char>(ch - 0x20);
        c.typed.push_back({ch, 2, built, true});
    }
    // Not added: the search runs again with the 16 characters, and still finds item 2.
    c.typed.push_back({'z', 2, "ABCDEFGHIJKLMNOP", true});
    Type(c);
}

TEST(LetterSearch, FromPickSearchStart) {
    // In "1. Clean" position 4 is the C, after the digit, the point and the blank. The point
    // itself is at position 2, before the start, so typing it finds nothing.
    Type({"the letters from position 4 of the trimmed text",
          3,
          {" 1. Clean ", " 2. Games ", " 3. Games XMS "},
          {{'g', 2, "G", true}, {'g', 3, "G", true}, {'c', 1, "C", true}, {'.', 1, ".", false}}},
         4);
}

TEST(SearchMatches, ComparesWithTheStringServicesUpperCase) {
    // 84h must compare equal to 8Eh, which upper casing of a to z alone would not give.
    // LetterSearch does not search for such codes, so only a direct call can show this.
    EXPECT_TRUE(SearchMatches(" \x84pfel ", "\x8E", 1));
    EXPECT_TRUE(SearchMatches("  ab", "AB", 1));
    EXPECT_FALSE(SearchMatches("  a", "AB", 1)) << "a text that ends first does not match";
    // The text must stand at the start position itself; a B further on does not count.
    EXPECT_FALSE(SearchMatches("ab", "B", 0 + 1));
    EXPECT_TRUE(SearchMatches("ab", "A", 0)) << "position 0 counts as 1";
    EXPECT_FALSE(SearchMatches("ab", "A", 9));
}

}  // namespace
}  // namespace vellmora::pick
