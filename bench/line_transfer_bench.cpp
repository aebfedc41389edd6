// Moving long lines between the text and the line buffer, as reformatting does at every join and
// wrap: a load costs the line's bytes plus finding its start, a store that changes the line's
// length moves the rest of the text once.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "memo/edit_state.h"
#include "memo/line_transfer.h"
#include "memo/record.h"

namespace vellmora::memo {
namespace {

constexpr std::uint16_t kBufferSize = 65521;
constexpr int kLineLength = 250;  // under 255, so that an untidy load never splits
constexpr int kLines = 250;       // 250 lines of 250 bytes and their CR LF pairs: 62,998 bytes

struct LongLines {
    LongLines() : buffer(kBufferSize) {
        std::size_t at = 0;
        for (int line = 1; line <= kLines; ++line) {
            for (int i = 0; i < kLineLength; ++i)
                buffer[at++] = i % 7 == 6 ? ' ' : static_cast<std::uint8_t>('a' + (line + i) % 26);
            if (line < kLines) {
                buffer[at++] = kCR;
                buffer[at++] = kLF;
            }
        }
        buffer[at] = kEndOfText;
        InitMemoText(m, kBufferSize, buffer.data());
    }
    std::vector<std::uint8_t> buffer;
    MemoRecord m;
};

// Lines taken in a stride through the text, so that the position cache helps as little as it does
// when the cursor jumps.
std::int16_t NextLine(std::int16_t line) {
    return static_cast<std::int16_t>(line % kLines + 1);
}

void LoadLongLine(benchmark::State& state) {
    LongLines text;
    EditState edit(text.m);
    std::int16_t line = 1;
    for (auto _ : state) {
        LoadLine(edit, line, Tidy::No);
        benchmark::DoNotOptimize(edit.LineBuf.data());
        line = NextLine(static_cast<std::int16_t>(line + 96));
    }
    state.SetBytesProcessed(state.iterations() * kLineLength);
}
BENCHMARK(LoadLongLine);

// The second line grows by one character and shrinks back on the next turn: each store rewrites
// the line and moves the 62,700 bytes after it.
void StoreLongLineNearStart(benchmark::State& state) {
    LongLines text;
    EditState edit(text.m);
    LoadLine(edit, 2, Tidy::No);
    bool grow = true;
    for (auto _ : state) {
        edit.LineBuf.resize(grow ? kLineLength + 1 : kLineLength, 'x');
        StoreLine(edit, Tidy::No);
        grow = !grow;
    }
    if (text.m.TextLen != (grow ? 62'999 : 63'000)) state.SkipWithError("the text lost its length");
}
BENCHMARK(StoreLongLineNearStart);

}  // namespace
}  // namespace vellmora::memo

BENCHMARK_MAIN();
