/*
 * Runs one case folder through the program and turns what happened into a test assertion. RunCase
 * reads the inputs, fills a drive, runs the program and hands back a Run that holds copies of the
 * ending, the screen and the drive's files. RunGoldenCase then either lets Update write that Run
 * out as the expectation or compares it with the folder. Differences are gathered as text, and an
 * empty text means success. Malformed case files surface as std::invalid_argument, which becomes
 * an assertion failure instead of ending the test program.
 */
#include "tests/golden/golden_case.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "platform/headless/headless.h"
#include "platform/restart.h"
#include "tests/app/run_program.h"
#include "tests/support/glyphs.h"
#include "tests/support/key_script.h"
#include "tests/support/screen_snapshot.h"
#include "tests/support/temp_drive.h"

namespace vellmora::testing {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;  // relative name -> bytes

// A case's file, or nothing when the case has none.
std::optional<std::string> ReadIfThere(const fs::path& path) {
    if (!fs::is_regular_file(path)) return std::nullopt;
    return ReadFile(path);
}

// Keys use forward slashes on every host, so names from different trees can be compared directly.
// A missing folder gives an empty map, which makes drive/ and expected/ optional. Only regular
// files are recorded, so an empty directory leaves no trace.
Files ReadTree(const fs::path& root) {
    Files files;
    if (!fs::is_directory(root)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files.emplace(fs::relative(entry.path(), root).generic_string(),
                          ReadFile(entry.path()));
    return files;
}

// Without a newline find gives npos and substr takes the whole text, so "GAMES" and "GAMES\n" both
// give "GAMES".
std::string FirstLine(std::string_view text) {
    return std::string(text.substr(0, text.find('\n')));
}

// The files a case's drive starts with: those of the shared drive that drive_from names, with the
// case's own drive/ laid over them.
Files GivenDrive(const fs::path& dir) {
    Files files = ReadTree(dir / "drive");
    if (const auto from = ReadIfThere(dir / "drive_from")) {
        const fs::path shared = fs::path(VELLMORA_GOLDEN_DRIVES) / FirstLine(*from);
        // An empty name needs its own check: joined to the drives folder it gives that folder
        // itself, which does exist, and the files of all shared drives would be taken.
        if (FirstLine(*from).empty() || !fs::is_directory(shared))
            throw std::invalid_argument("drive_from: no shared drive " + shared.string());
        files.merge(ReadTree(shared));  // drive/ wins where both hold a file
    }
    return files;
}

// Each branch reads its values inside its own condition, so a value that is absent or out of range
// falls through to the final else. "size 80x50" reads a=80, x='x', b=50; "mode 4" fails the range
// test and is refused. Settings not named keep the defaults of MachineConfig, and a repeated
// setting takes its last value.
platform::MachineConfig ParseMachine(std::string_view text) {
    platform::MachineConfig config;
    std::istringstream lines{std::string(text)};
    std::string line;
    for (int line_no = 1; std::getline(lines, line); ++line_no) {
        std::istringstream in(line);
        std::string word, extra;
        // Blank and comment lines are skipped but still counted, so the number in an error message
        // is the line's place in the file.
        if (!(in >> word) || word.front() == '#') continue;
        unsigned a = 0, b = 0;
        char x = 0;
        bool ok = true;
        if (word == "mouse") {
            config.mouse_present = true;
        } else if (word == "mode" && (in >> a) && (a == 2 || a == 3 || a == 7)) {
            config.video_mode = static_cast<std::uint8_t>(a);
        } else if (word == "size" && (in >> a >> x >> b) && x == 'x' && a >= 1 && a <= 255 &&
                   b >= 1 && b <= 255) {
            config.cols = static_cast<std::uint16_t>(a);
            config.rows = static_cast<std::uint16_t>(b);
        } else if (word == "heap" && (in >> a)) {
            config.heap_limit = a;
        } else {
            ok = false;
        }
        // Both tests are needed: after a failed read the stream yields no further word, so extra
        // alone would miss it, while "mode 7 x" passes its branch and is caught only by the
        // leftover "x".
        if (!ok || (in >> extra))
            throw std::invalid_argument("machine, line " + std::to_string(line_no) + ": \"" + line +
                                        "\" is none of mouse, mode 2|3|7, size COLSxROWS, heap N");
    }
    return config;
}

// This text is both what Update writes to expect and what a normal run compares with its first
// line, so a change of wording invalidates existing cases.
std::string OutcomeText(const platform::Outcome& outcome) {
    if (outcome.kind == platform::Outcome::Kind::Exit)
        return "exit " + std::to_string(outcome.exit_code);
    if (outcome.reset_flag == platform::kWarmBootFlag) return "restart warm";
    if (outcome.reset_flag == 0) return "restart cold";
    char flag[32];
    std::snprintf(flag, sizeof flag, "restart flag %04Xh", outcome.reset_flag);
    return flag;
}

// The 16 bytes from offset as hex and as glyphs.
std::string DumpLine(std::string_view bytes, std::size_t offset) {
    char head[16];
    std::snprintf(head, sizeof head, "%04zX:", offset);
    std::string hex = head, glyphs;
    for (std::size_t i = offset; i < offset + 16; ++i) {
        if (i < bytes.size()) {
            char byte[4];
            // Without the cast a byte from 80h up could be a negative char and print as FFFFFF80
            // instead of 80.
            std::snprintf(byte, sizeof byte, " %02X", static_cast<unsigned char>(bytes[i]));
            hex += byte;
            glyphs += GlyphOf(static_cast<std::uint8_t>(bytes[i]));
        } else {
            // Three blanks stand for each absent byte, so the glyph column lines up even when one
            // file ends earlier than the other.
            hex += "   ";
        }
    }
    return hex + "  " + glyphs;
}

// Expects contents that differ. If one file is the beginning of the other, the mismatch is at the
// end of the shorter: 16 bytes against 20 gives offset 16.
std::string ByteDiff(const std::string& name, const std::string& expected,
                     const std::string& actual) {
    const auto [e, a] =
        std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    const auto offset = static_cast<std::size_t>(e - expected.begin());
    char where[64];
    std::snprintf(where, sizeof where, " differs at offset %zu (%zXh)", offset, offset);
    std::string diff = name + where + "; expected " + std::to_string(expected.size()) +
                       " bytes, actual " + std::to_string(actual.size()) + ":\n";
    // Rounds down to a row of 16: offset 21 gives 16, so the rows at 16 and 32 are shown, the
    // second only if the longer file reaches it.
    const std::size_t line = offset / 16 * 16;
    for (const std::size_t at : {line, line + 16}) {
        if (at >= std::max(expected.size(), actual.size())) break;
        diff += "  expected " + DumpLine(expected, at) + "\n";
        diff += "  actual   " + DumpLine(actual, at) + "\n";
    }
    return diff;
}

// The first pass finds missing and changed files, the second those only the run has. Equal maps
// give an empty string.
std::string FilesDiff(const Files& expected, const Files& actual) {
    std::string diff;
    for (const auto& [name, bytes] : expected) {
        const auto found = actual.find(name);
        if (found == actual.end())
            diff += name + " is missing\n";
        else if (found->second != bytes)
            diff += ByteDiff(name, bytes, found->second);
    }
    for (const auto& [name, bytes] : actual)
        if (!expected.contains(name))
            diff += name + " should not be there (" + std::to_string(bytes.size()) + " bytes)\n";
    return diff;
}

struct Run {
    std::optional<platform::Outcome> outcome;  // empty when the program waited for more input
    Snapshot screen;
    Files files;
    // Scripted events the program never took; anything above zero fails a normal run.
    std::size_t input_left = 0;
};

// An absent args, machine or keys file counts as an empty one: no command tail, the default
// machine, no input. A bad machine or drive_from throws before the program starts.
Run RunCase(const fs::path& dir) {
    const std::string tail = FirstLine(ReadIfThere(dir / "args").value_or(""));
    const platform::MachineConfig config = ParseMachine(ReadIfThere(dir / "machine").value_or(""));
    const std::string keys = ReadIfThere(dir / "keys").value_or("");

    TempDrive drive;
    // The drive's files all carry one date, so that a run shows the same dates every time.
    const std::time_t date = LocalTime(1995, 6, 15, 10, 30, 0);
    for (const auto& [name, bytes] : GivenDrive(dir)) {
        drive.Write(name, bytes);
        // Must follow the write, which would otherwise give the file the current time.
        drive.SetModified(name, date);
    }
    platform::headless::Machine machine(config);
    ScriptInput(machine, keys);
    Run run;
    run.outcome = RunProgramWhileInputLasts(tail);
    run.screen = TakeSnapshot();
    // Reads the bytes into memory, so the result stays valid after drive and machine go out of
    // scope.
    run.files = ReadTree(drive.root());
    run.input_left = machine.ScriptLeft();
    return run;
}

::testing::AssertionResult Update(const fs::path& dir, const Run& run) {
    const Files given = GivenDrive(dir);
    // All names are checked before the first write, so a refused update leaves the case folder as
    // it was.
    for (const auto& [name, bytes] : given)
        if (!run.files.contains(name))
            return ::testing::AssertionFailure()
                   << name << " was removed, which a case cannot express; nothing was written";
    WriteFile(dir / "expect", OutcomeText(*run.outcome) + "\n");
    WriteFile(dir / "screen.txt", FormatSnapshot(run.screen));
    // Clears files of an earlier update that this run no longer creates or changes; left in place,
    // they would be expected by the next normal run.
    fs::remove_all(dir / "expected");
    for (const auto& [name, bytes] : run.files) {
        const auto found = given.find(name);
        if (found == given.end() || found->second != bytes)
            WriteFile(dir / "expected" / name, bytes);
    }
    std::cout << "updated " << dir.string() << "\n";
    return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult RunGoldenCase(const fs::path& case_dir) {
    // A relative path would be resolved afresh at each use, so a change of the current directory
    // during the run would make it point elsewhere.
    const fs::path dir = fs::absolute(case_dir);
    Run run;
    try {
        run = RunCase(dir);
    } catch (const std::invalid_argument& e) {
        return ::testing::AssertionFailure() << e.what();
    }
    // Returning here also guarantees that the outcome is present wherever it is dereferenced below
    // and in Update.
    if (!run.outcome)
        return ::testing::AssertionFailure()
               << "the program waits for input, but no scripted input is left; the screen then:\n"
               << FormatSnapshot(run.screen);

    const char* update = std::getenv("VELLMORA_GOLDEN_UPDATE");
    // Only the exact value "1" selects updating; with "0", "yes" or an empty value the run is
    // compared as usual.
    if (update != nullptr && std::string_view(update) == "1") return Update(dir, run);

    std::string failures;
    if (run.input_left > 0)
        failures += std::to_string(run.input_left) + " scripted input events were not used\n";
    if (const auto expect = ReadIfThere(dir / "expect"); !expect)
        failures += "no expect file\n";
    else if (FirstLine(*expect) != OutcomeText(*run.outcome))
        failures += "the run ends in \"" + OutcomeText(*run.outcome) + "\", expected \"" +
                    FirstLine(*expect) + "\"\n";
    if (const auto screen = ReadIfThere(dir / "screen.txt"); !screen) {
        failures += "no screen.txt\n";
    } else {
        // Caught here and not by a wider handler, so that an unreadable screen.txt is one entry in
        // the list and the file comparison still follows.
        try {
            const auto same = SameScreen(ParseSnapshot(*screen, run.screen.area), run.screen);
            if (!same) failures += same.message();
        } catch (const std::invalid_argument& e) {
            failures += std::string("screen.txt: ") + e.what() + "\n";
        }
    }
    Files expected = ReadTree(dir / "expected");
    // Files the run left alone are filled in from the given drive, so expected/ needs only the new
    // and changed ones. merge keeps the entry already in the map.
    expected.merge(GivenDrive(dir));  // expected/ wins where both hold a file
    failures += FilesDiff(expected, run.files);

    if (failures.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << failures << "(VELLMORA_GOLDEN_UPDATE=1 writes what this run saw as the expectation)";
}

}  // namespace vellmora::testing
