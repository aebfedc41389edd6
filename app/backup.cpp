#include "app/backup.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "app/sha256.h"
#include "platform/code_page.h"
#include "platform/dosfile.h"
#include "platform/host_files.h"

namespace vellmora::app {
namespace {

using platform::DosDateTime;
using platform::DosError;

struct RootFile {
    const char* dos_name;  // on the drive; in a backup's folder without its "\\"
    bool RootFiles::*member;

    const char* kept_name() const { return dos_name + 1; }
};
constexpr RootFile kRootFiles[] = {
    {"\\AUTOEXEC.BAT", &RootFiles::autoexec},
    {"\\CONFIG.SYS", &RootFiles::config},
};

// A root file's bytes and date, as a backup keeps them.
struct Kept {
    const RootFile* file;
    std::string bytes;
    DosDateTime stamp;
};

std::string SettingFolder() {
    const char* folder = std::getenv("VELLMORA_BACKUP");
    return folder != nullptr ? folder : "";
}

std::string DosFailure(const char* what, std::string_view name, DosError error) {
    return std::string(what) + " " + std::string(name) + " (DOS error " + std::to_string(error) +
           ")";
}

// A file of the drive whole, with its date and time.
DosError ReadDosFile(std::string_view name, std::string& bytes, DosDateTime& stamp) {
    platform::DosFile file;
    if (const DosError error = file.Open(name, platform::Access::ReadOnly)) return error;
    if (file.GetTime(stamp) != 0) stamp = {};
    bytes.clear();
    char buffer[16384];
    for (;;) {
        std::uint32_t done = 0;
        if (const DosError error = file.Read(buffer, sizeof buffer, done)) return error;
        if (done == 0) break;
        bytes.append(buffer, done);
    }
    return file.Close();
}

// Puts bytes in the place of the drive's file through a temporary file renamed over it, as an
// installation writes, so that a failure on the way leaves the old file whole.
DosError ReplaceDosFile(std::string_view name, std::string_view bytes, DosDateTime stamp) {
    platform::DosFile file;
    if (const DosError error = file.CreateThroughTemp(name)) return error;
    std::uint32_t done = 0;
    if (const DosError error =
            file.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), done)) {
        return error;
    }
    file.SetTime(stamp);
    return file.Close();
}

std::string LocalTime(const char* format, std::time_t when) {
    char text[64];
    const std::size_t size = std::strftime(text, sizeof text, format, std::localtime(&when));
    return {text, size};
}

std::string DateText(DosDateTime stamp) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", 1980 + (stamp.date >> 9),
                  stamp.date >> 5 & 15, stamp.date & 31, stamp.time >> 11, stamp.time >> 5 & 63,
                  (stamp.time & 31) * 2);
    return text;
}

// A base name as the journal writes it: one field of a line, readable on the host.
std::string JournalText(std::string_view base_name) {
    std::string text;
    for (const char c : platform::HighBytesToUtf8(base_name)) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            text += c;
            continue;
        }
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        text += escaped;
    }
    return text;
}

// Where a backup's folder name stands among the others: its time stamp, then its number (1 for
// the first of its second, 2 for "-2" and so on). Nothing for a folder of another name.
std::optional<std::pair<std::string, int>> BackupOrder(std::string_view name) {
    constexpr std::string_view kForm = "0000-00-00_000000";
    if (name.size() < kForm.size()) return std::nullopt;
    for (std::size_t i = 0; i < kForm.size(); ++i) {
        const bool digit = name[i] >= '0' && name[i] <= '9';
        if (kForm[i] == '0' ? !digit : name[i] != kForm[i]) return std::nullopt;
    }
    int number = 1;
    if (std::string_view rest = name.substr(kForm.size()); !rest.empty()) {
        if (rest.front() != '-') return std::nullopt;
        rest.remove_prefix(1);
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
        if (error != std::errc{} || end != rest.data() + rest.size() || number < 2)
            return std::nullopt;
    }
    return std::pair{std::string(name.substr(0, kForm.size())), number};
}

std::string LatestBackup(const std::string& folder, std::string& latest) {
    std::vector<std::string> names;
    if (std::string failure = platform::ListHostFolders(folder, names); !failure.empty())
        return failure;
    std::optional<std::pair<std::string, int>> best;
    for (const std::string& name : names) {
        const auto order = BackupOrder(name);
        if (order && (!best || *order > *best)) {
            best = order;
            latest = name;
        }
    }
    return best ? "" : "there is no backup in " + folder;
}

}  // namespace

std::string BackupSettingProblem() {
    const std::string folder = SettingFolder();
    if (folder.empty() || platform::IsHostFolder(folder)) return {};
    return "VELLMORA_BACKUP names no folder: " + folder;
}

std::string Backup::Make(RootFiles replacing) {
    folder_ = SettingFolder();
    if (folder_.empty()) return {};
    when_ = std::time(nullptr);

    std::vector<Kept> kept;
    for (const RootFile& file : kRootFiles) {
        if (!(replacing.*file.member)) continue;
        Kept copy{&file, {}, {}};
        const DosError error = ReadDosFile(file.dos_name, copy.bytes, copy.stamp);
        if (error == platform::kFileNotFound) continue;  // nothing there yet to lose
        if (error != 0) return DosFailure("cannot read", file.dos_name, error);
        kept.push_back(std::move(copy));
    }

    if (std::string failure =
            platform::MakeNewHostFolder(folder_, LocalTime("%Y-%m-%d_%H%M%S", when_), made_);
        !failure.empty()) {
        return failure;
    }
    // A backup that fails part of the way is taken back whole, so that no restore finds it.
    const std::string made = folder_ + "/" + made_;
    std::vector<std::string> files;
    std::string failure;
    for (const Kept& copy : kept) {
        files.push_back(made + "/" + copy.file->kept_name());
        failure = platform::WriteNewHostFile(files.back(), copy.bytes, copy.stamp);
        if (!failure.empty()) {
            files.pop_back();
            break;
        }
    }
    if (failure.empty()) failure = platform::SyncHostFolder(made);
    if (failure.empty()) failure = platform::AppendToHostFile(folder_ + "/" + kJournalName, "");
    if (!failure.empty()) {
        for (const std::string& file : files)
            platform::RemoveHostFile(file);
        platform::RemoveEmptyHostFolder(made);
    }
    return failure;
}

std::string Backup::Journal(std::string_view base_name, std::string_view restart,
                            RootFiles written) const {
    if (folder_.empty()) return {};
    std::string line = LocalTime("%Y-%m-%dT%H:%M:%S%z", when_) + '\t' + made_ + '\t' +
                       JournalText(base_name) + '\t' + std::string(restart);
    for (const RootFile& file : kRootFiles) {
        if (!(written.*file.member)) continue;
        std::string bytes;
        DosDateTime stamp;
        if (const DosError error = ReadDosFile(file.dos_name, bytes, stamp))
            return DosFailure("cannot read back", file.dos_name, error);
        line += '\t' + std::string(file.kept_name()) + ' ' + std::to_string(bytes.size()) + ' ' +
                Sha256Hex(bytes);
    }
    return platform::AppendToHostFile(folder_ + "/" + kJournalName, line + '\n');
}

std::string RestoreBackup(std::string_view which, std::string& report) {
    const std::string setting = SettingFolder();
    std::string from(which);
    if (which.find('/') == std::string_view::npos) {
        if (setting.empty()) {
            return "VELLMORA_BACKUP is not set; give the backup's folder as a path (with a /)";
        }
        std::string name(which);
        if (name.empty()) {
            if (std::string failure = LatestBackup(setting, name); !failure.empty()) return failure;
        }
        from = setting + "/" + name;
    }
    while (from.size() > 1 && from.back() == '/')
        from.pop_back();
    if (!platform::IsHostFolder(from)) return "there is no backup folder " + from;

    std::vector<Kept> kept;
    RootFiles restoring;
    for (const RootFile& file : kRootFiles) {
        const std::string path = from + "/" + file.kept_name();
        if (!platform::IsHostFile(path)) continue;
        Kept copy{&file, {}, {}};
        if (std::string failure = platform::ReadHostFile(path, copy.bytes, copy.stamp);
            !failure.empty()) {
            return failure;
        }
        restoring.*file.member = true;
        kept.push_back(std::move(copy));
    }
    if (kept.empty()) return from + " holds neither AUTOEXEC.BAT nor CONFIG.SYS";

    Backup backup;
    if (std::string failure = backup.Make(restoring); !failure.empty())
        return "nothing was restored, as the backup of the start-up files failed: " + failure;
    for (const Kept& copy : kept) {
        if (const DosError error = ReplaceDosFile(copy.file->dos_name, copy.bytes, copy.stamp))
            return DosFailure("cannot restore", copy.file->dos_name, error);
        report += "restored " + std::string(copy.file->dos_name) + " (" +
                  std::to_string(copy.bytes.size()) + " bytes, " + DateText(copy.stamp) +
                  ") from " + from + "\n";
    }
    const std::string taken = from.substr(from.find_last_of('/') + 1);
    if (std::string failure = backup.Journal("--restore " + taken, "-", restoring);
        !failure.empty()) {
        return "the journal line of the restore is missing: " + failure;
    }
    return {};
}

}  // namespace vellmora::app
