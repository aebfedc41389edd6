// The terminal backend's hot paths: the frame after a key, which differs from the last in one row
// (a highlight moved), a full repaint (a resize, a return from suspension), and the decoding of a
// burst of 10,000 key sequences (a paste, a held key, a fast typist on a slow line).

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/decoder.h"
#include "platform/terminal/renderer.h"

namespace vellmora::platform::terminal {
namespace {

constexpr std::string_view kText = "DEVICEHIGH=C:\\DOS\\EMM386.EXE NOEMS I=B000-B7FF ";

// The editor's screen at 80x25: the status line, the .BAT window in light cyan on blue, the .SYS
// window in white on red, every row full of text.
Frame TextScreen() {
    Frame frame;
    frame.cells.resize(80 * 25);
    for (std::size_t i = 0; i < frame.cells.size(); ++i) {
        const TextAttr attr = i < 80 ? 0x2F : i < 13 * 80 ? 0x1B : 0x4F;
        frame.cells[i] = {static_cast<std::uint8_t>(kText[i % kText.size()]), attr};
    }
    frame.cursor_col = 10;
    frame.cursor_row = 5;
    return frame;
}

// A screen of text at any size, one cell changing a frame (a character typed): the renderer's work
// must grow with the cells, not with the rows squared.
void RenderOneChangedCell(benchmark::State& state) {
    const auto cols = static_cast<std::uint16_t>(state.range(0));
    const auto rows = static_cast<std::uint16_t>(state.range(1));
    Frame frame;
    frame.cols = cols;
    frame.rows = rows;
    frame.cells.resize(std::size_t{cols} * rows);
    for (std::size_t i = 0; i < frame.cells.size(); ++i)
        frame.cells[i] = {static_cast<std::uint8_t>(kText[i % kText.size()]), 0x1B};
    Renderer renderer(TerminalAbilities{});
    renderer.Render(frame, cols, rows);
    Cell& typed = frame.cells[std::size_t{rows / 2u} * cols + cols / 2u];
    const Cell was = typed;
    bool flip = true;
    for (auto _ : state) {
        typed = flip ? Cell{'x', 0x1B} : was;
        benchmark::DoNotOptimize(renderer.Render(frame, cols, rows).data());
        flip = !flip;
    }
}
BENCHMARK(RenderOneChangedCell)->Args({80, 25})->Args({132, 43})->Args({255, 255});

// Frames that alternate between the two states of one row: 19 cells change colour, as the pick
// list's highlight does when it moves.
void RenderOneChangedRow(benchmark::State& state) {
    Renderer renderer(TerminalAbilities{});
    const Frame plain = TextScreen();
    Frame highlighted = plain;
    for (int col = 31; col <= 49; ++col)
        highlighted.cells[9 * 80 + col - 1].attr = 0x1E;
    renderer.Render(plain, 80, 25);
    bool flip = true;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string_view out = renderer.Render(flip ? highlighted : plain, 80, 25);
        bytes += out.size();
        benchmark::DoNotOptimize(out.data());
        flip = !flip;
    }
    state.counters["bytes/frame"] =
        benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(RenderOneChangedRow);

void RenderFullRepaint(benchmark::State& state) {
    Renderer renderer(TerminalAbilities{});
    const Frame frame = TextScreen();
    std::size_t bytes = 0;
    for (auto _ : state) {
        renderer.Invalidate();
        const std::string_view out = renderer.Render(frame, 80, 25);
        bytes += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes/frame"] =
        benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(RenderFullRepaint);

// 10,000 key sequences in one read: characters, cursor and page keys with and without
// modifiers, function keys, Alt-letters, Enter, and UTF-8 text.
constexpr int kSequences = 10'000;

std::string KeyBurst() {
    constexpr std::string_view kKeys[] = {
        "x",  "\x1b[A",   "\x1b[B", "\x1b[6~",    "\x1b[5~", "\x1bOP", "\x1b[1;5C", "\x1br",
        "\r", "\xc3\xa9", "\x1b[H", "\x1b[15;2~", "\x1bOB",  " ",      "\x1b[1;3D", "\x1b[3~",
    };
    std::string burst;
    for (int i = 0; i < kSequences; ++i)
        burst += kKeys[i % std::size(kKeys)];
    return burst;
}

void DecodeKeyBurst(benchmark::State& state) {
    const std::string burst = KeyBurst();
    Decoder decoder;
    std::vector<InputEvent> events;
    events.reserve(kSequences);
    for (auto _ : state) {
        events.clear();
        decoder.Add(burst, events);
        benchmark::DoNotOptimize(events.data());
    }
    if (events.size() != kSequences || decoder.Pending()) {
        state.SkipWithError("the burst did not decode into one event per sequence");
    }
    state.SetItemsProcessed(state.iterations() * kSequences);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(burst.size()));
}
BENCHMARK(DecodeKeyBurst);

}  // namespace
}  // namespace vellmora::platform::terminal

BENCHMARK_MAIN();
