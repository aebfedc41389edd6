// Every host call beneath the installer and the catalogue made to fail, one at a time: each run
// ends as the program's rules say (the run-time error exit with its number, the missing-catalogue
// message, or the restart when the failure changes nothing), and every file on the drive is
// either its old bytes or the whole new ones, with no temporary file left beside them.

#include "platform/file_faults.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "app/state.h"
#include "platform/headless/headless.h"
#include "platform/host_path.h"
#include "platform/keys.h"
#include "platform/restart.h"
#include "platform/runtime.h"
#include "tests/app/run_program.h"
#include "tests/reliability/fault_table.h"
#include "tests/support/host_features.h"
#include "tests/support/temp_drive.h"

namespace vellmora {
namespace {

using platform::Outcome;
using platform::faults::Call;
using platform::faults::Fault;
using platform::faults::Plan;
using testing::Describe;
using testing::OnePastTheLast;
using testing::RunErrorLine;
using testing::Version;

// --- The installer ------------------------------------------------------------------------------

// A configuration whose .BAT takes two blocks of the copy's 10240-byte buffers and whose .SYS
// takes part of one, over start-up files of other bytes. The temporary files are named ones, as
// on a FAT drive, which has no unnamed files.
class InstallFaults : public ::testing::Test {
  protected:
    InstallFaults() {
        platform::host::HostFeatures().unnamed_temp = false;
        drive.Write("GAMES.BAT", kNewAutoexec);
        drive.Write("GAMES.SYS", kNewConfig);
    }

    struct Result {
        Outcome outcome;
        std::string row6;
        bool fired;
    };
    Result Install(std::vector<Fault> faults) {
        drive.Write("AUTOEXEC.BAT", kOldAutoexec);
        drive.Write("CONFIG.SYS", kOldConfig);
        drive.SetModified("AUTOEXEC.BAT", kOldTime);
        drive.SetModified("CONFIG.SYS", kOldTime);
        const platform::headless::Machine machine;
        const Plan plan(std::move(faults));
        const Outcome outcome = testing::RunProgram("GAMES");
        return {outcome, machine.Row(6), plan.AllFired()};
    }

    // Which version a root file holds, its date included when it is the old one.
    std::string RootVersion(const char* name, const std::string& old_bytes,
                            const std::string& new_bytes) const {
        const std::string version = Version(drive.Read(name), old_bytes, new_bytes);
        if (version == "old" && drive.Modified(name) != kOldTime) return "old bytes, another date";
        return version;
    }

    static inline const std::time_t kOldTime = testing::LocalTime(1993, 3, 1, 8, 0, 0);
    static inline const std::string kOldAutoexec = "@ECHO OFF\r\nPATH C:\\DOS\r\n";
    static inline const std::string kOldConfig = "FILES=20\r\n";
    static inline const std::string kNewAutoexec = [] {
        std::string text;
        for (int i = 0; text.size() < 12000; ++i)
            text += "REM line " + std::to_string(i) + " of the games batch file\r\n";
        return text;
    }();
    static inline const std::string kNewConfig = "DEVICE=C:\\DOS\\HIMEM.SYS\r\nFILES=30\r\n";
    testing::HostFeaturesSaved features_;
    testing::TempDrive drive;
};

// How a run ends: the warm restart (exit 0 here), or the run-time error exit with its number.
struct InstallCase {
    Fault fault;
    int exit;
    bool autoexec_new, config_new;
};

// The calls of "VELLMORA GAMES", in order: the existence of the .BAT and of the .SYS tested (open,
// close); the .BAT's tested again before its copy (open, close), the copy (open, the temporary
// file's folder and the file itself, four reads of which the last two find the end, a write of the
// full buffer, the input's close, the rest written, the flush, the close); then the same for the
// .SYS, with one block and three reads; then the pair put in place: the old \AUTOEXEC.BAT kept
// open (open), each renamed into place and its folder flushed. A failure anywhere before the
// second rename leaves the old pair; the second rename's failure puts the first file back.
TEST_F(InstallFaults, EachFailureEndsAsTheRulesSayAndLeavesTheOldPairOrTheNewOne) {
    const InstallCase cases[] = {
        // A failed first test: the other file stands for the configuration, and the test before
        // the copy finds the file again.
        {{.call = Call::Open, .nth = 1, .error = EACCES}, 0, true, true},
        {{.call = Call::Open, .nth = 2, .error = EACCES}, 0, true, true},
        // The .BAT's test before its copy fails: only the .SYS is installed.
        {{.call = Call::Open, .nth = 3, .error = EACCES}, 0, false, true},
        {{.call = Call::Open, .nth = 4, .error = EACCES}, 5, false, false},
        {{.call = Call::Open, .nth = 4, .error = EMFILE}, 4, false, false},
        // The .SYS's test before its copy fails: only the .BAT is installed.
        {{.call = Call::Open, .nth = 5, .error = EACCES}, 0, true, false},
        {{.call = Call::Open, .nth = 6, .error = EACCES}, 5, false, false},
        {{.call = Call::Open, .nth = 7, .error = EACCES}, 5, false, false},

        {{.call = Call::Create, .nth = 1, .error = EACCES}, 5, false, false},
        {{.call = Call::Create, .nth = 2, .error = ENOSPC}, 101, false, false},
        {{.call = Call::Create, .nth = 3, .error = EROFS}, 5, false, false},
        {{.call = Call::Create, .nth = 4, .error = EDQUOT}, 101, false, false},

        {{.call = Call::Read, .nth = 1, .error = EIO}, 100, false, false},
        {{.call = Call::Read, .nth = 2, .error = EIO}, 100, false, false},
        {{.call = Call::Read, .nth = 3, .error = EIO}, 100, false, false},
        {{.call = Call::Read, .nth = 4, .error = EIO}, 100, false, false},
        {{.call = Call::Read, .nth = 5, .error = EIO}, 100, false, false},
        {{.call = Call::Read, .nth = 6, .error = EIO}, 100, false, false},
        {{.call = Call::Read, .nth = 7, .error = EIO}, 100, false, false},
        // Reads that return part of what was asked for, or are interrupted, are taken up again.
        {{.call = Call::Read, .nth = 1, .moved = 1}, 0, true, true},
        {{.call = Call::Read, .nth = 2, .error = EINTR}, 0, true, true},

        {{.call = Call::Write, .nth = 1, .error = ENOSPC}, 101, false, false},
        {{.call = Call::Write, .nth = 2, .error = EFBIG}, 101, false, false},
        {{.call = Call::Write, .nth = 3, .error = EIO}, 101, false, false},
        {{.call = Call::Write, .nth = 1, .moved = 0}, 101, false, false},
        {{.call = Call::Write, .nth = 1, .moved = 7}, 0, true, true},
        {{.call = Call::Write, .nth = 3, .error = EINTR}, 0, true, true},

        {{.call = Call::Flush, .nth = 1, .error = EIO}, 101, false, false},
        {{.call = Call::Flush, .nth = 2, .error = ENOSPC}, 101, false, false},
        // The folders' flushes come after the renames: the new files are in place.
        {{.call = Call::Flush, .nth = 3, .error = EIO}, 0, true, true},
        {{.call = Call::Flush, .nth = 4, .error = EIO}, 0, true, true},

        // The closes of the existence tests make a file count as missing.
        {{.call = Call::Close, .nth = 1, .error = EIO}, 0, true, true},
        {{.call = Call::Close, .nth = 2, .error = EIO}, 0, true, true},
        {{.call = Call::Close, .nth = 3, .error = EIO}, 0, false, true},
        {{.call = Call::Close, .nth = 4, .error = EIO}, 101, false, false},
        {{.call = Call::Close, .nth = 5, .error = EIO}, 101, false, false},
        {{.call = Call::Close, .nth = 6, .error = EIO}, 0, true, false},
        {{.call = Call::Close, .nth = 7, .error = EIO}, 101, false, false},
        {{.call = Call::Close, .nth = 8, .error = EIO}, 101, false, false},

        {{.call = Call::Rename, .nth = 1, .error = EACCES}, 5, false, false},
        // \AUTOEXEC.BAT is in place when \CONFIG.SYS's rename fails: it is put back.
        {{.call = Call::Rename, .nth = 2, .error = EIO}, 5, false, false},
    };
    std::vector<Fault> faults;
    for (const InstallCase& c : cases) {
        faults.push_back(c.fault);
        const Result result = Install({c.fault});
        const std::string what = Describe(c.fault);
        EXPECT_TRUE(result.fired) << what;
        if (c.exit == 0) {
            EXPECT_EQ(result.outcome.kind, Outcome::Kind::Restart) << what;
            EXPECT_EQ(result.outcome.reset_flag, platform::kWarmBootFlag) << what;
        } else {
            EXPECT_EQ(result.outcome.kind, Outcome::Kind::Exit) << what;
            EXPECT_EQ(result.outcome.exit_code, c.exit) << what;
            EXPECT_TRUE(std::regex_match(result.row6, RunErrorLine(c.exit)))
                << what << ": row 6 " << result.row6;
        }
        EXPECT_EQ(RootVersion("AUTOEXEC.BAT", kOldAutoexec, kNewAutoexec),
                  c.autoexec_new ? "new" : "old")
            << what;
        EXPECT_EQ(RootVersion("CONFIG.SYS", kOldConfig, kNewConfig), c.config_new ? "new" : "old")
            << what;
        EXPECT_TRUE(drive.Read("GAMES.BAT") == kNewAutoexec) << what << ": GAMES.BAT changed";
        EXPECT_EQ(drive.Listing(), "AUTOEXEC.BAT CONFIG.SYS GAMES.BAT GAMES.SYS") << what;
    }
    for (const Fault& past : OnePastTheLast(faults)) {
        const Result result = Install({past});
        EXPECT_FALSE(result.fired) << "the table leaves out " << Describe(past);
        EXPECT_EQ(result.outcome.kind, Outcome::Kind::Restart) << Describe(past);
    }
}

// --- The installer's backups -----------------------------------------------------------------

// With VELLMORA_BACKUP: the old start-up files are copied into a new folder of the backups before
// anything is replaced, and the installation is journalled after.
class BackupFaults : public InstallFaults {
  protected:
    BackupFaults() { setenv("VELLMORA_BACKUP", backups.c_str(), 1); }
    ~BackupFaults() override { unsetenv("VELLMORA_BACKUP"); }

    // The folders made in the backups and what they hold, and the journal's lines.
    struct Backups {
        std::vector<std::string> folders;
        bool whole = true;  // every folder holds both old files
        std::vector<std::string> journal;
    };
    Backups Kept() const {
        Backups kept;
        for (const auto& entry : std::filesystem::directory_iterator(backups)) {
            if (!entry.is_directory()) continue;
            kept.folders.push_back(entry.path().filename());
            kept.whole =
                kept.whole &&
                drive.Read("backups/" + kept.folders.back() + "/AUTOEXEC.BAT") == kOldAutoexec &&
                drive.Read("backups/" + kept.folders.back() + "/CONFIG.SYS") == kOldConfig;
        }
        const std::string journal =
            drive.Exists("backups/journal.txt") ? drive.Read("backups/journal.txt") : std::string();
        for (std::size_t at = 0, end; (end = journal.find('\n', at)) != std::string::npos;
             at = end + 1)
            kept.journal.push_back(journal.substr(at, end - at));
        if (!journal.empty() && journal.back() != '\n') kept.journal.push_back("a part of a line");
        return kept;
    }
    Result Install(std::vector<Fault> faults) {
        std::filesystem::remove_all(backups);
        std::filesystem::create_directory(backups);
        return InstallFaults::Install(std::move(faults));
    }

    const std::filesystem::path backups = drive.Path("backups");
};

struct BackupCase {
    std::vector<Fault> faults;
    bool installed;   // the restart, both start-up files new; otherwise exit code 1, both old
    bool journalled;  // the journal holds the installation's line
    // Or the installation after the backup ends with this run-time error, the backup kept and
    // both start-up files old.
    int run_error = 0;
};

// The calls the backups add, in order: the journal tried (made if missing, closed); the backup's
// folder made; each root file copied a block at a time (the root file opened, its copy made, a
// block read that takes the file and one that finds its end, the copy written, one more read
// finding the end, the root file closed, the copy flushed and closed); the folder flushed (open,
// flush). Then the installation, and the journal's line appended (open, write, flush, close) with
// the digests of the bytes the copies wrote, nothing read back.
TEST_F(BackupFaults, AFailedBackupInstallsNothingAndAFailedJournalLineLeavesNoPart) {
    const BackupCase cases[] = {
        {{{.call = Call::Create, .nth = 1, .error = EACCES}}, false, false},
        {{{.call = Call::Close, .nth = 3, .error = EIO}}, false, false},
        {{{.call = Call::Create, .nth = 2, .error = ENOSPC}}, false, false},
        {{{.call = Call::Open, .nth = 3, .error = EACCES}}, false, false},
        {{{.call = Call::Create, .nth = 3, .error = EDQUOT}}, false, false},
        {{{.call = Call::Read, .nth = 1, .error = EIO}}, false, false},
        {{{.call = Call::Write, .nth = 1, .error = ENOSPC}}, false, false},
        {{{.call = Call::Write, .nth = 1, .moved = 0}}, false, false},
        {{{.call = Call::Write, .nth = 1, .moved = 2}}, true, true},
        {{{.call = Call::Read, .nth = 3, .error = EIO}}, false, false},
        {{{.call = Call::Close, .nth = 4, .error = EIO}}, false, false},
        {{{.call = Call::Flush, .nth = 1, .error = EIO}}, false, false},
        {{{.call = Call::Close, .nth = 5, .error = EIO}}, false, false},
        {{{.call = Call::Open, .nth = 4, .error = EMFILE}}, false, false},
        {{{.call = Call::Create, .nth = 4, .error = EACCES}}, false, false},
        {{{.call = Call::Read, .nth = 5, .error = EIO}}, false, false},
        {{{.call = Call::Write, .nth = 2, .error = EFBIG}}, false, false},
        {{{.call = Call::Close, .nth = 6, .error = EIO}}, false, false},
        {{{.call = Call::Flush, .nth = 2, .error = EIO}}, false, false},
        {{{.call = Call::Close, .nth = 7, .error = EIO}}, false, false},
        {{{.call = Call::Open, .nth = 5, .error = EACCES}}, false, false},
        {{{.call = Call::Flush, .nth = 3, .error = EIO}}, false, false},
        // The installation stands whatever becomes of its journal line.
        {{{.call = Call::Create, .nth = 9, .error = ENOSPC}}, true, false},
        {{{.call = Call::Write, .nth = 6, .error = ENOSPC}}, true, false},
        // Part of the line written, then the disk full: the part is taken back.
        {{{.call = Call::Write, .nth = 6, .moved = 10},
          {.call = Call::Write, .nth = 7, .error = ENOSPC}},
         true,
         false},
        {{{.call = Call::Flush, .nth = 8, .error = EIO}}, true, false},
        // The line is on the disk when its close fails.
        {{{.call = Call::Close, .nth = 14, .error = EIO}}, true, true},
        // The installation's own last open (the old \AUTOEXEC.BAT kept to put back) and read (the
        // end of the .SYS): the run-time error ends it, and the backup stays.
        {{{.call = Call::Open, .nth = 10, .error = EACCES}}, true, false, 5},
        {{{.call = Call::Read, .nth = 13, .error = EIO}}, true, false, 100},
    };
    std::vector<Fault> faults;
    for (const BackupCase& c : cases) {
        faults.insert(faults.end(), c.faults.begin(), c.faults.end());
        std::string what;
        for (const Fault& f : c.faults)
            what += Describe(f) + "; ";
        const Result result = Install(c.faults);
        const Backups kept = Kept();
        EXPECT_TRUE(result.fired) << what;
        EXPECT_EQ(result.outcome.kind,
                  c.installed && c.run_error == 0 ? Outcome::Kind::Restart : Outcome::Kind::Exit)
            << what;
        if (c.run_error != 0) {
            EXPECT_EQ(result.outcome.exit_code, c.run_error) << what;
        }
        const char* version = c.installed && c.run_error == 0 ? "new" : "old";
        EXPECT_EQ(RootVersion("AUTOEXEC.BAT", kOldAutoexec, kNewAutoexec), version) << what;
        EXPECT_EQ(RootVersion("CONFIG.SYS", kOldConfig, kNewConfig), version) << what;
        if (c.installed) {
            EXPECT_EQ(kept.folders.size(), 1u) << what;
            EXPECT_TRUE(kept.whole) << what;
            if (!c.journalled && c.run_error == 0) {
                EXPECT_TRUE(app::State.HostMessage.starts_with(
                    "the installation's journal line is missing: "))
                    << what << ": " << app::State.HostMessage;
            }
        } else {
            EXPECT_EQ(result.outcome.exit_code, 1) << what;
            EXPECT_TRUE(
                app::State.HostMessage.starts_with("nothing was installed, as the backup failed: "))
                << what << ": " << app::State.HostMessage;
            EXPECT_TRUE(kept.folders.empty()) << what;
        }
        EXPECT_EQ(kept.journal.size(), c.journalled ? 1u : 0u) << what;
        EXPECT_EQ(drive.Listing(), "AUTOEXEC.BAT CONFIG.SYS GAMES.BAT GAMES.SYS backups") << what;
    }
    for (const Fault& past : OnePastTheLast(faults)) {
        const Result result = Install({past});
        EXPECT_FALSE(result.fired) << "the table leaves out " << Describe(past);
        EXPECT_EQ(Kept().journal.size(), 1u) << Describe(past);
    }
}

// --- The catalogue ------------------------------------------------------------------------------

struct CatalogueCase {
    Fault fault;
    int exit;
    std::uint8_t row;       // the row that tells how the run ended
    const char* text;       // what it says (a pattern for the run-time error)
    std::uint16_t entries;  // the catalogue's entries, where the menu was reached
};

constexpr char kNotFound[] = "Vellmora v1.1 conifguration file \"VELLMORA.CFG\" not found.";
constexpr char kTerminated[] = "Vellmora v1.1 terminated by <Esc>.";

// The calls of the menu's start with a catalogue of two entries: its existence tested (open,
// close), then read (open; a read that takes the whole file and one that finds the end, in one
// block read; one more that finds the end again; close). Esc then leaves the menu.
TEST(CatalogueFaults, EachFailureEndsAsTheRulesSayAndLeavesTheCatalogueAlone) {
    const std::string catalogue = "CLEAN\r\nClean boot\r\nNo drivers\r\nGAMES\r\nGames\r\nEMS\r\n";
    const CatalogueCase cases[] = {
        {{.call = Call::Open, .nth = 1, .error = EACCES}, 1, 7, kNotFound, 0},
        {{.call = Call::Close, .nth = 1, .error = EIO}, 1, 7, kNotFound, 0},
        {{.call = Call::Open, .nth = 2, .error = EACCES}, 5, 6, nullptr, 0},
        {{.call = Call::Open, .nth = 2, .error = EMFILE}, 4, 6, nullptr, 0},
        {{.call = Call::Read, .nth = 1, .error = EIO}, 100, 6, nullptr, 0},
        // The failure after the bytes arrived is the block read's failure all the same.
        {{.call = Call::Read, .nth = 2, .error = EIO}, 100, 6, nullptr, 0},
        {{.call = Call::Read, .nth = 3, .error = EIO}, 100, 6, nullptr, 2},
        {{.call = Call::Read, .nth = 1, .moved = 5}, 1, 8, kTerminated, 2},
        {{.call = Call::Read, .nth = 1, .error = EINTR}, 1, 8, kTerminated, 2},
        // A file that ends early (it was cut while being read) is a catalogue without entries,
        // and the menu ends as a quit does.
        {{.call = Call::Read, .nth = 1, .moved = 0}, 1, 8, kTerminated, 0},
        {{.call = Call::Close, .nth = 2, .error = EIO}, 101, 6, nullptr, 2},
    };
    std::vector<Fault> faults;
    for (const CatalogueCase& c : cases) {
        faults.push_back(c.fault);
        const std::string what = Describe(c.fault);
        testing::TempDrive drive;
        drive.Write("VELLMORA.CFG", catalogue);
        platform::headless::Machine machine;
        machine.Keys({platform::kEsc});
        const Plan plan({c.fault});
        const Outcome outcome = testing::RunProgram("");
        EXPECT_TRUE(plan.AllFired()) << what;
        EXPECT_EQ(outcome.kind, Outcome::Kind::Exit) << what;
        EXPECT_EQ(outcome.exit_code, c.exit) << what;
        const std::string row = machine.Row(c.row);
        if (c.text != nullptr) {
            EXPECT_EQ(row.substr(0, row.find_last_not_of(' ') + 1), c.text) << what;
        } else {
            EXPECT_TRUE(std::regex_match(row, RunErrorLine(c.exit))) << what << ": " << row;
        }
        EXPECT_EQ(app::State.Catalog.Count, c.entries) << what;
        EXPECT_EQ(drive.Read("VELLMORA.CFG"), catalogue) << what;
        EXPECT_EQ(drive.Listing(), "VELLMORA.CFG") << what;
    }
    for (const Fault& past : OnePastTheLast(faults)) {
        testing::TempDrive drive;
        drive.Write("VELLMORA.CFG", catalogue);
        platform::headless::Machine machine;
        machine.Keys({platform::kEsc});
        const Plan plan({past});
        testing::RunProgram("");
        EXPECT_FALSE(plan.AllFired()) << "the table leaves out " << Describe(past);
    }
}

}  // namespace
}  // namespace vellmora
