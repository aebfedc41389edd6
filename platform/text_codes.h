#pragma once

// The control codes of DOS text: lines end in CR LF, and 1Ah ends the text (a text file's reading
// stops at it; the memo editor keeps one behind its text).

#include <cstdint>

namespace vellmora::platform {

inline constexpr std::uint8_t kCR = 0x0D;
inline constexpr std::uint8_t kLF = 0x0A;
inline constexpr std::uint8_t kEndOfText = 0x1A;

}  // namespace vellmora::platform
