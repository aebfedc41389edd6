#pragma once

// The start-up files of the install tests: the pair a drive's root holds before a run, and the
// GAMES pair that replaces it.

namespace vellmora::testing {

inline constexpr char kOldAutoexec[] = "PATH C:\\DOS\r\n";
inline constexpr char kOldConfig[] = "FILES=20\r\n";
inline constexpr char kGamesBat[] = "@ECHO OFF\r\nLH MOUSE\r\n";      // 21 bytes
inline constexpr char kGamesSys[] = "DEVICE=C:\\DOS\\HIMEM.SYS\r\n";  // 25 bytes

}  // namespace vellmora::testing
