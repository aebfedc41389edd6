#include <algorithm>
#include <cstdint>

#include "keycmd/entries.h"
#include "keycmd/keycmd.h"
#include "keycmd/tables.h"

namespace vellmora::keycmd {
namespace {

// The first entry of n key bytes whose command is 0 (disabled, or bound to no command), else the
// terminator's index.
std::uint16_t FreeSlot(std::span<const std::uint8_t> table, std::uint8_t n) {
    std::size_t at = 0;
    for (; EntryAt(table, at); at = NextEntry(table, at)) {
        if (table[at] == n + 1 && table[at + n + 1] == kNoCommand) break;
    }
    return static_cast<std::uint16_t>(at);
}

// Whether n key bytes of FFh would agree, over the shorter length, with an entry: a disabled one of
// the same size, or one whose keys begin with the character FFh. (The entry being disabled agrees
// only when its keys are FFh already, and then nothing changes.)
bool DisabledKeysClash(std::span<const std::uint8_t> table, std::uint8_t n) {
    constexpr std::uint8_t kDisabled[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    CommandCode command;
    std::uint16_t entry;
    return MatchKeySequence(table, kDisabled, n, command, entry) != MatchResult::NoMatch;
}

}  // namespace

bool AddKeyCommand(std::span<std::uint8_t> table, std::uint16_t max_index, CommandCode command,
                   std::uint8_t key_count, KeyWord key1, KeyWord key2) {
    if (key_count != 1 && key_count != 2) return false;
    std::uint8_t keys[4];
    std::uint8_t n = PutKeyBytes(key1, keys);
    if (key_count == 2) n = static_cast<std::uint8_t>(n + PutKeyBytes(key2, keys + n));

    CommandCode bound;
    std::uint16_t entry;
    switch (MatchKeySequence(table, keys, n, bound, entry)) {
        case MatchResult::Matched:
            // Disabled keys become FFh bytes, which free them for other entries. Where those bytes
            // would clash with another entry, the table would no longer be prefix-free and that
            // entry could become unreachable: the entry then keeps its keys, bound to no command,
            // which disables it as well and leaves its slot free for reuse all the same.
            if (command == kNoCommand && !DisabledKeysClash(table, n))
                std::fill_n(&table[entry + 1], n, std::uint8_t{0xFF});
            table[entry + n + 1] = command;
            return true;
        case MatchResult::MoreKeys:
            return false;
        case MatchResult::NoMatch:
            break;
    }

    // The terminator of an entry added at the end may lie at max_index at the latest; a reused
    // slot is followed by the next entry, and the bytes after the old terminator are all 00h.
    const std::uint16_t slot = FreeSlot(table, n);
    if (slot + n + 2 > max_index) return false;
    table[slot] = static_cast<std::uint8_t>(n + 1);
    std::copy_n(keys, n, &table[slot + 1]);
    table[slot + n + 1] = command;
    return true;
}

bool AddMemoCommand(CommandCode command, std::uint8_t key_count, KeyWord key1, KeyWord key2) {
    return AddKeyCommand(MemoKeyTable, kMemoKeyTableSize - 1, command, key_count, key1, key2);
}

}  // namespace vellmora::keycmd
