#pragma once

// The two key command tables of the program, each stored in the program's data directly behind
// its length-prefixed identifying text ("memo key array", "pick key array"), so that a tool can
// find a table in the executable and patch its bindings. Both start with their default contents;
// the configuration file editor adds its exit commands to the memo's table at run time.

#include <cstdint>

namespace vellmora::keycmd {

inline constexpr std::uint16_t kMemoKeyTableSize = 251;  // last usable index 250
inline constexpr std::uint16_t kPickKeyTableSize = 103;  // last usable index 102

extern std::uint8_t (&MemoKeyTable)[kMemoKeyTableSize];
extern std::uint8_t (&PickKeyTable)[kPickKeyTableSize];

// Puts both tables back to their default contents, as the program starts with them.
void ResetKeyTables();

}  // namespace vellmora::keycmd
