/*
 * Runs small programs inside platform::Run on a headless machine and checks how each run ends and
 * what it leaves behind. A test builds its machine first, since the screen, the key queue and the
 * heap limit come from it, and then passes the program as a lambda. Whether the program returns,
 * halts, fails or jumps to the reset vector, the result comes back as an Outcome; running out of
 * keys comes back as an exception instead. The screen, cursor and heap are read after the run, so
 * they show what its end restored. The heap count and the command line are also tested by direct
 * calls, without a run.
 */
#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "platform/keys.h"
#include "platform/mouse.h"
#include "platform/restart.h"
#include "platform/screen.h"

namespace vellmora::platform {
namespace {

TEST(Run, ReturningProgramEndsWithCodeZero) {
    headless::Machine machine;
    const Outcome outcome = platform::Run([] {});
    EXPECT_EQ(outcome.kind, Outcome::Kind::Exit);
    EXPECT_EQ(outcome.exit_code, 0);
}

TEST(Run, HaltGivesItsExitCode) {
    headless::Machine machine;
    const Outcome outcome = platform::Run([] { Halt(1); });
    EXPECT_EQ(outcome.kind, Outcome::Kind::Exit);
    EXPECT_EQ(outcome.exit_code, 1);
}

// The run stopped at a wait still gives back what it held, as every other end of a run does.
TEST(Run, StarvedProgramFailsWithInputExhaustedAndGivesItsHeapBack) {
    headless::Machine machine({.heap_limit = 1000});
    machine.Keys({kEnter});
    // The one queued Enter satisfies the first read; the second finds no key and throws through
    // Run. The 600 bytes are still held at that moment, so a full 1000 afterwards means that
    // unwinding released them.
    EXPECT_THROW(platform::Run([] {
                     GetMem(600);
                     ReadKeyWord();
                     ReadKeyWord();
                 }),
                 headless::InputExhausted);
    EXPECT_EQ(MaxAvail(), 1000u);
}

TEST(Run, ResetVectorEndsTheRunAsARestartWithTheFlag) {
    headless::Machine machine;
    // Zero must come back as a restart too: the kind tells that the vector was taken, and the flag
    // is only passed along.
    for (const std::uint16_t flag : {kWarmBootFlag, std::uint16_t{0}}) {
        const Outcome outcome = platform::Run([flag] {
            ResetFlag() = flag;
            JumpToResetVector();
        });
        EXPECT_EQ(outcome.kind, Outcome::Kind::Restart);
        EXPECT_EQ(outcome.reset_flag, flag);
    }
}

// The four hex digits of a line number, as the location's second half shows it.
std::string Hex4(unsigned line) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", line);
    return text;
}

// A screen row that holds "Runtime error NNN at SSSS:OOOO." followed by blanks only.
struct Report {
    std::string number, segment, offset;
};
std::optional<Report> ParseReport(std::string_view row) {
    constexpr std::string_view kStart = "Runtime error ";
    auto digits = [](std::string_view text, std::size_t n, const char* allowed) {
        // The length is tested first because substr shortens silently: "12" would otherwise pass
        // as three digits.
        return text.size() >= n &&
               text.substr(0, n).find_first_not_of(allowed) == std::string_view::npos;
    };
    if (!row.starts_with(kStart)) return std::nullopt;
    row.remove_prefix(kStart.size());
    if (!digits(row, 3, "0123456789") || row.substr(3, 4) != " at ") return std::nullopt;
    Report report{std::string(row.substr(0, 3)), {}, {}};
    row.remove_prefix(7);
    constexpr const char* kHex = "0123456789ABCDEF";
    // What is left reads "SSSS:OOOO.", with the colon at index 4 and the dot at 9. The checks must
    // stay in this order: each one proves the row long enough for the next substr, which throws
    // when it starts past the end.
    if (!digits(row, 4, kHex) || row.substr(4, 1) != ":" || !digits(row.substr(5), 4, kHex) ||
        row.substr(9, 1) != ".") {
        return std::nullopt;
    }
    report.segment = row.substr(0, 4);
    report.offset = row.substr(5, 4);
    if (row.substr(10).find_first_not_of(' ') != std::string_view::npos) return std::nullopt;
    return report;
}

// Five banner lines leave the cursor on row 6, where the 31-character report must fit on one row
// although the window is 20 wide. Window, cursor shape and mouse are back to normal afterwards,
// but the text attribute 1Fh still colours the report.
TEST(RunError, UndoesTheServicesThenReportsAtTheCursor) {
    headless::Machine machine({.mouse_present = true});
    unsigned line = 0;
    const Outcome outcome = platform::Run([&] {
        SetTextAttr(0x1F);
        SetWindow({1, 1, 20, 8});  // narrower than the report, which must not wrap
        for (int i = 0; i < 5; ++i)
            WriteLn("banner");
        SetCursorShape(CursorShape::Hidden);
        ShowMouse();
        // clang-format off
        line = __LINE__; RunError(2);
        // clang-format on
    });
    EXPECT_EQ(outcome.kind, Outcome::Kind::Exit);
    EXPECT_EQ(outcome.exit_code, 2);
    const std::string row = machine.Row(6);
    const std::optional<Report> report = ParseReport(row);
    ASSERT_TRUE(report) << row;
    EXPECT_EQ(report->number, "002");
    EXPECT_EQ(report->offset, Hex4(line));
    EXPECT_EQ(machine.Attrs(1, 6, 1), "1F");
    EXPECT_EQ(WhereXAbs(), 1);
    EXPECT_EQ(WhereYAbs(), 7);
    EXPECT_EQ(GetWindow(), (Rect{1, 1, 80, 25}));
    EXPECT_EQ(GetCursorShape(), CursorShape::Normal);
    EXPECT_FALSE(MouseVisible());
    EXPECT_FALSE(BreakCheck());
}

TEST(RunError, SameSourceFileGivesTheSameSegment) {
    headless::Machine machine;
    // The two calls must stay on different lines, as their offsets are expected to differ. The
    // second run goes on below the first report, on row 2.
    platform::Run([] { RunError(203); });
    platform::Run([] { IOCheck(5); });
    const std::optional<Report> first = ParseReport(machine.Row(1));
    const std::optional<Report> second = ParseReport(machine.Row(2));
    ASSERT_TRUE(first) << machine.Row(1);
    ASSERT_TRUE(second) << machine.Row(2);
    EXPECT_EQ(first->number, "203");
    EXPECT_EQ(second->number, "005");
    EXPECT_EQ(first->segment, second->segment);
    EXPECT_NE(first->offset, second->offset);
}

// The pending break must not replace the error's exit code or suppress its report.
TEST(RunError, IsReportedEvenWithABreakPending) {
    headless::Machine machine;
    const Outcome outcome = platform::Run([] {
        CtrlBreak();
        RunError(101);
    });
    EXPECT_EQ(outcome.exit_code, 101);
    EXPECT_TRUE(ParseReport(machine.Row(1))) << machine.Row(1);
}

TEST(IOCheck, PassesSuccess) {
    headless::Machine machine;
    const Outcome outcome = platform::Run([] {
        IOCheck(0);
        // Reached only if IOCheck(0) returns, so exit code 7 proves that it did.
        Halt(7);
    });
    EXPECT_EQ(outcome.exit_code, 7);
    EXPECT_EQ(machine.Row(1), std::string(80, ' '));
}

TEST(Heap, CountsAgainstTheLimit) {
    headless::Machine machine({.heap_limit = 1000});
    EXPECT_EQ(MaxAvail(), 1000u);
    void* a = GetMem(600);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(MaxAvail(), 400u);
    // One byte more than is free gives null and takes nothing, as the next request for exactly 400
    // shows.
    EXPECT_EQ(TryGetMem(401), nullptr);
    void* b = TryGetMem(400);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(MaxAvail(), 0u);
    FreeMem(a, 600);
    EXPECT_EQ(MaxAvail(), 600u);
    SetHeapLimit(300);  // below what is allocated: nothing is free
    // 300 less the 400 still in use must count as 0, not wrap round to a huge number.
    EXPECT_EQ(MaxAvail(), 0u);
    FreeMem(b, 400);
    EXPECT_EQ(MaxAvail(), 300u);
}

TEST(Heap, OverflowIsRunTimeError203) {
    headless::Machine machine({.heap_limit = 100});
    const Outcome outcome = platform::Run([] {
        GetMem(60);
        // 60 + 60 exceeds 100, so this second request ends the run.
        GetMem(60);
    });
    EXPECT_EQ(outcome.exit_code, 203);
    EXPECT_TRUE(machine.Row(1).starts_with("Runtime error 203 at ")) << machine.Row(1);
    EXPECT_EQ(MaxAvail(), 100u);  // the exit gave back the block the program still held
}

// Quotes do not group words, and FFh belongs to a word: compared as a signed char it would be -1
// and wrongly separate.
TEST(CommandLine, WordsAreSeparatedByCharactersUpTo20h) {
    struct Case {
        const char* tail;
        std::uint16_t count;
        const char* words[3];
    } cases[] = {
        {"", 0, {"", "", ""}},
        {"   \t ", 0, {"", "", ""}},
        {"DEFAULT", 1, {"DEFAULT", "", ""}},
        {" /c DEFAULT ", 2, {"/c", "DEFAULT", ""}},
        {"a\t\x01\x1F"
         "b c",
         3,
         {"a", "b", "c"}},
        {"\"two words\"", 2, {"\"two", "words\"", ""}},
        {"/C\xFF"
         "X",
         1,
         {"/C\xFF"
          "X",
          "", ""}},
    };
    headless::Machine machine;
    for (const Case& c : cases) {
        SetCommandLine(c.tail);
        EXPECT_EQ(ParamCount(), c.count) << c.tail;
        // Goes past the count on purpose: a word that does not exist reads as an empty string.
        for (std::uint16_t n = 1; n <= 3; ++n) {
            EXPECT_EQ(ParamStr(n), c.words[n - 1]) << c.tail << " word " << n;
        }
    }
    EXPECT_EQ(ParamStr(0), "VELLMORA");
}

TEST(CommandLine, LongWordIsCutToAString) {
    headless::Machine machine;
    SetCommandLine(std::string(300, 'x') + " y");
    // The 45 characters cut off are dropped and do not become a word of their own, so "y" is still
    // the second.
    EXPECT_EQ(ParamStr(1), std::string(255, 'x'));
    EXPECT_EQ(ParamStr(2), "y");
}

}  // namespace
}  // namespace vellmora::platform
