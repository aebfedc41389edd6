// The memo buffer on the largest text the editor loads: 65,518 bytes in 2,000 lines. Stepping
// one line must cost about one line's bytes, not the text's.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "memo/edit_state.h"
#include "memo/lines.h"
#include "memo/record.h"

namespace vellmora::memo {
namespace {

constexpr std::uint16_t kFullBuffer = 65521;  // what the configuration editor allocates
constexpr int kLines = 2000;

// 1,520 lines of 31 bytes and 480 of 30, words among them: 61,520 bytes of lines and 1,999 CR LF
// pairs make 65,518 bytes.
std::vector<std::uint8_t> FullText(std::uint16_t buf_size) {
    std::vector<std::uint8_t> buffer;
    buffer.reserve(buf_size);
    for (int line = 1; line <= kLines; ++line) {
        const int length = line <= 1520 ? 31 : 30;
        for (int i = 0; i < length; ++i)
            buffer.push_back(i % 6 == 5 ? ' ' : static_cast<std::uint8_t>('a' + (line + i) % 26));
        if (line < kLines) buffer.insert(buffer.end(), {0x0D, 0x0A});
    }
    buffer.push_back(kEndOfText);
    buffer.resize(buf_size);
    return buffer;
}

struct FullMemo {
    explicit FullMemo(std::uint16_t buf_size = kFullBuffer) : buffer(FullText(buf_size)) {
        InitMemoText(m, buf_size, buffer.data());
    }
    std::vector<std::uint8_t> buffer;
    MemoRecord m;
};

void LineStartForwards(benchmark::State& state) {
    FullMemo memo;
    for (auto _ : state) {
        for (std::int16_t line = 1; line <= kLines; ++line)
            benchmark::DoNotOptimize(LineStart(memo.m, line));
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(LineStartForwards);

void LineStartBackwards(benchmark::State& state) {
    FullMemo memo;
    for (auto _ : state) {
        for (std::int16_t line = kLines; line >= 1; --line)
            benchmark::DoNotOptimize(LineStart(memo.m, line));
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(LineStartBackwards);

void LineStartRandom(benchmark::State& state) {
    FullMemo memo;
    std::mt19937 random(1);
    std::vector<std::int16_t> lines(4096);
    for (std::int16_t& line : lines)
        line = static_cast<std::int16_t>(std::uniform_int_distribution(1, kLines)(random));
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(LineStart(memo.m, lines[next]));
        next = (next + 1) % lines.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LineStartRandom);

// A full text leaves no room for a break: this one runs in the largest buffer, and the join that
// restores the text stays out of the timing.
void InsertLineBreakNearStart(benchmark::State& state) {
    FullMemo memo(65535);
    EditState edit(memo.m);
    for (auto _ : state) {
        benchmark::DoNotOptimize(InsertLineBreak(edit, 2, 4));
        state.PauseTiming();
        JoinLine(edit, 3);
        state.ResumeTiming();
    }
}
BENCHMARK(InsertLineBreakNearStart);

void JoinLineNearStart(benchmark::State& state) {
    FullMemo memo(65535);
    EditState edit(memo.m);
    for (auto _ : state) {
        JoinLine(edit, 3);
        state.PauseTiming();
        InsertLineBreak(edit, 2, 32);
        state.ResumeTiming();
    }
}
BENCHMARK(JoinLineNearStart);

}  // namespace
}  // namespace vellmora::memo

BENCHMARK_MAIN();
