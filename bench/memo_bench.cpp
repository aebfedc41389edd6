// The memo editor on the largest text it loads: 65,518 bytes in 2,000 lines. Stepping one line
// must cost about one line's bytes, not the text's; one turn of the edit loop (a typed character,
// a Down, a PgDn) must cost the same near the text's end as near its start. Reformatting a whole
// ragged text of that size steps through it once.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "memo/edit_call.h"
#include "memo/edit_state.h"
#include "memo/line_transfer.h"
#include "memo/lines.h"
#include "memo/record.h"
#include "memo/reformat.h"
#include "memo/settings.h"
#include "memo/status.h"
#include "platform/headless/headless.h"
#include "platform/keys.h"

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

// An edit call as the configuration editor runs one: an 80-column window of 11 rows under the
// status line, the status hook installed, the cursor on the window's last row at a line near the
// start or near the end, keys arriving in the keyboard buffer one per turn.
struct EditCall {
    explicit EditCall(std::int16_t line) : start(line), edit(memo.m) {
        Settings = MemoSettings{};
        Settings.StatusRow = 1;
        Settings.MemoStatusHook = ShowMemoStatus;
        MemoRecord& m = memo.m;
        m.WinLeft = 1;
        m.WinTop = 2;
        m.WinRight = 80;
        m.WinBottom = 12;
        m.InsertMode = true;
        m.TabSize = 8;
        m.Margin = 80;
        m.MaxLines = 32767;
        m.TopLine = static_cast<std::int16_t>(line - LastRow());
        m.TopLineStart = LineStart(m, m.TopLine);
        m.CurLine = line;
        m.CurLineStart = LineStart(m, line);
        m.CurCol = 10;
        BeginEditCall(edit, false, {});
        Turn(kNothing);  // the first turn draws the whole window
    }
    ~EditCall() { Settings = MemoSettings{}; }

    int LastRow() const { return memo.m.WinBottom - memo.m.WinTop; }

    // One turn of the loop on key, timed.
    double Turn(platform::KeyWord key) {
        machine.Typeahead({key});
        const auto begin = std::chrono::steady_clock::now();
        RunTurn(edit);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }

    // Cursor and view back where the call started, after the moves have gone 200 lines on.
    void Rewind() {
        if (memo.m.CurLine < start + 200) return;
        SetTopLine(edit, start - LastRow());
        GoToLine(edit, start, Tidy::Yes);
    }

    static constexpr platform::KeyWord kNothing = 0x240A;  // Ctrl-J: bound to nothing

    std::int16_t start;
    platform::headless::Machine machine;
    FullMemo memo;
    EditState edit;
};

constexpr std::int16_t kNearStart = 20;
constexpr std::int16_t kNearEnd = 1780;

// A character typed inside the line (the full text has room for one); the line is put back
// between turns, untimed.
void TypedCharacter(benchmark::State& state) {
    EditCall call(static_cast<std::int16_t>(state.range(0)));
    for (auto _ : state) {
        state.SetIterationTime(call.Turn(platform::CharKey('x')));
        call.edit.LineBuf = call.edit.SavedLine;
        call.memo.m.CurCol = 10;
    }
}
BENCHMARK(TypedCharacter)->Arg(kNearStart)->Arg(kNearEnd)->UseManualTime();

// A key that moves the cursor and the window on, turn after turn; now and then they are put back,
// untimed, so that every turn is timed near the line the run is named for.
void MoveTurns(benchmark::State& state, platform::KeyWord key) {
    EditCall call(static_cast<std::int16_t>(state.range(0)));
    for (auto _ : state) {
        state.SetIterationTime(call.Turn(key));
        call.Rewind();
    }
}

// Down from the window's last row: the window scrolls by one line every turn.
void Down(benchmark::State& state) {
    MoveTurns(state, platform::kDown);
}
BENCHMARK(Down)->Arg(kNearStart)->Arg(kNearEnd)->UseManualTime();

// PgDn: the window is drawn again from a line ten further on.
void PageDown(benchmark::State& state) {
    MoveTurns(state, platform::kPgDn);
}
BENCHMARK(PageDown)->Arg(kNearStart)->Arg(kNearEnd)->UseManualTime();

// A ragged text as it is left after editing without word wrap: paragraphs of 3 to 14 lines of 20
// to 115 characters (most of them short), one empty line between paragraphs, words of 1 to 10
// letters. lines lines and bytes bytes with the CR LF pairs, then the 1Ah; always the same text.
std::vector<std::uint8_t> RaggedText(int lines, int bytes) {
    std::mt19937 random(1995);
    const auto between = [&](int low, int high) {
        return std::uniform_int_distribution(low, high)(random);
    };
    std::vector<int> lengths;  // 0: the empty line between paragraphs
    while (static_cast<int>(lengths.size()) < lines) {
        if (!lengths.empty()) lengths.push_back(0);
        for (int n = between(3, 14); n > 0; --n) {
            const double u = std::uniform_real_distribution(0.0, 1.0)(random);
            lengths.push_back(20 + static_cast<int>(95 * u * u * u * u * u * u));
        }
    }
    lengths.resize(static_cast<std::size_t>(lines));
    lengths.back() = std::max(lengths.back(), 20);
    // Lengthen or shorten lines within 20 to 115 until the text has its size.
    int total = 2 * (lines - 1);
    for (const int length : lengths)
        total += length;
    while (total != bytes) {
        int& length = lengths[static_cast<std::size_t>(between(0, lines - 1))];
        const int step = total < bytes ? 1 : -1;
        if (length == 0 || length + step < 20 || length + step > 115) continue;
        length += step;
        total += step;
    }

    std::vector<std::uint8_t> text;
    for (std::size_t line = 0; line < lengths.size(); ++line) {
        for (int left = lengths[line]; left > 0;) {
            for (int word = std::min(between(1, 10), left); word > 0; --word, --left)
                text.push_back(static_cast<std::uint8_t>('a' + between(0, 25)));
            if (left >= 2) {
                text.push_back(' ');
                --left;
            } else if (left == 1) {
                text.push_back('z');  // no blank at the line's end
                --left;
            }
        }
        if (line + 1 < lengths.size()) text.insert(text.end(), {0x0D, 0x0A});
    }
    text.push_back(kEndOfText);
    return text;
}

// Alt-R on a ragged text in the configuration editor's upper window (80 columns, 11 rows, margin
// 78, indentation on), from a fresh edit call each time; the call's start stays out of the
// timing. The text has range(0) lines at the density of the full one (65,000 bytes in 2,000
// lines), so that the figures for 500, 1,000 and 2,000 lines show how the cost grows.
void ReformatWholeText(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const std::vector<std::uint8_t> ragged = RaggedText(lines, lines * 65 / 2);
    platform::headless::Machine machine;
    Settings = MemoSettings{};
    Settings.StatusRow = 1;
    Settings.MemoStatusHook = ShowMemoStatus;
    std::vector<std::uint8_t> buffer(kFullBuffer);
    MemoRecord m;
    for (auto _ : state) {
        std::copy(ragged.begin(), ragged.end(), buffer.begin());
        InitMemo(m, {.WinLeft = 1,
                     .WinTop = 2,
                     .WinRight = 80,
                     .WinBottom = 12,
                     .InsertMode = true,
                     .IndentMode = true,
                     .TabSize = 4,
                     .Margin = 78,
                     .BufSize = kFullBuffer,
                     .Buffer = buffer.data()});
        if (m.LineCount != lines || m.TextLen != ragged.size()) {
            state.SkipWithError("the ragged text is not as described");
            break;
        }
        EditState edit(m);
        BeginEditCall(edit, false, {});
        const auto begin = std::chrono::steady_clock::now();
        ReformatText(edit);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
    state.counters["bytes"] = static_cast<double>(ragged.size() - 1);
    state.counters["lines_after"] = m.LineCount;
    Settings = MemoSettings{};
}
BENCHMARK(ReformatWholeText)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(kLines)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vellmora::memo

BENCHMARK_MAIN();
