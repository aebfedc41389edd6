#include <algorithm>
#include <bitset>
#include <cstdint>
#include <vector>

#include "keycmd/entries.h"
#include "keycmd/keycmd.h"

namespace vellmora::keycmd {
namespace {

// The key as a sequence holds it: every character key after the first is folded.
KeyWord AsSequenceKey(KeyWord key, bool first) {
    if (first || !IsCharacterKey(key)) return key;
    return static_cast<KeyWord>((key & 0xFF00) | FoldSequenceKey(static_cast<std::uint8_t>(key)));
}

bool IsOrdinaryCharacter(std::uint8_t c) {
    return c >= 0x20 && c != 0x7F;
}

// Whether an entry of the table starts with the key byte first: most keys typed are text, which
// no entry starts with, and are then answered without a walk through the table. The answer comes
// from the table seen last, kept as a copy that is compared with the table at each call, so a
// table patched in place is seen at once.
bool MayStartAnEntry(KeyCommandTable table, std::uint8_t first) {
    static std::vector<std::uint8_t> seen;
    static std::bitset<256> starts;
    if (!std::equal(table.begin(), table.end(), seen.begin(), seen.end())) {
        seen.assign(table.begin(), table.end());
        starts.reset();
        for (std::size_t at = 0; EntryAt(table, at); at = NextEntry(table, at)) {
            // An entry without keys begins every sequence.
            if (table[at] > 1)
                starts.set(table[at + 1]);
            else
                starts.set();
        }
    }
    return starts.test(first);
}

// Entries hold at most a few key bytes: compared in place, they cost less than a call to memcmp,
// which std::equal becomes, for each entry of the walk.
bool SamePrefix(const std::uint8_t* a, const std::uint8_t* b, std::uint16_t n) {
    for (std::uint16_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

}  // namespace

std::uint8_t FoldSequenceKey(std::uint8_t c) {
    if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 0x20);
    if (c >= 0x41 && c <= 0x5F) c = static_cast<std::uint8_t>(c - 0x40);
    return c;
}

MatchResult MatchKeySequence(KeyCommandTable table, const std::uint8_t* keys, std::uint16_t count,
                             CommandCode& command, std::uint16_t& entry_start) {
    command = kNoCommand;
    for (std::size_t at = 0; EntryAt(table, at); at = NextEntry(table, at)) {
        entry_start = static_cast<std::uint16_t>(at);
        const std::uint16_t key_bytes = static_cast<std::uint16_t>(table[at] - 1);
        const std::uint8_t* entry_keys = &table[at + 1];
        if (!SamePrefix(keys, entry_keys, std::min(key_bytes, count))) continue;
        if (key_bytes != count) return MatchResult::MoreKeys;
        command = table[at + table[at]];
        return MatchResult::Matched;
    }
    return MatchResult::NoMatch;
}

CommandCode GetKeyCommand(KeyCommandTable table, KeyReader reader, KeyWord& key) {
    // Entries of at most four key bytes keep a partial sequence at three bytes or fewer, so five
    // bytes are the most a sequence holds after its last key.
    std::uint8_t sequence[6];
    std::uint16_t count = 0;
    for (;;) {
        key = reader();
        count = static_cast<std::uint16_t>(
            count + PutKeyBytes(AsSequenceKey(key, count == 0), sequence + count));
        CommandCode command;
        std::uint16_t entry_start;
        if (count == 1 && !MayStartAnEntry(table, sequence[0]))
            return IsOrdinaryCharacter(sequence[0]) ? kCharCommand : kNoCommand;
        switch (MatchKeySequence(table, sequence, count, command, entry_start)) {
            case MatchResult::Matched:
                return command;
            case MatchResult::NoMatch:
                // One byte is a single character key; an extended key is two.
                return count == 1 && IsOrdinaryCharacter(sequence[0]) ? kCharCommand : kNoCommand;
            case MatchResult::MoreKeys:
                // Only a table that is not prefix-free can keep a sequence partial this long.
                if (count + 2 > static_cast<int>(sizeof sequence)) return kNoCommand;
                break;
        }
    }
}

}  // namespace vellmora::keycmd
