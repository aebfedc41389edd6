// The default tables byte for byte, in memory and where a patching tool finds them in the
// executable: behind their length-prefixed identifying text.

#include "keycmd/tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/keycmd/default_tables.h"

namespace vellmora::keycmd {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes up to the last one that is not 00h.
std::size_t EntryBytes(const Bytes& table) {
    const auto last = std::find_if(table.rbegin(), table.rend(), [](auto b) { return b != 0; });
    return static_cast<std::size_t>(table.rend() - last);
}

TEST(DefaultTables, HoldTheListedEntriesThenZeros) {
    const Bytes memo = testing::DefaultMemoTable();
    const Bytes pick = testing::DefaultPickTable();
    ASSERT_EQ(EntryBytes(memo), 191u);  // the lists' own totals
    ASSERT_EQ(EntryBytes(pick), 86u);

    EXPECT_EQ(Bytes(std::begin(MemoKeyTable), std::end(MemoKeyTable)), memo);
    EXPECT_EQ(Bytes(std::begin(PickKeyTable), std::end(PickKeyTable)), pick);
}

Bytes ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The identifying text is put together here, so that this program's own constants do not hold
// the length-prefixed form a second time.
Bytes Marker(const std::string& text) {
    Bytes marker{static_cast<std::uint8_t>(text.size())};
    marker.insert(marker.end(), text.begin(), text.end());
    return marker;
}

struct StoredTable {
    const char* text;
    Bytes defaults;
};

TEST(DefaultTables, LieInTheExecutableBehindTheirIdentifyingText) {
    const Bytes program = ReadFile(VELLMORA_PROGRAM_FILE);
    ASSERT_FALSE(program.empty()) << VELLMORA_PROGRAM_FILE;

    const StoredTable tables[] = {{"memo key array", testing::DefaultMemoTable()},
                                  {"pick key array", testing::DefaultPickTable()}};
    for (const StoredTable& table : tables) {
        const Bytes marker = Marker(table.text);
        const auto at = std::search(program.begin(), program.end(), marker.begin(), marker.end());
        ASSERT_NE(at, program.end()) << table.text;
        // A tool patches the first place it finds; there must be only one.
        EXPECT_EQ(std::search(at + 1, program.end(), marker.begin(), marker.end()), program.end())
            << table.text;
        const auto behind = at + static_cast<std::ptrdiff_t>(marker.size());
        ASSERT_GE(program.end() - behind, static_cast<std::ptrdiff_t>(table.defaults.size()));
        EXPECT_EQ(Bytes(behind, behind + static_cast<std::ptrdiff_t>(table.defaults.size())),
                  table.defaults)
            << table.text;
    }
}

}  // namespace
}  // namespace vellmora::keycmd
