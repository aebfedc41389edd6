#pragma once

// Finding the CR LF pairs that separate lines. A pair is found only when both of its bytes lie in
// the range searched. Counting them over a whole text is a loop of its own: a search per line
// costs more than the line.

#include <cstddef>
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

// How many i in [1, size) have step(text[i - 1], text[i]). The sum runs in blocks short enough for
// a byte-wide count, whose fixed length lets the compiler do each block in vector registers.
template <class Step>
std::uint32_t CountSteps(const std::uint8_t* text, std::uint32_t size, Step step) {
    constexpr std::size_t kBlock = 240;  // a multiple of every vector width, below 256
    std::uint32_t count = 0;
    std::size_t i = 1;
    for (; i + kBlock <= size; i += kBlock) {
        const std::uint8_t* const before = text + i - 1;
        const std::uint8_t* const at = text + i;
        std::uint8_t block = 0;
        for (std::size_t j = 0; j < kBlock; ++j)
            block = static_cast<std::uint8_t>(block + step(before[j], at[j]));
        count += block;
    }
    for (; i < size; ++i)
        count += step(text[i - 1], text[i]);
    return count;
}

// The CR LF pairs of text[0, size).
inline std::uint32_t CountPairs(const std::uint8_t* text, std::uint32_t size) {
    return CountSteps(text, size, [](std::uint8_t before, std::uint8_t byte) {
        return (before == kCR) & (byte == kLF);
    });
}

}  // namespace vellmora::memo
