#include "app/restore.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include "app/backup_files.h"
#include "platform/drive_lock.h"
#include "platform/host_files.h"

namespace vellmora::app {
namespace {

using platform::DosDateTime;
using platform::DosError;

// The file layer gives a DOS file's size as a signed 32-bit number: a backup file beyond it is no
// start-up file this program wrote, and is refused before a byte of it is read.
constexpr std::uint64_t kLargestStartupFile = 0x7FFFFFFF;

std::string DateText(DosDateTime stamp) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", 1980 + (stamp.date >> 9),
                  stamp.date >> 5 & 15, stamp.date & 31, stamp.time >> 11, stamp.time >> 5 & 63,
                  (stamp.time & 31) * 2);
    return text;
}

// Where a backup's folder name stands among the others: the moment it names, then its number (1
// for the first of its second, 2 for "-2" and so on). A name ending in "Z" gives UTC, which never
// goes back; the names of earlier versions, without it, gave local time and are read so. Nothing
// for a folder of another name.
std::optional<std::pair<std::time_t, int>> BackupOrder(std::string_view name) {
    constexpr std::string_view kForm = "0000-00-00_000000";
    if (name.size() < kForm.size()) return std::nullopt;
    for (std::size_t i = 0; i < kForm.size(); ++i) {
        const bool digit = name[i] >= '0' && name[i] <= '9';
        if (kForm[i] == '0' ? !digit : name[i] != kForm[i]) return std::nullopt;
    }
    const auto field = [&](std::size_t at, std::size_t digits) {
        int value = 0;
        std::from_chars(name.data() + at, name.data() + at + digits, value);
        return value;
    };
    std::tm moment{};
    moment.tm_year = field(0, 4) - 1900;
    moment.tm_mon = field(5, 2) - 1;
    moment.tm_mday = field(8, 2);
    moment.tm_hour = field(11, 2);
    moment.tm_min = field(13, 2);
    moment.tm_sec = field(15, 2);
    moment.tm_isdst = -1;

    std::string_view rest = name.substr(kForm.size());
    const bool utc = rest.starts_with('Z');
    if (utc) rest.remove_prefix(1);
    int number = 1;
    if (!rest.empty()) {
        if (rest.front() != '-') return std::nullopt;
        rest.remove_prefix(1);
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
        if (error != std::errc{} || end != rest.data() + rest.size() || number < 2)
            return std::nullopt;
    }
    return std::pair{utc ? timegm(&moment) : std::mktime(&moment), number};
}

std::string LatestBackup(const std::string& folder, std::string& latest) {
    std::vector<std::string> names;
    if (std::string failure = platform::ListHostFolders(folder, names); !failure.empty())
        return failure;
    std::optional<std::pair<std::time_t, int>> best;
    for (const std::string& name : names) {
        const auto order = BackupOrder(name);
        if (order && (!best || *order > *best)) {
            best = order;
            latest = name;
        }
    }
    return best ? "" : "there is no backup in " + folder;
}

// The folder of the backup that which names (RestoreBackup).
std::string BackupFolder(std::string_view which, std::string& from) {
    if (which.find('/') != std::string_view::npos) {
        from = which;
        while (from.size() > 1 && from.back() == '/')
            from.pop_back();
    } else {
        const std::string setting = SettingFolder();
        if (setting.empty())
            return "VELLMORA_BACKUP is not set; give the backup's folder as a path (with a /)";
        std::string name(which);
        if (name.empty()) {
            if (std::string failure = LatestBackup(setting, name); !failure.empty()) return failure;
        } else if (!BackupOrder(name)) {
            return "no backup is named " + name + "; a backup's folder is named after its time, " +
                   "as 2025-01-31_132502Z";
        }
        from = setting + "/" + name;
    }
    if (platform::IsHostLink(from)) return "cannot take " + from + ": it is a link";
    if (!platform::IsHostFolder(from)) return "there is no backup folder " + from;
    return {};
}

// Writes a host file's bytes, with its date, to a temporary file that is to replace the root file
// once to is closed; written takes their digest.
std::string WriteReplacement(platform::HostFile& from, const RootFile& file, platform::DosFile& to,
                             platform::Sha256& written) {
    if (const DosError error = to.CreateThroughTemp(file.dos_name))
        return DosFailure("cannot restore", file.dos_name, error);
    Block block;
    for (;;) {
        std::size_t done = 0;
        if (std::string failure = from.Read(block.data(), block.size(), done); !failure.empty())
            return failure;
        if (done == 0) break;
        std::uint32_t moved = 0;
        const DosError error = to.Write(block.data(), static_cast<std::uint32_t>(done), moved);
        if (error != 0 || moved < done)
            return DosFailure("cannot restore", file.dos_name, error ? error : platform::kDiskFull);
        written.Add({block.data(), done});
    }
    to.SetTime(from.Stamp());
    return {};
}

// Undoes a restored root file from the backup made just before: its copy there goes back, or, when
// there was none, the file goes again. Without the setting there is no such backup.
std::string PutBack(const RootFile& file, const Backup& backup) {
    if (!backup.Journalled()) return "without VELLMORA_BACKUP there is no backup to take it from";
    const std::string copy = backup.KeptCopy(file.kept_name());
    if (copy.empty()) {
        platform::DeleteDosFile(file.dos_name);
        return {};
    }
    platform::HostFile from;
    bool missing = false;
    if (std::string failure = from.OpenToRead(copy, kLargestStartupFile, missing);
        !failure.empty() || missing) {
        return missing ? copy + " is gone" : failure;
    }
    platform::DosFile to;
    platform::Sha256 written;
    if (std::string failure = WriteReplacement(from, file, to, written); !failure.empty())
        return failure;
    const DosError error = to.Close();
    return error ? DosFailure("cannot restore", file.dos_name, error) : "";
}

// One root file of a restore, on its way from the backup to the drive.
struct Restoring {
    platform::HostFile from;
    bool there = false;  // the backup holds it
    platform::DosFile to;
    platform::Sha256 written;
};
using RestoringFiles = std::array<Restoring, kRootFileCount>;

// Puts the replacements in place in turn. When one fails after another is in place, that one is
// put back as the backup made just before keeps it; undone tells whether that worked.
std::string CommitReplacements(RestoringFiles& files, const Backup& backup, bool& undone) {
    undone = true;
    for (std::size_t i = 0; i < kRootFileCount; ++i) {
        if (!files[i].there) continue;
        const DosError error = files[i].to.Close();
        if (error == 0) continue;
        std::string failure = DosFailure("cannot restore", kRootFiles[i].dos_name, error);
        for (std::size_t done = 0; done < i; ++done) {
            if (!files[done].there) continue;
            if (std::string left = PutBack(kRootFiles[done], backup); !left.empty()) {
                undone = false;
                failure += "; " + std::string(kRootFiles[done].dos_name) +
                           " is restored already and could not be put back: " + left;
            }
        }
        return failure;
    }
    return {};
}

// Opens the backup's copies of the start-up files; which of them it holds goes to restoring.
std::string OpenKeptCopies(const std::string& from, RestoringFiles& files, RootFiles& restoring) {
    for (std::size_t i = 0; i < kRootFileCount; ++i) {
        bool missing = false;
        if (std::string failure = files[i].from.OpenToRead(from + "/" + kRootFiles[i].kept_name(),
                                                           kLargestStartupFile, missing);
            !failure.empty()) {
            return "nothing was restored: " + failure;
        }
        files[i].there = !missing;
        restoring.*kRootFiles[i].replaced = files[i].there;
    }
    if (!restoring.autoexec && !restoring.config)
        return from + " holds neither AUTOEXEC.BAT nor CONFIG.SYS";
    return {};
}

// Both are written whole before either takes its place. The backup made just before goes with a
// restore that fails, unless it holds what could not be put back.
std::string ReplaceRootFiles(RestoringFiles& files, Backup& backup) {
    std::string failure;
    for (std::size_t i = 0; i < kRootFileCount && failure.empty(); ++i) {
        if (files[i].there)
            failure = WriteReplacement(files[i].from, kRootFiles[i], files[i].to, files[i].written);
    }
    bool undone = true;
    if (failure.empty()) failure = CommitReplacements(files, backup, undone);
    if (failure.empty()) return {};
    if (!undone) return "the restore stopped half-way: " + failure;
    backup.Discard();
    return "nothing was restored: " + failure;
}

// A restore done: a line of the report for each file put back, and the journal's line.
std::string RecordRestore(const RestoringFiles& files, const std::string& from,
                          const Backup& backup, std::string& report) {
    WrittenFiles written;
    for (std::size_t i = 0; i < kRootFileCount; ++i) {
        if (!files[i].there) continue;
        written.*kRootFiles[i].written = files[i].written;
        report += "restored " + std::string(kRootFiles[i].dos_name) + " (" +
                  std::to_string(files[i].written.Size()) + " bytes, " +
                  DateText(files[i].from.Stamp()) + ") from " + from + "\n";
    }
    const std::string taken = from.substr(from.find_last_of('/') + 1);
    if (std::string missing = backup.Journal("--restore " + taken, "-", written); !missing.empty())
        return "the journal line of the restore is missing: " + missing;
    return {};
}

void SayWaitingForTheDrive() {
    std::fputs("vellmora: waiting for another vellmora to finish with this drive\n", stderr);
}

}  // namespace

std::string RestoreBackup(std::string_view which, std::string& report) {
    std::string from;
    if (std::string failure = BackupFolder(which, from); !failure.empty()) return failure;
    RestoringFiles files;
    RootFiles restoring;
    if (std::string failure = OpenKeptCopies(from, files, restoring); !failure.empty())
        return failure;

    platform::DriveLock lock;
    if (std::string failure = lock.Take(platform::kDrivePatience, SayWaitingForTheDrive);
        !failure.empty()) {
        return "nothing was restored: " + failure;
    }
    Backup backup;
    if (std::string failure = backup.Make(restoring); !failure.empty())
        return "nothing was restored, as the backup of the start-up files failed: " + failure;
    if (std::string failure = ReplaceRootFiles(files, backup); !failure.empty()) return failure;
    // On a disk image the files reach it only now, whole or not at all.
    if (std::string failure = lock.CommitWrites(); !failure.empty())
        return "nothing was restored: " + failure;
    return RecordRestore(files, from, backup, report);
}

namespace {

// What the journal says of each backup: the installation or restore it was made for.
std::string JournalNotes(const std::string& setting,
                         std::vector<std::pair<std::string, std::string>>& notes) {
    platform::HostFile journal;
    bool missing = false;
    if (std::string failure =
            journal.OpenToRead(setting + "/" + kJournalName, kLargestStartupFile, missing);
        !failure.empty() || missing)
        return missing ? "" : failure;
    std::string text;
    Block block;
    for (std::size_t done = 0;;) {
        if (std::string failure = journal.Read(block.data(), block.size(), done); !failure.empty())
            return failure;
        if (done == 0) break;
        text.append(block.data(), done);
    }
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        std::vector<std::string_view> fields;
        for (std::string_view line(text.data() + at, end - at); !line.empty();) {
            const std::size_t tab = line.find('\t');
            fields.push_back(line.substr(0, tab));
            line = tab == std::string_view::npos ? "" : line.substr(tab + 1);
        }
        if (fields.size() < 4) continue;
        const std::string made_for = fields[2].starts_with("--restore")
                                         ? "kept before " + std::string(fields[2])
                                         : "kept before " + std::string(fields[2]) +
                                               " was installed (" + std::string(fields[3]) + ")";
        notes.emplace_back(fields[1], made_for + " at " + std::string(fields[0]));
    }
    return {};
}

}  // namespace

std::string ListBackups(std::string& listing) {
    const std::string setting = SettingFolder();
    if (setting.empty()) return "VELLMORA_BACKUP is not set, so there are no backups to list";
    std::vector<std::string> names;
    if (std::string failure = platform::ListHostFolders(setting, names); !failure.empty())
        return failure;
    std::vector<std::pair<std::pair<std::time_t, int>, std::string>> backups;
    for (const std::string& name : names)
        if (const auto order = BackupOrder(name)) backups.emplace_back(*order, name);
    std::sort(backups.begin(), backups.end(), std::greater<>());
    std::vector<std::pair<std::string, std::string>> notes;
    if (std::string failure = JournalNotes(setting, notes); !failure.empty()) return failure;
    for (const auto& [order, name] : backups) {
        std::string holds;
        for (const RootFile& file : kRootFiles)
            if (platform::HostNameTaken(setting + "/" + name + "/" + file.kept_name()))
                holds += (holds.empty() ? "" : " ") + std::string(file.dos_name);
        listing += name + "\t" + (holds.empty() ? "nothing" : holds);
        for (const auto& [folder, note] : notes)
            if (folder == name) listing += "\t" + note;
        listing += "\n";
    }
    return {};
}

}  // namespace vellmora::app
