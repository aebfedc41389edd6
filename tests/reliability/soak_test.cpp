// The whole program on the headless machine for a long run of random keys and mouse events across
// the menu and the editor, run after run on a scratch copy of the demo drive, each restart taken by
// a recorder. Seeded, so that a failure reproduces:
//
//     soak_test --events=200000 --seed=7
//
// Without flags it makes a short run for every build's tests. Besides the sanitizers' checks of
// every step: each run ends in a restart or with an exit code the program gives its users; no
// file descriptor outlives a run and no heap block an editor visit; every memo the editor shows
// holds its invariants before every command; the menu's screen is exactly as it was after every
// visit to the editor; and every file on the drive holds its old bytes, the bytes an installation
// copied, or the text the editor saved.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/state.h"
#include "memo/check.h"
#include "memo/record.h"
#include "memo/settings.h"
#include "pick/settings.h"
#include "platform/headless/headless.h"
#include "platform/keys.h"
#include "platform/mouse.h"
#include "platform/restart.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "tests/app/run_program.h"
#include "tests/reliability/soak_drive.h"
#include "tests/support/temp_drive.h"

namespace vellmora {
namespace {

namespace fs = std::filesystem;
using platform::KeyWord;
using platform::Outcome;
using testing::DriveModel;
using testing::OpenDescriptors;
using testing::SoakFailure;

struct Options {
    std::uint64_t events = 10000;
    std::uint64_t seed = 1;
};
Options options;

std::vector<platform::Cell> Cells() {
    std::vector<platform::Cell> cells;
    cells.reserve(std::size_t{platform::ScreenCols()} * platform::ScreenRows());
    for (std::uint16_t row = 1; row <= platform::ScreenRows(); ++row) {
        for (std::uint16_t col = 1; col <= platform::ScreenCols(); ++col)
            cells.push_back(
                platform::ReadCell(static_cast<std::uint8_t>(col), static_cast<std::uint8_t>(row)));
    }
    return cells;
}

// The cells that differ, as col,row: before -> now (character/attribute in hex).
std::string Differences(const std::vector<platform::Cell>& before,
                        const std::vector<platform::Cell>& now) {
    std::string where;
    for (std::size_t i = 0; i < before.size() && i < now.size() && where.size() < 400; ++i) {
        if (before[i] == now[i]) continue;
        char text[64];
        std::snprintf(text, sizeof text, " %zu,%zu: %02X/%02X -> %02X/%02X",
                      i % platform::ScreenCols() + 1, i / platform::ScreenCols() + 1, before[i].ch,
                      before[i].attr, now[i].ch, now[i].attr);
        where += text;
    }
    return where;
}

// A text's lines, each without its CR LF; the last one ends at the 1Ah.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size() && text[i] != '\x1A'; ++i) {
        if (text.compare(i, 2, "\r\n") == 0) {
            lines.emplace_back();
            ++i;
        } else {
            lines.back() += text[i];
        }
    }
    return lines;
}

// --- One visit to the editor: its two files and what may be saved as them ------------------------

// A file of the entry being edited, with the memo it is edited in as the soak last saw it.
struct EditedFile {
    std::string name;       // on the drive
    std::string loaded;     // the text as the editor loaded it
    bool seen = false;      // the memo has been edited, so text is its own
    std::string text;       // the memo's text when its window was last seen
    std::int16_t line = 0;  // the line that held the cursor then, for a memo being edited
    bool active = false;    // the memo was the one being edited then
};

// What the soak saw happen.
struct Tally {
    std::uint64_t runs = 0, warm = 0, cold = 0, quits = 0;
    std::uint64_t visits = 0, saved = 0, ended_in_editor = 0, heap_overflows = 0;
};

// --- Where the program waits, and what a user might press there ---------------------------------

enum class Place { Elsewhere, Menu, Editor };

class Soak;
Soak* soak = nullptr;

// The program's reader and hooks, wrapped where the program installs them, so that the soak knows
// where the program is and sees each memo before each command; nothing in the program changes.
platform::KeyReader pick_reader = nullptr;
platform::KeyReader memo_reader = nullptr;
pick::PickHelpProc help_hook = nullptr;
memo::MemoStatusProc status_hook = nullptr;
KeyWord PickReader();
KeyWord MemoReader();
void HelpHook(std::uint8_t caller, pick::PickItemTextHook source, std::uint16_t item);
void StatusHook(const memo::MemoRecord& m);

class Soak final : public platform::headless::Machine {
  public:
    Soak(platform::MachineConfig config, std::mt19937_64& random, std::uint64_t& events,
         DriveModel& drive, Tally& tally)
        : Machine(config), random_(random), events_(events), drive_(drive), tally_(tally) {
        soak = this;
    }
    ~Soak() override { soak = nullptr; }

    // The events of the script, the latest last, for the report of a failure.
    std::string Recent() const {
        std::string text;
        for (const std::string& event : recent_)
            text += " " + event;
        return text;
    }

    void Idle() override {
        Wrap();
        if (ScriptLeft() == 0) Next();
        Machine::Idle();
    }

    // The pick list asks for a key: the menu waits, looking exactly as before the editor.
    void AtMenu() {
        if (back_from_editor_ && menu_ != Cells()) {
            throw SoakFailure("the menu after the editor differs at" + Differences(menu_, Cells()));
        }
        back_from_editor_ = false;
        place_ = Place::Menu;
    }

    void OpenEditor(std::uint16_t entry) {
        ++tally_.visits;
        place_ = Place::Editor;
        menu_ = Cells();
        heap_ = platform::MaxAvail();
        const std::string base(app::State.Catalog.Entry(entry).BaseName);
        for (EditedFile& f : files_)
            f = {};
        records_[0] = records_[1] = active_ = nullptr;
        files_[0].name = "BOOT/" + base + ".BAT";
        files_[1].name = "BOOT/" + base + ".SYS";
        for (EditedFile& f : files_)
            f.loaded = testing::LoadedText(Read(f.name));
    }

    void LeftEditor() {
        if (menu_ != Cells()) {
            throw SoakFailure("the editor left the screen changed at" +
                              Differences(menu_, Cells()));
        }
        if (platform::MaxAvail() != heap_) throw SoakFailure("the editor kept heap blocks");
        AcceptSaveOnTheWayOut();
        drive_.Check("after the editor");
        place_ = Place::Menu;
        back_from_editor_ = true;
    }

    // The run has ended; whether inside the editor. There that was a save that failed, where the
    // .BAT may have been saved before the .SYS failed, or a heap too small for the editor.
    bool EndOfRun() {
        if (place_ != Place::Editor) return false;
        AcceptSaveOnTheWayOut();
        return true;
    }

    // The status line is drawn before each command, with the text's length counting what the
    // line being edited has gained; the command's first key is read right after, with the record
    // as it stands: that is where the soak looks.
    void Status(const memo::MemoRecord& m) {
        records_[m.WinTop == 2 ? 0 : 1] = &m;
        active_ = &m;
    }

    // Before each command: the memo's invariants, and the files as saved from the memos as they
    // are now (right after a save, the memo that was not being edited holds the text it saved,
    // and the one being edited too, its line stored before the save).
    void BeforeCommand() {
        if (active_ == nullptr) return;
        const memo::MemoRecord& m = *std::exchange(active_, nullptr);
        if (const std::string fault = memo::CheckMemoText(m); !fault.empty())
            throw SoakFailure("a memo before a command: " + fault);
        for (std::size_t i = 0; i < 2; ++i) {
            EditedFile& f = files_[i];
            if (records_[i] != nullptr) {
                const memo::MemoRecord& r = *records_[i];
                f.seen = true;
                f.text.assign(reinterpret_cast<const char*>(r.Buffer), r.TextLen);
                f.line = r.CurLine;
                f.active = records_[i] == &m;
            }
            if (NeverWritten(f)) continue;
            const std::string bytes = Read(f.name);
            if (!drive_.Holds(f.name, bytes) && !Saved(f, bytes))
                throw SoakFailure(f.name + " holds bytes nobody saved");
        }
    }

  private:
    // A save as the editor is left, or as a failure ends the run: the memo being edited had its
    // line stored after the soak saw it last, so that line may differ.
    void AcceptSaveOnTheWayOut() {
        for (EditedFile& f : files_) {
            if (NeverWritten(f)) continue;
            const std::string bytes = Read(f.name);
            if (Saved(f, bytes) || drive_.Holds(f.name, bytes)) continue;
            const std::vector<std::string> saved = Lines(bytes), seen = Lines(f.text);
            bool same_but_the_line = f.active && bytes.ends_with('\x1A') &&
                                     bytes.find('\x1A') == bytes.size() - 1 &&
                                     saved.size() == seen.size();
            for (std::size_t i = 0; same_but_the_line && i < seen.size(); ++i)
                same_but_the_line = i + 1 == std::size_t(f.line) || saved[i] == seen[i];
            if (!same_but_the_line)
                throw SoakFailure(f.name + " holds bytes nobody saved, on the way out");
            ++tally_.saved;
            drive_.Allow(f.name, bytes);
        }
    }

    // A file of the entry that did not exist and has not been made (the first save makes it).
    bool NeverWritten(const EditedFile& f) const {
        return !drive_.Known(f.name) && !fs::exists(drive_.Path(f.name));
    }

    std::string Read(const std::string& name) const { return testing::ReadFile(drive_.Path(name)); }

    // Whether bytes are the text of f's memo, and then a version of the file.
    bool Saved(const EditedFile& f, const std::string& bytes) {
        if (bytes != (f.seen ? f.text : f.loaded)) return false;
        tally_.saved += !drive_.Holds(f.name, bytes);
        drive_.Allow(f.name, bytes);
        return true;
    }

    void Wrap() {
        if (pick::Settings.PickKeyReader != PickReader) {
            pick_reader = pick::Settings.PickKeyReader;
            pick::Settings.PickKeyReader = PickReader;
            // The first wait of a run is the menu's, through the reader it had then.
            if (place_ == Place::Elsewhere) AtMenu();
        }
        if (pick::Settings.PickHelpHook != nullptr && pick::Settings.PickHelpHook != HelpHook) {
            help_hook = pick::Settings.PickHelpHook;
            pick::Settings.PickHelpHook = HelpHook;
        }
        if (memo::Settings.MemoKeyReader != MemoReader) {
            memo_reader = memo::Settings.MemoKeyReader;
            memo::Settings.MemoKeyReader = MemoReader;
        }
        // The editor installs its hook at every opening, before its first command.
        if (memo::Settings.MemoStatusHook != nullptr &&
            memo::Settings.MemoStatusHook != StatusHook) {
            status_hook = memo::Settings.MemoStatusHook;
            memo::Settings.MemoStatusHook = StatusHook;
        }
    }

    int Roll(int sides) { return std::uniform_int_distribution<int>(0, sides - 1)(random_); }
    std::uint8_t Col() { return static_cast<std::uint8_t>(1 + Roll(platform::ScreenCols())); }
    std::uint8_t Row() { return static_cast<std::uint8_t>(1 + Roll(platform::ScreenRows())); }
    template <std::size_t n>
    KeyWord OneOf(const KeyWord (&keys)[n]) {
        return keys[static_cast<std::size_t>(Roll(static_cast<int>(n)))];
    }

    void Note(std::string event) {
        if (recent_.size() == 40) recent_.erase(recent_.begin());
        recent_.push_back(std::move(event));
    }
    void Keys(std::initializer_list<KeyWord> keys) {
        for (const KeyWord key : keys) {
            char text[8];
            std::snprintf(text, sizeof text, "%04X", key);
            Note(text);
        }
        Machine::Keys(keys);
    }
    void Mouse(std::uint8_t buttons, std::uint8_t col, std::uint8_t row) {
        Note("mouse" + std::to_string(buttons) + "@" + std::to_string(col) + "," +
             std::to_string(row));
        Machine::Mouse(buttons, col, row);
    }
    void Break() {
        Note("break");
        Machine::Break();
    }

    void Click(std::uint8_t buttons, std::uint8_t col, std::uint8_t row) {
        Mouse(buttons, col, row);
        if (buttons == (platform::kLeftButton | platform::kRightButton) && Roll(2) == 0) {
            Mouse(platform::kLeftButton, col, row);  // pressed one after the other
            Mouse(buttons, col, row);
        }
        Mouse(0, col, row);
    }

    // Once the budget is spent, the way out of wherever the program waits.
    void Leave() {
        if (++leaving_ > 1000) throw SoakFailure("the program does not end");
        Keys({place_ == Place::Editor && Roll(2) == 0 ? platform::CharKey('Y') : platform::kEsc});
    }

    void Next() {
        if (events_ == 0) return Leave();
        --events_;
        if (place_ == Place::Editor) return EditorEvent();
        MenuEvent();
    }

    void MenuEvent() {
        static const KeyWord kMoves[] = {
            platform::kUp,          platform::kDown,        platform::kPgUp,
            platform::kPgDn,        platform::kHome,        platform::kEnd,
            platform::kLeft,        platform::kRight,       platform::CtrlKey('E'),
            platform::CtrlKey('X'), platform::CtrlKey('R'), platform::CtrlKey('C'),
            platform::CtrlKey('Q'), platform::CharKey('g'), platform::CharKey('N'),
            platform::CharKey('w'), platform::CharKey('z'), platform::kTab,
            platform::kF10};
        const int roll = Roll(1000);
        if (roll < 4) return Keys({platform::kEnter});  // an installation and a restart
        if (roll < 7) return Keys({platform::kEsc});
        if (roll < 9) return Click(platform::kRightButton, Col(), Row());
        if (roll < 40) return Keys({platform::kF1});
        if (roll < 50) return Click(platform::kLeftButton | platform::kRightButton, Col(), Row());
        if (roll < 150) {
            // A click in the list's columns, where most land on an entry, its frame or its bar.
            const int middle = platform::ScreenCols() / 2;
            return Click(platform::kLeftButton, static_cast<std::uint8_t>(middle - 21 + Roll(43)),
                         static_cast<std::uint8_t>(7 + Roll(platform::ScreenRows() - 10)));
        }
        if (roll < 160) return Mouse(0, Col(), Row());
        if (roll < 170) return Break();
        if (roll < 180) return Keys({static_cast<KeyWord>(Roll(0x10000))});
        Keys({OneOf(kMoves)});
    }

    void EditorEvent() {
        static const KeyWord kKeys[] = {
            platform::kUp,          platform::kDown,          platform::kLeft,
            platform::kRight,       platform::kHome,          platform::kEnd,
            platform::kPgUp,        platform::kPgDn,          platform::kCtrlHome,
            platform::kCtrlEnd,     platform::kCtrlPgUp,      platform::kCtrlPgDn,
            platform::kCtrlLeft,    platform::kCtrlRight,     platform::kEnter,
            platform::kBackspace,   platform::kCtrlBackspace, platform::kDel,
            platform::kTab,         platform::kIns,           platform::kF1,
            platform::kF6,          platform::AltKey('R'),    platform::CtrlKey('Y'),
            platform::CtrlKey('T'), platform::CtrlKey('B'),   platform::CtrlKey('W'),
            platform::CtrlKey('Z'), platform::CtrlKey('N'),   platform::CtrlKey('I'),
            platform::CtrlKey('V'), platform::CtrlKey('O'),   platform::CharKey('N'),
            platform::CharKey('Y')};
        // Ctrl-Q and Ctrl-K begin sequences; what follows them is any of these.
        static const KeyWord kSecond[] = {
            platform::CharKey('y'), platform::CharKey('R'), platform::CtrlKey('C'),
            platform::CharKey('d'), platform::CharKey('s'), platform::CtrlKey('S'),
            platform::CharKey('x'), platform::CharKey('q'), platform::CharKey('b'),
            platform::kF1,          platform::kEsc};
        const int roll = Roll(1000);
        if (roll < 15) return Keys({platform::kF2});      // save both, go on
        if (roll < 18) return Keys({platform::kCtrlF2});  // save both and leave
        if (roll < 22) return Keys({platform::kEsc});     // leave, asking when changed
        if (roll < 25) return Keys({platform::kAltF2});
        if (roll < 45) return Keys({platform::CtrlKey('K'), OneOf(kSecond)});
        if (roll < 65) return Keys({platform::CtrlKey('Q'), OneOf(kSecond)});
        if (roll < 95) {
            const int middle = platform::ScreenRows() / 2;
            return Click(platform::kLeftButton, Col(),
                         static_cast<std::uint8_t>(2 + Roll(middle * 2 - 1)));
        }
        if (roll < 100) return Break();
        if (roll < 110) return Keys({static_cast<KeyWord>(Roll(0x10000))});
        if (roll < 400) return Keys({OneOf(kKeys)});
        // Typing: letters, blanks, digits and every other byte now and then.
        const int c = Roll(20) == 0 ? 1 + Roll(255) : " abcdefgh=SET PATH\\"[Roll(19)];
        Keys({platform::CharKey(static_cast<std::uint8_t>(c))});
    }

    std::mt19937_64& random_;
    std::uint64_t& events_;
    DriveModel& drive_;
    Tally& tally_;
    Place place_ = Place::Elsewhere;
    bool back_from_editor_ = false;
    std::vector<platform::Cell> menu_;  // the menu's screen as the editor found it
    std::uint32_t heap_ = 0;            // free heap then
    EditedFile files_[2];               // the .BAT in the upper memo, the .SYS in the lower
    const memo::MemoRecord* records_[2] = {};
    const memo::MemoRecord* active_ = nullptr;  // the memo whose command comes next
    int leaving_ = 0;
    std::vector<std::string> recent_;
};

KeyWord PickReader() {
    if (soak != nullptr) soak->AtMenu();
    return pick_reader();
}

KeyWord MemoReader() {
    if (soak != nullptr) soak->BeforeCommand();
    return memo_reader();
}

void HelpHook(std::uint8_t caller, pick::PickItemTextHook source, std::uint16_t item) {
    if (soak != nullptr) soak->OpenEditor(item);
    help_hook(caller, source, item);
    if (soak != nullptr) soak->LeftEditor();
}

void StatusHook(const memo::MemoRecord& m) {
    if (soak != nullptr) soak->Status(m);
    status_hook(m);
}

// --- The runs -----------------------------------------------------------------------------------

const fs::path kDemo = fs::path(VELLMORA_SOURCE_DIR) / "demo";

// What a configuration's file is installed as: its bytes before the first 1Ah.
std::string Installed(const fs::path& source) {
    const std::string bytes = testing::ReadFile(source);
    return bytes.substr(0, bytes.find('\x1A'));
}

TEST(Soak, RandomKeysAndMouseAcrossTheMenuAndTheEditorLoseNothing) {
    testing::TempDrive drive;
    fs::copy(kDemo, drive.root(), fs::copy_options::recursive);
    // A file that cannot be saved: the editor's save ends the run with its message.
    drive.MakeReadOnly("BOOT/DRIVERS.SYS");
    fs::current_path(drive.Path("BOOT"));
    DriveModel model(drive.root());
    const int descriptors = OpenDescriptors();

    std::mt19937_64 random(options.seed);
    std::uint64_t events = options.events;
    Tally tally;
    const char* const kTails[] = {"", "", "", "/C", "/c", "GAMES"};
    const platform::MachineConfig kScreens[] = {
        {.cols = 80, .rows = 25, .mouse_present = true},
        {.cols = 80, .rows = 25, .mouse_present = false},
        {.cols = 80, .rows = 50, .video_mode = 7, .mouse_present = true},
        {.cols = 132, .rows = 43, .mouse_present = true},
        // Too little heap for the editor's two buffers: F1 ends the run with error 203.
        {.cols = 80, .rows = 25, .mouse_present = true, .heap_limit = 100000},
    };
    try {
        while (events > 0) {
            const std::string tail = kTails[random() % std::size(kTails)];
            const auto when = [&] {
                return "run " + std::to_string(tally.runs + 1) + " (seed " +
                       std::to_string(options.seed) + ", event " +
                       std::to_string(options.events - events) + ")";
            };
            Outcome outcome;
            const platform::MachineConfig& screen = kScreens[random() % std::size(kScreens)];
            const std::uint64_t visits = tally.visits;
            bool in_editor = false;
            {
                Soak machine(screen, random, events, model, tally);
                try {
                    outcome = testing::RunProgram(tail);
                    in_editor = machine.EndOfRun();
                } catch (const SoakFailure& failure) {
                    throw SoakFailure(when() + ": " + failure.what() + "\nthe latest events:" +
                                      machine.Recent() + "\nthe screen:\n" + machine.Screen());
                }
            }
            ++tally.runs;
            if (outcome.kind == Outcome::Kind::Restart) {
                const bool warm = outcome.reset_flag == platform::kWarmBootFlag;
                const bool cold_asked = tail == "/C" || tail == "/c";
                if (warm == cold_asked) throw SoakFailure(when() + ": the wrong restart");
                ++(warm ? tally.warm : tally.cold);
                const std::string base =
                    tail == "GAMES"
                        ? "GAMES"
                        : std::string(app::State.Catalog.Entry(app::State.CurrentEntry).BaseName);
                for (const auto& [ext, root] :
                     {std::pair{".BAT", "AUTOEXEC.BAT"}, std::pair{".SYS", "CONFIG.SYS"}}) {
                    const fs::path source = drive.Path("BOOT/" + base + ext);
                    if (fs::exists(source)) model.Allow(root, Installed(source));
                }
            } else if (outcome.exit_code == 1) {
                ++tally.quits;
                tally.ended_in_editor += in_editor;
            } else if (outcome.exit_code == 203 && screen.heap_limit < 2 * 65521 &&
                       tally.visits > visits) {
                ++tally.heap_overflows;
            } else {
                throw SoakFailure(when() + ": exit code " + std::to_string(outcome.exit_code));
            }
            model.Check(when());
            if (OpenDescriptors() != descriptors) throw SoakFailure(when() + ": a descriptor left");
        }
    } catch (const SoakFailure& failure) {
        FAIL() << failure.what();
    }
    const auto n = [](std::uint64_t count) { return std::to_string(count); };
    std::printf(
        "%s\n",
        ("soak: seed " + n(options.seed) + ", " + n(options.events) + " events in " +
         n(tally.runs) + " runs: " + n(tally.warm) + " warm and " + n(tally.cold) +
         " cold restarts, " + n(tally.quits) + " exits with code 1 (" + n(tally.ended_in_editor) +
         " of them from the editor), " + n(tally.heap_overflows) + " with 203; " + n(tally.visits) +
         " editor visits, " + n(tally.saved) + " new file versions saved")
            .c_str());
    EXPECT_GT(tally.warm + tally.cold, 0u);
    EXPECT_GT(tally.quits, 0u);
    EXPECT_GT(tally.visits, 0u);
    EXPECT_GT(tally.saved, 0u);
}

}  // namespace
}  // namespace vellmora

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with("--events=")) {
            vellmora::options.events = std::strtoull(argv[i] + 9, nullptr, 10);
        } else if (arg.starts_with("--seed=")) {
            vellmora::options.seed = std::strtoull(argv[i] + 7, nullptr, 10);
        } else {
            std::fprintf(stderr, "soak_test: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    return RUN_ALL_TESTS();
}
