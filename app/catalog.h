#pragma once

// The catalogue of configurations, read once in menu mode from VELLMORA.CFG in the current
// directory: three lines per entry (base name, menu title, one-line description), up to 100
// entries. The program never writes it and never reads it again during a run.

#include <array>
#include <cstdint>

#include "platform/bounded_string.h"

namespace vellmora::app {

struct ConfigEntry {
    platform::BoundedString<8> BaseName;  // the common name of the .BAT and .SYS files
    platform::BoundedString<40> Title;
    platform::BoundedString<80> Description;
};

inline constexpr std::uint16_t kMaxCatalogEntries = 100;
inline constexpr const char* kCatalogName = "VELLMORA.CFG";

struct ConfigCatalog {
    std::array<ConfigEntry, kMaxCatalogEntries> Entries;  // entry n in Entries[n - 1]
    std::uint16_t Count = 0;                              // entries 1 to Count are read
    std::uint16_t LongestTitle = 0;                       // the length of the longest Title read

    // Entry numbers start at 1 everywhere, the pick list's item numbers included.
    ConfigEntry& Entry(std::uint16_t number) { return Entries[number - 1]; }
    const ConfigEntry& Entry(std::uint16_t number) const { return Entries[number - 1]; }
};

// Fills State.Catalog from VELLMORA.CFG. A missing catalogue (also one that is read-only or a
// folder) ends the program with its message on the exit screen and exit code 1; a failure to open,
// read or close it ends the program through the run-time error exit.
void LoadCatalog();

// Reads the entries from the open CatalogFile into State.Catalog.Entries and sets LongestTitle;
// returns how many were read. Every byte sequence reads without harm: fields keep the first 8, 40
// or 80 characters of their line, and the text ends at its first 1Ah.
std::uint16_t ReadCatalog();

}  // namespace vellmora::app
