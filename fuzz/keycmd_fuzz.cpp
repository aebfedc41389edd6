// AddKeyCommand on arbitrary sequences of additions, rebindings and disablings, starting from the
// memo's or the pick list's default table or from an empty one of any size: after every call the
// table lies within its storage (entries of one or two keys, the terminator at the last usable
// index at the latest, nothing but 00h behind it), stays prefix-free, is unchanged when the call
// says false, and every entry that keys can reach gives its command through GetKeyCommand.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "keycmd/keycmd.h"
#include "keycmd/tables.h"
#include "platform/keys.h"

namespace {

using namespace vellmora;
using platform::KeyWord;
using Bytes = std::vector<std::uint8_t>;

void Fail(const Bytes& table, const std::string& fault) {
    std::fprintf(stderr, "key table: %s\n", fault.c_str());
    for (std::size_t i = 0; i < table.size(); ++i)
        std::fprintf(stderr, "%02X%s", table[i], i % 16 == 15 ? "\n" : " ");
    std::fprintf(stderr, "\n");
    std::abort();
}

struct Entry {
    std::size_t at;
    Bytes keys;
    std::uint8_t command;
};

bool AllFF(const Bytes& keys) {
    return std::all_of(keys.begin(), keys.end(), [](std::uint8_t b) { return b == 0xFF; });
}

// The entries as the byte format lays them out, checked against the storage rules on the way.
std::vector<Entry> Entries(const Bytes& table, std::uint16_t max_index) {
    std::vector<Entry> entries;
    std::size_t at = 0;
    while (at < table.size() && table[at] != 0) {
        const std::uint8_t length = table[at];
        if (length < 2 || length > 5) Fail(table, "an entry of length " + std::to_string(length));
        if (at + length >= table.size()) Fail(table, "an entry past the storage");
        Bytes keys(table.begin() + at + 1, table.begin() + at + length);
        // One or two keys: a character is one byte, an extended key 00h and its scan code. A
        // disabled entry keeps its size with FFh bytes, which only the character FFh reaches.
        const std::uint8_t command = table[at + length];
        std::size_t pos = 0, count = 0;
        for (; pos < keys.size(); ++count)
            pos += keys[pos] == 0 ? 2 : 1;
        if ((pos != keys.size() || count > 2) && !(command == 0 && AllFF(keys)))
            Fail(table, "key bytes that are not one or two keys");
        entries.push_back({at, keys, command});
        at += length + 1u;
    }
    if (at > max_index) Fail(table, "the terminator past the last usable index");
    if (std::any_of(table.begin() + std::min(at, table.size()), table.end(),
                    [](std::uint8_t b) { return b != 0; }))
        Fail(table, "bytes other than 00h behind the terminator");
    return entries;
}

bool IsPrefix(const Bytes& a, const Bytes& b) {
    return a.size() <= b.size() && std::equal(a.begin(), a.end(), b.begin());
}

void CheckPrefixFree(const Bytes& table, const std::vector<Entry>& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        for (std::size_t j = i + 1; j < entries.size(); ++j) {
            if (IsPrefix(entries[i].keys, entries[j].keys) ||
                IsPrefix(entries[j].keys, entries[i].keys)) {
                Fail(table, "entries at " + std::to_string(entries[i].at) + " and " +
                                std::to_string(entries[j].at) + " are not prefix-free");
            }
        }
    }
}

std::deque<KeyWord> typed;
KeyWord NextTyped() {
    if (typed.empty()) std::abort();  // the matcher read past the keys of an entry
    const KeyWord key = typed.front();
    typed.pop_front();
    return key;
}

// The keys that give an entry's key bytes, the later character keys typed unfolded when the
// folding allows it (a letter for its control code), so that the matcher's folding is used too.
std::vector<KeyWord> KeysOf(const Bytes& keys, bool unfold) {
    std::vector<KeyWord> words;
    for (std::size_t pos = 0; pos < keys.size();) {
        if (keys[pos] == 0) {
            words.push_back(static_cast<KeyWord>(keys[pos + 1] << 8));
            pos += 2;
        } else {
            std::uint8_t c = keys[pos++];
            if (!words.empty() && unfold && c >= 0x01 && c <= 0x1A)
                c = static_cast<std::uint8_t>(c + 0x60);
            words.push_back(c);
        }
    }
    return words;
}

// A later character key is stored folded; an entry that holds one that folding never gives is
// out of every typist's reach, and so is an entry of disabled (FFh) keys.
bool Reachable(const Bytes& keys) {
    if (AllFF(keys)) return false;
    const std::size_t first = keys[0] == 0 ? 2 : 1;
    if (first < keys.size() && keys[first] != 0) {
        const std::uint8_t c = keys[first];
        if (keycmd::FoldSequenceKey(c) != c) return false;
    }
    return true;
}

void CheckMatching(const Bytes& table, const std::vector<Entry>& entries, bool unfold) {
    for (const Entry& e : entries) {
        if (!Reachable(e.keys)) continue;
        const std::vector<KeyWord> keys = KeysOf(e.keys, unfold);
        typed.assign(keys.begin(), keys.end());
        KeyWord last = 0;
        const keycmd::CommandCode command = keycmd::GetKeyCommand(table, NextTyped, last);
        if (command != e.command || !typed.empty() || last != keys.back())
            Fail(table, "the keys of the entry at " + std::to_string(e.at) + " give command " +
                            std::to_string(command));
    }
}

// Keys worth binding: those of the defaults and their neighbours, the mouse buttons, the
// character FFh that disabled entries hold, and any word at all.
KeyWord AnyKey(FuzzedDataProvider& in) {
    static constexpr KeyWord kKeys[] = {0x000B, 0x0011, 0x0013, 0x0018, 0x0019, 0x0053, 0x0073,
                                        0x3C00, 0x5F00, 0x6900, 0x4000, 0x3B00, 0x0000, 0xEF00,
                                        0xEE00, 0xED00, 0x00FF, 0xFF00, 0x1C0D, 0x011B, 0x0E08,
                                        0x4800, 0x5000, 0x0061, 0x0041, 0x0001, 0x001F};
    if (in.ConsumeBool()) return in.ConsumeIntegral<KeyWord>();
    return kKeys[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kKeys) - 1)];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    keycmd::ResetKeyTables();
    Bytes table;
    std::uint16_t max_index = 0;
    switch (in.ConsumeIntegralInRange(0, 2)) {
        case 0:
            table.assign(std::begin(keycmd::MemoKeyTable), std::end(keycmd::MemoKeyTable));
            break;
        case 1:
            table.assign(std::begin(keycmd::PickKeyTable), std::end(keycmd::PickKeyTable));
            break;
        default:
            table.assign(in.ConsumeIntegralInRange<std::size_t>(1, 300), 0);
            break;
    }
    max_index = static_cast<std::uint16_t>(table.size() - 1);
    Entries(table, max_index);

    while (in.remaining_bytes() > 0) {
        const auto command = in.ConsumeIntegral<std::uint8_t>();
        const auto key_count = in.ConsumeIntegralInRange<std::uint8_t>(0, 3);
        const KeyWord key1 = AnyKey(in), key2 = AnyKey(in);
        const Bytes before = table;
        const bool changed =
            keycmd::AddKeyCommand(table, max_index, command, key_count, key1, key2);
        const bool unfold = in.ConsumeBool();
        if (!changed) {
            if (table != before) Fail(table, "a refused call changed the table");
            continue;
        }
        if (key_count < 1 || key_count > 2) Fail(table, "a bad key count was taken");
        const std::vector<Entry> entries = Entries(table, max_index);
        CheckPrefixFree(table, entries);
        CheckMatching(table, entries, unfold);
    }
    return 0;
}
