#pragma once

// Walking a table's entries and writing keys as key bytes, shared by the matcher and the adding.

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/keyboard.h"

namespace vellmora::keycmd {

// True when an entry, not the terminator, starts at `at` and lies wholly inside the table's
// storage. A table patched without a terminator thus ends where its storage ends. Places in a table
// are std::size_t: a table is far shorter than 64 KiB, and a walk then keeps no 16-bit wrap.
inline bool EntryAt(std::span<const std::uint8_t> table, std::size_t at) {
    return at < table.size() && table[at] != 0 && at + table[at] < table.size();
}

inline std::size_t NextEntry(std::span<const std::uint8_t> table, std::size_t at) {
    return at + table[at] + 1;
}

inline bool IsCharacterKey(platform::KeyWord key) {
    return (key & 0xFF) != 0;
}

// Writes the key bytes of key at dest: its character code, or 00h and its scan code for an
// extended key. Returns their number.
inline std::uint8_t PutKeyBytes(platform::KeyWord key, std::uint8_t* dest) {
    if (IsCharacterKey(key)) {
        dest[0] = static_cast<std::uint8_t>(key);
        return 1;
    }
    dest[0] = 0x00;
    dest[1] = static_cast<std::uint8_t>(key >> 8);
    return 2;
}

}  // namespace vellmora::keycmd
