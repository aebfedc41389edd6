#pragma once

// Finding the CR LF pairs that separate lines. A pair is found only when both of its bytes lie in
// the range searched.

#include <cstdint>
#include <cstring>

#include "memo/record.h"

namespace vellmora::memo {

// The CR of the first pair in [first, last), or nullptr.
inline const std::uint8_t* FindPair(const std::uint8_t* first, const std::uint8_t* last) {
    const std::uint8_t* from = first + 1;  // an LF at first has no CR in range before it
    while (from < last) {
        const auto* lf = static_cast<const std::uint8_t*>(
            std::memchr(from, kLF, static_cast<std::size_t>(last - from)));
        if (!lf) return nullptr;
        if (lf[-1] == kCR) return lf - 1;
        from = lf + 1;
    }
    return nullptr;
}

// The CR of the last pair in [first, last), or nullptr.
inline const std::uint8_t* FindPairBack(const std::uint8_t* first, const std::uint8_t* last) {
    while (last - first >= 2) {
        const auto* lf = static_cast<const std::uint8_t*>(
            memrchr(first + 1, kLF, static_cast<std::size_t>(last - first - 1)));
        if (!lf) return nullptr;
        if (lf[-1] == kCR) return lf - 1;
        last = lf;
    }
    return nullptr;
}

}  // namespace vellmora::memo
