#pragma once

// Private to the image reader: the sector that partition tables count in and a boot sector fills,
// and the messages that quote what the sectors hold.

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace vellmora::platform::image {

// Partition tables count in sectors of 512 bytes, whatever the volumes inside use.
inline constexpr std::uint64_t kSector = 512;

using Sector = std::array<std::uint8_t, kSector>;

inline bool HasSignature(std::span<const std::uint8_t> sector) {
    return sector[510] == 0x55 && sector[511] == 0xAA;
}

inline std::string Format(const char* format, auto... values) {
    char line[200];
    std::snprintf(line, sizeof line, format, values...);
    return line;
}

}  // namespace vellmora::platform::image
