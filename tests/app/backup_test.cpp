// The way back from an installation: with VELLMORA_BACKUP, the root files an installation
// replaces are kept with their dates in a new time-stamped folder, the journal gets a line for
// what was written, and a restore puts a backup back.

#include "app/backup.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "app/restore.h"
#include "app/state.h"
#include "platform/file_faults.h"
#include "platform/headless/headless.h"
#include "platform/host_path.h"
#include "platform/runtime.h"
#include "tests/app/run_program.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/host_features.h"
#include "tests/support/key_script.h"
#include "tests/support/startup_pair.h"
#include "tests/support/temp_drive.h"

namespace vellmora::app {
namespace {

namespace fs = std::filesystem;
using platform::Outcome;
using platform::faults::Call;
using platform::faults::Fault;
using platform::faults::Plan;
using testing::kGamesBat;
using testing::kGamesSys;
using testing::kOldAutoexec;
using testing::kOldConfig;
using testing::Listing;
using testing::LocalTime;
using testing::ReadFile;
using testing::RunProgram;
using testing::TempDrive;

// As sha256sum prints them.
constexpr char kGamesBatSha[] = "629d01eda0554a2c74460ebdbcc341ce744250df1bca7bc055a17e530258474b";
constexpr char kGamesSysSha[] = "8978aa1d34516606835439b95b3a51f1208e3f93f787651c05836f644bdc2c2d";
constexpr char kStamp[] = R"(\d{4}-\d\d-\d\d_\d{6}Z(-\d+)?)";

const std::time_t kOldTime = LocalTime(1994, 6, 15, 13, 45, 30);

// A drive with old start-up files and the GAMES pair, and a backup folder that VELLMORA_BACKUP
// names while the test runs.
class Backups : public ::testing::Test {
  protected:
    Backups() {
        std::string pattern = (fs::temp_directory_path() / "vellmora-backup-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        setenv("VELLMORA_BACKUP", folder.c_str(), 1);
        drive.Write("AUTOEXEC.BAT", kOldAutoexec);
        drive.Write("CONFIG.SYS", kOldConfig);
        drive.SetModified("AUTOEXEC.BAT", kOldTime);
        drive.SetModified("CONFIG.SYS", kOldTime + 2);
        drive.Write("GAMES.BAT", kGamesBat);
        drive.Write("GAMES.SYS", kGamesSys);
    }
    ~Backups() override {
        unsetenv("VELLMORA_BACKUP");
        fs::remove_all(folder);
    }

    // The backups' folder names, oldest first.
    std::vector<std::string> Made() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename();
            if (std::regex_match(name, std::regex(kStamp))) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> JournalLines() const {
        std::vector<std::string> lines;
        std::ifstream in(folder / kJournalName);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    std::time_t Modified(const fs::path& path) const {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
    }

    TempDrive drive;
    fs::path folder;
};

TEST_F(Backups, DirectModeKeepsTheReplacedFilesWithTheirDatesAndJournalsWhatItWrote) {
    platform::headless::Machine machine;
    const std::time_t before = std::time(nullptr);
    const Outcome outcome = RunProgram("GAMES");
    const std::time_t after = std::time(nullptr);
    ASSERT_EQ(outcome.kind, Outcome::Kind::Restart);
    EXPECT_EQ(drive.Read("AUTOEXEC.BAT"), kGamesBat);

    const std::vector<std::string> made = Made();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(std::regex_match(made[0], std::regex(kStamp))) << made[0];
    const fs::path backup = folder / made[0];
    EXPECT_EQ(Listing(backup), "AUTOEXEC.BAT CONFIG.SYS");
    EXPECT_EQ(ReadFile(backup / "AUTOEXEC.BAT"), kOldAutoexec);
    EXPECT_EQ(ReadFile(backup / "CONFIG.SYS"), kOldConfig);
    EXPECT_EQ(Modified(backup / "AUTOEXEC.BAT"), kOldTime);
    EXPECT_EQ(Modified(backup / "CONFIG.SYS"), kOldTime + 2);

    const std::vector<std::string> journal = JournalLines();
    ASSERT_EQ(journal.size(), 1u);
    std::smatch time;
    ASSERT_TRUE(std::regex_match(journal[0], time,
                                 std::regex(R"((\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d{4}))"
                                            "\t" +
                                            made[0] + "\tGAMES\twarm\tAUTOEXEC.BAT 21 " +
                                            kGamesBatSha + "\tCONFIG.SYS 25 " + kGamesSysSha)))
        << journal[0];
    // The folder is named after the moment in UTC, the journal in local time with its offset.
    std::vector<std::string> names, lines;
    for (std::time_t when = before; when <= after; ++when) {
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d_%H%M%SZ", std::gmtime(&when));
        names.push_back(text);
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", std::localtime(&when));
        lines.push_back(text);
    }
    EXPECT_NE(std::find(names.begin(), names.end(), made[0]), names.end()) << made[0];
    EXPECT_NE(std::find(lines.begin(), lines.end(), time[1].str()), lines.end()) << time[1];
    EXPECT_TRUE(State.HostMessage.empty()) << State.HostMessage;
}

// How much of the disk a host file takes.
std::uintmax_t Allocated(const fs::path& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<std::uintmax_t>(st.st_blocks) * 512 : 0;
}

// A start-up file with a hole in it (and one that ends in a hole) is kept with its holes: the
// backup holds the same bytes, its date, and takes no more of the disk than a few blocks.
TEST_F(Backups, ASparseStartUpFileStaysSparseInItsBackup) {
    constexpr std::uintmax_t kLittle = 1 << 20;
    const struct {
        const char* name;
        std::string head;
        std::uintmax_t hole;
        std::string tail;
    } files[] = {
        // The hole starts and ends inside a block of the file system.
        {"AUTOEXEC.BAT", "REM " + std::string(5000, 'x') + "\r\n", 4 << 20, "REM after it\r\n"},
        {"CONFIG.SYS", "FILES=20\r\n", 2 << 20, ""},
    };
    std::vector<std::string> sources;
    for (const auto& file : files) {
        const fs::path path = drive.Path(file.name);
        drive.Write(file.name, file.head);
        fs::resize_file(path, file.head.size() + file.hole);
        std::ofstream(path, std::ios::binary | std::ios::app) << file.tail;
        drive.SetModified(file.name, kOldTime);
        if (Allocated(path) >= kLittle) GTEST_SKIP() << "the file system here keeps no holes";
        sources.push_back(ReadFile(path));
    }

    platform::headless::Machine machine;
    ASSERT_EQ(RunProgram("GAMES").kind, Outcome::Kind::Restart);
    const std::vector<std::string> made = Made();
    ASSERT_EQ(made.size(), 1u);
    for (std::size_t i = 0; i < std::size(files); ++i) {
        SCOPED_TRACE(files[i].name);
        const fs::path copy = folder / made[0] / files[i].name;
        EXPECT_EQ(fs::file_size(copy), sources[i].size());
        EXPECT_TRUE(ReadFile(copy) == sources[i]);
        EXPECT_LT(Allocated(copy), kLittle);
        EXPECT_EQ(Modified(copy), kOldTime);
    }
}

TEST_F(Backups, OnlyTheFilesToBeReplacedAreKeptAndOnlyThoseWrittenAreJournalled) {
    struct Case {
        const char* name;
        std::vector<const char*> pair;  // the configuration's files, besides none
        bool fresh_drive;               // no root start-up files yet
        const char* tail;
        const char* kept;     // in the backup's folder
        const char* journal;  // the line's fields after the time and the folder
    } cases[] = {
        {"only a .BAT",
         {"ONE.BAT"},
         false,
         "ONE /C",
         "AUTOEXEC.BAT",
         "ONE\tcold\tAUTOEXEC.BAT 21 "},
        {"only a .SYS", {"ONE.SYS"}, false, "ONE", "CONFIG.SYS", "ONE\twarm\tCONFIG.SYS 25 "},
        {"a drive without start-up files",
         {"ONE.BAT", "ONE.SYS"},
         true,
         "ONE /c",
         "",
         "ONE\tcold\tAUTOEXEC.BAT 21 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directory(folder);
        fs::remove(drive.Path("ONE.BAT"));
        fs::remove(drive.Path("ONE.SYS"));
        if (c.fresh_drive) {
            fs::remove(drive.Path("AUTOEXEC.BAT"));
            fs::remove(drive.Path("CONFIG.SYS"));
        }
        for (const char* file : c.pair)
            drive.Write(file, std::string_view(file).ends_with(".BAT") ? kGamesBat : kGamesSys);
        platform::headless::Machine machine;
        const Outcome outcome = RunProgram(c.tail);
        ASSERT_EQ(outcome.kind, Outcome::Kind::Restart);
        const std::vector<std::string> made = Made();
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(Listing(folder / made[0]), c.kept);
        const std::vector<std::string> journal = JournalLines();
        ASSERT_EQ(journal.size(), 1u);
        const std::string fields = journal[0].substr(journal[0].find('\t', 25) + 1);
        EXPECT_TRUE(fields.starts_with(c.journal)) << journal[0];
        EXPECT_EQ(std::count(fields.begin(), fields.end(), '\t'),
                  1 + static_cast<long>(c.pair.size()))
            << journal[0];
    }
}

TEST_F(Backups, TheMenuBacksUpBeforeItInstallsTheChosenEntry) {
    drive.Write("VELLMORA.CFG",
                "CLEAN\r\nClean boot\r\nPlain DOS.\r\nGAMES\r\nGames\r\nWith EMS.\r\n");
    drive.Write("CLEAN.BAT", "@ECHO CLEAN\r\n");
    platform::headless::Machine machine;
    testing::ScriptInput(machine, "Down\nEnter");
    const Outcome outcome = RunProgram("");
    ASSERT_EQ(outcome.kind, Outcome::Kind::Restart);
    EXPECT_EQ(drive.Read("CONFIG.SYS"), kGamesSys);

    const std::vector<std::string> made = Made();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(ReadFile(folder / made[0] / "AUTOEXEC.BAT"), kOldAutoexec);
    EXPECT_EQ(ReadFile(folder / made[0] / "CONFIG.SYS"), kOldConfig);
    const std::vector<std::string> journal = JournalLines();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_TRUE(journal[0].ends_with("\t" + made[0] + "\tGAMES\twarm\tAUTOEXEC.BAT 21 " +
                                     kGamesBatSha + "\tCONFIG.SYS 25 " + kGamesSysSha))
        << journal[0];
}

TEST_F(Backups, ABaseNameIsJournalledReadablyOnOneLine) {
    drive.Write("VELLMORA.CFG", std::string("  SP\x84L\t\r\nGame\r\n\r\n"));
    drive.Write("  SP\u00e4L\t.BAT", kGamesBat);  // the card's UTF-8 form of 84h
    platform::headless::Machine machine;
    testing::ScriptInput(machine, "Enter");
    ASSERT_EQ(RunProgram("").kind, Outcome::Kind::Restart);
    const std::vector<std::string> journal = JournalLines();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_NE(journal[0].find("\t  SP\u00e4L\\x09\twarm\tAUTOEXEC.BAT 21 "), std::string::npos)
        << journal[0];
}

TEST_F(Backups, WithoutTheSettingNothingIsWrittenAndTheScreenIsTheSame) {
    std::string with_backup, without;
    {
        platform::headless::Machine machine;
        ASSERT_EQ(RunProgram("GAMES").kind, Outcome::Kind::Restart);
        with_backup = machine.Screen();
    }
    unsetenv("VELLMORA_BACKUP");
    fs::remove_all(folder);
    fs::create_directory(folder);
    drive.Write("AUTOEXEC.BAT", kOldAutoexec);
    drive.Write("CONFIG.SYS", kOldConfig);
    {
        platform::headless::Machine machine;
        ASSERT_EQ(RunProgram("GAMES").kind, Outcome::Kind::Restart);
        without = machine.Screen();
    }
    EXPECT_EQ(without, with_backup);
    EXPECT_EQ(Listing(folder), "");
    EXPECT_EQ(drive.Listing(), "AUTOEXEC.BAT CONFIG.SYS GAMES.BAT GAMES.SYS");
    EXPECT_EQ(drive.Read("AUTOEXEC.BAT"), kGamesBat);
}

// The backup fails: the installation stops before the first root file is replaced, exit code 1,
// with the reason for standard error; nothing of the failed backup is left to restore.
TEST_F(Backups, AFailingBackupLeavesTheDriveUntouched) {
    const fs::path journal = folder / kJournalName;
    std::optional<testing::FileSizeLimit> full_disk;
    struct Case {
        const char* name;
        std::function<void()> arrange;  // turns the backups' folder against the run
        const char* tail;
        const char* reason;
    } cases[] = {
        {"the folder is gone", [&] { fs::remove(folder); }, "GAMES", "cannot open"},
        {"the disk is full", [&] { full_disk.emplace(4); }, "GAMES", "cannot write"},
        {"the journal cannot be written", [&] { fs::create_directory(journal); }, "GAMES",
         "cannot open"},
        // Never followed, wherever it leads; never waited on.
        {"the journal is a link", [&] { fs::create_symlink(drive.Path("GAMES.BAT"), journal); }, "",
         "cannot take "},
        {"the journal is a FIFO", [&] { ASSERT_EQ(mkfifo(journal.c_str(), 0600), 0); }, "GAMES",
         "cannot take "},
    };
    drive.Write("VELLMORA.CFG", "GAMES\r\nGames\r\n\r\n");
    const std::string listing = drive.Listing();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directory(folder);
        c.arrange();

        platform::headless::Machine machine;
        if (*c.tail == '\0') testing::ScriptInput(machine, "Enter");
        const Outcome outcome = RunProgram(c.tail);
        full_disk.reset();

        EXPECT_EQ(outcome.kind, Outcome::Kind::Exit);
        EXPECT_EQ(outcome.exit_code, 1);
        EXPECT_TRUE(State.HostMessage.starts_with("nothing was installed, as the backup failed: " +
                                                  std::string(c.reason)))
            << State.HostMessage;
        EXPECT_EQ(drive.Read("AUTOEXEC.BAT"), kOldAutoexec);
        EXPECT_EQ(drive.Read("CONFIG.SYS"), kOldConfig);
        EXPECT_EQ(drive.Modified("AUTOEXEC.BAT"), kOldTime);
        EXPECT_EQ(drive.Read("GAMES.BAT"), kGamesBat);
        EXPECT_EQ(drive.Listing(), listing);
        if (fs::exists(folder)) {
            EXPECT_EQ(Made(), std::vector<std::string>{});
        }
        EXPECT_EQ(ReadFile(drive.Path("GAMES.BAT")), kGamesBat);  // what the link led to
    }
}

// A journal line that cannot be written once the files are in place leaves the installation
// standing: the restart follows, and the reason is there for standard error.
TEST_F(Backups, AJournalLineThatCannotBeWrittenLeavesTheInstallationStanding) {
    Outcome outcome;
    {
        const testing::FileSizeLimit full_disk(100);  // the files fit, the line of 240 bytes not
        platform::headless::Machine machine;
        outcome = RunProgram("GAMES");
    }
    EXPECT_EQ(outcome.kind, Outcome::Kind::Restart);
    EXPECT_EQ(drive.Read("AUTOEXEC.BAT"), kGamesBat);
    EXPECT_EQ(drive.Read("CONFIG.SYS"), kGamesSys);
    ASSERT_EQ(Made().size(), 1u);
    EXPECT_EQ(ReadFile(folder / Made()[0] / "AUTOEXEC.BAT"), kOldAutoexec);
    EXPECT_TRUE(State.HostMessage.starts_with(
        "the installation's journal line is missing: cannot write to " +
        (folder / kJournalName).string()))
        << State.HostMessage;
    EXPECT_EQ(ReadFile(folder / kJournalName), "");  // no part of the line either
}

// --- Restore ------------------------------------------------------------------------------------

// The dates hold also where the drive and the backups lie on a driver that drops a modification
// time set alone.
TEST_F(Backups, ARestorePutsTheLatestBackupBackAndKeepsWhatItReplaces) {
    platform::faults::Plan driver;
    driver.drops_lone_modification_time = true;
    {
        platform::headless::Machine machine;
        ASSERT_EQ(RunProgram("GAMES").kind, Outcome::Kind::Restart);
    }
    const std::string installed = Made().at(0);

    std::string report;
    EXPECT_EQ(RestoreBackup("", report), "");
    EXPECT_EQ(drive.Read("AUTOEXEC.BAT"), kOldAutoexec);
    EXPECT_EQ(drive.Read("CONFIG.SYS"), kOldConfig);
    EXPECT_EQ(drive.Modified("AUTOEXEC.BAT"), kOldTime);
    EXPECT_EQ(drive.Modified("CONFIG.SYS"), kOldTime + 2);
    EXPECT_EQ(drive.Listing(), "AUTOEXEC.BAT CONFIG.SYS GAMES.BAT GAMES.SYS");  // nothing left over
    const std::string from = (folder / installed).string();
    EXPECT_EQ(report, "restored \\AUTOEXEC.BAT (13 bytes, 1994-06-15 13:45:30) from " + from +
                          "\nrestored \\CONFIG.SYS (10 bytes, 1994-06-15 13:45:32) from " + from +
                          "\n");

    // What the restore replaced is a backup of its own, so that nothing is lost ...
    const std::vector<std::string> made = Made();
    ASSERT_EQ(made.size(), 2u);
    const std::string before_restore = made[0] == installed ? made[1] : made[0];
    EXPECT_EQ(ReadFile(folder / before_restore / "AUTOEXEC.BAT"), kGamesBat);
    EXPECT_EQ(ReadFile(folder / before_restore / "CONFIG.SYS"), kGamesSys);
    const std::vector<std::string> journal = JournalLines();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_TRUE(journal[1].ends_with(
        "\t" + before_restore + "\t--restore " + installed +
        "\t-\tAUTOEXEC.BAT 13 a65992172a62e15bb5bb33a1fa6c2d2792ae60a5be5f67b4cd7a7df58f525a1b"
        "\tCONFIG.SYS 10 8103f23262f588c81278e9e8a5ab7cd9a14f57e64992f00da3681f088c404ed1"))
        << journal[1];

    // ... and the backup named, by its folder name or by its path, goes back as well.
    for (const std::string& which : {before_restore, (folder / before_restore).string() + "/"}) {
        report.clear();
        EXPECT_EQ(RestoreBackup(which, report), "") << which;
        EXPECT_EQ(drive.Read("AUTOEXEC.BAT"), kGamesBat) << which;
        EXPECT_EQ(drive.Read("CONFIG.SYS"), kGamesSys) << which;
        EXPECT_NE(report.find("from " + (folder / before_restore).string() + "\n"),
                  std::string::npos)
            << report;
    }
}

// New backups are named in UTC, earlier ones in local time; the latest is the newest moment, then
// the highest number within its second, also where local time went back (here at the end of
// summer time in central Europe: 02:10 came twice).
TEST_F(Backups, TheLatestBackupIsTheNewestMomentAndNumber) {
    const std::string saved_tz = std::getenv("TZ") ? std::getenv("TZ") : "";
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    struct Case {
        std::vector<const char*> names;
        const char* latest;
    } cases[] = {
        {{"2024-12-01_090000", "2025-01-31_142502", "2025-01-31_142502-2", "2025-01-31_142502-10",
          "2025-01-31_132501Z", "2025-01-31_14250", "2099-01-01_000000-x", "2099-01-01_000000Zx",
          "notes"},
         "2025-01-31_142502-10"},
        // 01:50 summer time (23:50 UTC) as the old names gave it, then 02:10 summer time, then
        // 02:10 winter time an hour later.
        {{"2025-10-26_015000", "2025-10-26_001000Z", "2025-10-26_011000Z"}, "2025-10-26_011000Z"},
        {{"2025-10-26_011000Z", "2025-10-26_011000Z-2", "2025-10-26_015000"},
         "2025-10-26_011000Z-2"},
    };
    for (const Case& c : cases) {
        fs::remove_all(folder);
        fs::create_directory(folder);
        for (const char* name : c.names) {
            fs::create_directory(folder / name);
            std::ofstream(folder / name / "CONFIG.SYS") << name;
        }
        std::string report;
        EXPECT_EQ(RestoreBackup("", report), "");
        EXPECT_EQ(drive.Read("CONFIG.SYS"), c.latest);
        EXPECT_EQ(drive.Read("AUTOEXEC.BAT"), kOldAutoexec);  // not in that backup: left alone
    }
    if (saved_tz.empty())
        unsetenv("TZ");
    else
        setenv("TZ", saved_tz.c_str(), 1);
    tzset();
}

TEST_F(Backups, ARestoreThatCannotBeDoneSaysWhy) {
    fs::create_directory(folder / "2025-01-31_142502");  // an installation on a fresh drive
    fs::create_directory(folder / "EMPTY");
    const std::string empty = (folder / "EMPTY").string();
    struct Case {
        const char* which;
        std::string setting;  // VELLMORA_BACKUP, none when empty
        std::string failure;
    } cases[] = {
        {"", "", "VELLMORA_BACKUP is not set; give the backup's folder as a path (with a /)"},
        {"2025-01-31_142502", "", "VELLMORA_BACKUP is not set;"},
        {"", empty, "there is no backup in " + empty},
        {"", folder, "2025-01-31_142502 holds neither AUTOEXEC.BAT nor CONFIG.SYS"},
        {"2025-02-01_000000", folder, "there is no backup folder "},
        {"./nowhere", folder, "there is no backup folder ./nowhere"},
        // Only a backup's name is taken as one, never a way out of the folder.
        {"..", folder, "no backup is named ..; "},
        {".", folder, "no backup is named .; "},
        {"EMPTY", folder, "no backup is named EMPTY; "},
    };
    for (const Case& c : cases) {
        if (!c.setting.empty())
            setenv("VELLMORA_BACKUP", c.setting.c_str(), 1);
        else
            unsetenv("VELLMORA_BACKUP");
        std::string report;
        const std::string failure = RestoreBackup(c.which, report);
        EXPECT_NE(failure.find(c.failure), std::string::npos) << c.which << ": " << failure;
        EXPECT_EQ(report, "");
        EXPECT_EQ(drive.Read("AUTOEXEC.BAT"), kOldAutoexec);
        EXPECT_EQ(drive.Read("CONFIG.SYS"), kOldConfig);
    }
    EXPECT_EQ(Listing(folder), "2025-01-31_142502 EMPTY");
}

// What a backup's folder holds is taken only when it is a regular file of a size a start-up file
// can have, and never through a link: anything else is refused before a byte moves, at once
// (a FIFO is never waited on), and nothing changes on the drive or in the backups.
TEST_F(Backups, ARestoreRefusesWhatIsNoRegularFileOfTheBackupAtOnce) {
    const fs::path secret = folder.parent_path() / (folder.filename().string() + "-secret");
    testing::WriteFile(secret, "root:x:0:0\n");
    const std::string backup = (folder / "2025-01-31_142502Z").string();
    struct Case {
        const char* name;
        std::string failure;
    } cases[] = {
        {"a link to a file outside", "cannot take " + backup + "/CONFIG.SYS: it is a link"},
        {"a FIFO", "cannot take " + backup + "/CONFIG.SYS: it is no regular file"},
        {"a folder", "cannot take " + backup + "/CONFIG.SYS: it is no regular file"},
        {"3 GB", "cannot take " + backup + "/CONFIG.SYS: it holds 3000000000 bytes, more than"},
        {"the backup's folder a link", "cannot take " + backup + ": it is a link"},
    };
    // The latest backup is never a link; named, one is refused as above.
    const std::string no_latest = "there is no backup in " + folder.string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directory(folder);
        const std::string name = c.name;
        if (name == "the backup's folder a link") {
            fs::create_directory(secret.string() + "-folder");
            testing::WriteFile(secret.string() + "-folder/CONFIG.SYS", "FILES=99\r\n");
            fs::create_directory_symlink(secret.string() + "-folder", backup);
        } else {
            fs::create_directory(backup);
            testing::WriteFile(backup + "/AUTOEXEC.BAT", "@ECHO BACK\r\n");
        }
        const std::string config = backup + "/CONFIG.SYS";
        if (name == "a link to a file outside") fs::create_symlink(secret, config);
        if (name == "a FIFO") {
            ASSERT_EQ(mkfifo(config.c_str(), 0600), 0);
        }
        if (name == "a folder") fs::create_directory(config);
        if (name == "3 GB") {
            testing::WriteFile(config, "");
            fs::resize_file(config, 3000000000u);  // sparse: no room taken
        }

        for (const char* which : {"", "2025-01-31_142502Z"}) {
            std::string report;
            const std::string failure = RestoreBackup(which, report);
            const bool link_as_latest = *which == '\0' && name == "the backup's folder a link";
            EXPECT_NE(failure.find(link_as_latest ? no_latest : c.failure), std::string::npos)
                << failure;
            EXPECT_EQ(report, "");
        }
        EXPECT_EQ(drive.Read("AUTOEXEC.BAT"), kOldAutoexec);
        EXPECT_EQ(drive.Read("CONFIG.SYS"), kOldConfig);
        EXPECT_EQ(drive.Listing(), "AUTOEXEC.BAT CONFIG.SYS GAMES.BAT GAMES.SYS");
        EXPECT_EQ(Listing(folder), "2025-01-31_142502Z");
        fs::remove_all(secret.string() + "-folder");
    }
    EXPECT_EQ(ReadFile(secret), "root:x:0:0\n");
    fs::remove(secret);
}

// Both files are written whole beside the old ones before either takes its place, so a restore
// that fails on the second file leaves the old pair; one whose second rename fails puts the first
// back from the backup it made. Nothing is journalled then, and that backup goes again.
TEST_F(Backups, ARestoreThatFailsHalfWayLeavesTheOldPair) {
    const testing::HostFeaturesSaved features;
    platform::host::HostFeatures().unnamed_temp = false;  // one rename for each file
    struct Case {
        const char* name;
        std::vector<Fault> faults;
        std::string failure;
        bool first_restored;  // the put-back failed too
    } cases[] = {
        {"the second file read-only",
         {},
         "nothing was restored: cannot restore \\CONFIG.SYS (DOS error 5)",
         false},
        {"the disk full in the second file",
         {},
         "nothing was restored: cannot restore \\CONFIG.SYS (DOS error 101)",
         false},
        {"the second rename fails",
         {{.call = Call::Rename, .nth = 2, .error = EIO}},
         "nothing was restored: cannot restore \\CONFIG.SYS (DOS error ",
         false},
        {"so does the put-back",
         {{.call = Call::Rename, .nth = 2, .error = EIO},
          {.call = Call::Rename, .nth = 3, .error = EIO}},
         "the restore stopped half-way: cannot restore \\CONFIG.SYS (DOS error ",
         true},
    };
    const std::string big_config = "REM " + std::string(8000, 'x') + "\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directory(folder);
        drive.Write("AUTOEXEC.BAT", kOldAutoexec);
        drive.Write("CONFIG.SYS", kOldConfig);
        const fs::path backup = folder / "2025-01-31_142502Z";
        testing::WriteFile(backup / "AUTOEXEC.BAT", "@ECHO BACK\r\n");
        testing::WriteFile(backup / "CONFIG.SYS", big_config);
        const std::string name = c.name;
        if (name == "the second file read-only") drive.MakeReadOnly("CONFIG.SYS");
        std::optional<testing::FileSizeLimit> full_disk;
        if (name == "the disk full in the second file") full_disk.emplace(4096);

        std::string report, failure;
        {
            Plan plan(c.faults);
            failure = RestoreBackup("", report);
            EXPECT_TRUE(plan.AllFired());
        }
        full_disk.reset();
        EXPECT_TRUE(failure.starts_with(c.failure)) << failure;
        EXPECT_EQ(report, "");
        EXPECT_EQ(drive.Read("AUTOEXEC.BAT"), c.first_restored ? "@ECHO BACK\r\n" : kOldAutoexec);
        EXPECT_EQ(drive.Read("CONFIG.SYS"), kOldConfig);
        EXPECT_EQ(drive.Listing(), "AUTOEXEC.BAT CONFIG.SYS GAMES.BAT GAMES.SYS");
        EXPECT_EQ(ReadFile(folder / kJournalName), "");
        // The restore's own backup is kept only while it holds what could not be put back.
        const std::vector<std::string> made = Made();
        ASSERT_EQ(made.size(), c.first_restored ? 2u : 1u);
        if (c.first_restored) {
            const std::string own = made[0] == backup.filename() ? made[1] : made[0];
            EXPECT_EQ(ReadFile(folder / own / "AUTOEXEC.BAT"), kOldAutoexec);
        }
        fs::permissions(drive.Path("CONFIG.SYS"), fs::perms::owner_write, fs::perm_options::add);
    }
}

// Without the setting a restore (of a path) makes no backup, so a first file already in place
// cannot be taken back when the second rename fails: the restore says it stopped half-way, and the
// first file stays as restored rather than go.
TEST_F(Backups, WithoutTheSettingARestoreThatStopsHalfWaySaysSo) {
    const testing::HostFeaturesSaved features;
    platform::host::HostFeatures().unnamed_temp = false;
    const fs::path backup = folder / "2025-01-31_142502Z";
    testing::WriteFile(backup / "AUTOEXEC.BAT", "@ECHO BACK\r\n");
    testing::WriteFile(backup / "CONFIG.SYS", "FILES=40\r\n");
    unsetenv("VELLMORA_BACKUP");
    std::string report, failure;
    {
        Plan plan({{.call = Call::Rename, .nth = 2, .error = EIO}});
        failure = RestoreBackup(backup.string(), report);
    }
    EXPECT_TRUE(failure.starts_with("the restore stopped half-way: cannot restore \\CONFIG.SYS"))
        << failure;
    EXPECT_NE(failure.find("\\AUTOEXEC.BAT is restored already and could not be put back"),
              std::string::npos)
        << failure;
    EXPECT_EQ(drive.Read("AUTOEXEC.BAT"), "@ECHO BACK\r\n");
    EXPECT_EQ(drive.Read("CONFIG.SYS"), kOldConfig);
    EXPECT_EQ(drive.Listing(), "AUTOEXEC.BAT CONFIG.SYS GAMES.BAT GAMES.SYS");
}

}  // namespace
}  // namespace vellmora::app
