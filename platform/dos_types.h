#pragma once

// What every DOS file service speaks: the error numbers of its results, and the packed date and
// time of a directory entry.

#include <cstdint>
#include <ctime>

namespace vellmora::platform {

// A DOS error number; 0 for success.
using DosError = std::uint16_t;

inline constexpr DosError kFileNotFound = 2;
inline constexpr DosError kPathNotFound = 3;
inline constexpr DosError kTooManyOpenFiles = 4;
inline constexpr DosError kAccessDenied = 5;
inline constexpr DosError kInvalidHandle = 6;
inline constexpr DosError kInsufficientMemory = 8;
inline constexpr DosError kDiskReadError = 100;
inline constexpr DosError kDiskFull = 101;
inline constexpr DosError kFileNotOpen = 103;
inline constexpr DosError kFileNotOpenForInput = 104;
inline constexpr DosError kFileNotOpenForOutput = 105;

// The packed DOS date and time of a directory entry, in two-second steps of local time.
struct DosDateTime {
    std::uint16_t time = 0;  // hour << 11 | minute << 5 | second / 2
    std::uint16_t date = 0;  // (year - 1980) << 9 | month << 5 | day
    friend constexpr bool operator==(const DosDateTime&, const DosDateTime&) = default;
};

// A host time as the packed DOS date and time of local time, in its two-second step at or below,
// and back. DOS keeps dates from 1980 to 2107; a host time outside is packed as the nearest end.
DosDateTime PackLocalTime(std::time_t when);
std::time_t UnpackLocalTime(DosDateTime stamp);

}  // namespace vellmora::platform
