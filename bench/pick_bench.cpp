// One turn of the pick list's loop on 100 entries as the menu runs it: an 11-row window and a
// move hook that rewrites the bottom row. A turn (per_turn, in seconds; an iteration is one list
// call of 1,000 turns) is the time from one key read to the next: the command matched and carried
// out, the list refreshed, the hook called. A Down inside the page must cost a few rows' drawing,
// a PgDn one page.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "pick/pick.h"
#include "pick/settings.h"
#include "platform/headless/headless.h"
#include "platform/keys.h"
#include "platform/screen.h"

namespace vellmora::pick {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kItems = 100;
constexpr int kTurns = 1000;
constexpr PickColorSet kColors = {0x3F, 0x31, 0x3E, 0x1E, 0x3F, 0x1E};

platform::String Title(std::uint16_t item) {
    return platform::String(" Configuration ") + std::to_string(item) + " ";
}

void Describe(std::uint16_t item) {
    platform::FastFill(80, ' ', 25, 1, 0x1F);
    const std::string text = "HIMEM, EMM386 NOEMS, SMARTDRV 2 MB, entry " + std::to_string(item);
    platform::FastWrite(text, 25, 1, 0x1B);
}

// The keys of one list call, two alternating (so that the highlight stays inside the page, or
// pages down and back up), then Esc; each read is stamped.
struct Script {
    platform::KeyWord keys[2] = {};
    int read = 0;
    std::vector<Clock::time_point> stamps;
} script;

platform::KeyWord ReadScripted() {
    script.stamps.push_back(Clock::now());
    return script.read < kTurns ? script.keys[script.read++ % 2] : platform::kEsc;
}

void Turns(benchmark::State& state, platform::KeyWord forth, platform::KeyWord back) {
    platform::headless::Machine machine;
    Settings = PickSettings{};
    Settings.PickKeyReader = ReadScripted;
    Settings.PickMoveHook = Describe;
    const PickWindow window{.rect = {30, 8, 50, 20}, .colors = kColors, .header = " Menu "};
    double per_turn = 0;  // seconds
    for (auto _ : state) {
        script = {{forth, back}, 0, {}};
        script.stamps.reserve(kTurns + 1);
        std::uint16_t choice = 5;
        if (!PickItem(Title, kItems, window, choice) || script.stamps.size() != kTurns + 1u) {
            state.SkipWithError("the list did not run its turns");
            break;
        }
        const std::chrono::duration<double> turns = script.stamps.back() - script.stamps.front();
        state.SetIterationTime(turns.count());
        per_turn += turns.count() / kTurns;
    }
    state.counters["per_turn"] = benchmark::Counter(per_turn, benchmark::Counter::kAvgIterations);
    Settings = PickSettings{};
}

void DownInsideThePage(benchmark::State& state) {
    Turns(state, platform::kDown, platform::kUp);
}
BENCHMARK(DownInsideThePage)->UseManualTime();

void PageDownAndBack(benchmark::State& state) {
    Turns(state, platform::kPgDn, platform::kPgUp);
}
BENCHMARK(PageDownAndBack)->UseManualTime();

}  // namespace
}  // namespace vellmora::pick

BENCHMARK_MAIN();
