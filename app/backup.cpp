/*
 * Copies the root start-up files about to be replaced into a new host folder and appends
 * tab-separated lines to the journal beside it. Make comes first: it fixes the folder, the time
 * and the list of copies that Journal, KeptCopy and Discard work from. Failures travel as strings,
 * empty meaning success; once the journal has taken the trial append, a failure in Make is rolled
 * back through Discard.
 */
#include "app/backup.h"

#include <cstdint>
#include <cstdio>

#include "app/backup_files.h"
#include "platform/code_page.h"
#include "platform/host_files.h"
#include "platform/sha256.h"

namespace vellmora::app {
namespace {

using platform::DosDateTime;
using platform::DosError;

std::string TimeText(const char* format, const std::tm* when) {
    char text[64];
    const std::size_t size = std::strftime(text, sizeof text, format, when);
    return {text, size};
}

// A base name as the journal writes it: one field of a line, readable on the host.
std::string JournalText(std::string_view base_name) {
    std::string text;
    for (const char c : platform::HighBytesToUtf8(base_name)) {
        // Plain char may be signed: without the cast, UTF-8 bytes from 80h up could compare as
        // negative and be escaped.
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            text += c;
            continue;
        }
        // Holds the backslash, the x, two hex digits and the closing NUL: a tab, which would split
        // the field, becomes \x09.
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        text += escaped;
    }
    return text;
}

// Copies the root file, when it is there, to a new host file that keeps its date.
std::string KeepRootFile(const RootFile& file, const std::string& path, bool& kept) {
    platform::DosFile from;
    kept = false;
    if (const DosError error = from.Open(file.dos_name, platform::Access::ReadOnly)) {
        if (error == platform::kFileNotFound) return {};  // nothing there yet to lose
        return DosFailure("cannot read", file.dos_name, error);
    }
    DosDateTime stamp;
    // A date that cannot be read does not stop the copy, which goes on with a zeroed stamp.
    if (from.GetTime(stamp) != 0) stamp = {};
    platform::HostFile to;
    if (std::string failure = to.CreateNew(path); !failure.empty()) return failure;
    Block block;
    for (;;) {
        std::uint32_t done = 0;
        if (const DosError error = from.Read(block.data(), kBlockSize, done))
            return DosFailure("cannot read", file.dos_name, error);
        if (done == 0) break;
        if (std::string failure = to.Write({block.data(), done}); !failure.empty()) return failure;
    }
    if (const DosError error = from.Close()) return DosFailure("cannot read", file.dos_name, error);
    if (std::string failure = to.Finish(stamp); !failure.empty()) return failure;
    // Set only after Finish succeeds, so that Make lists complete copies alone; a missing root
    // file leaves it false without a failure.
    kept = true;
    return {};
}

}  // namespace

std::string BackupSettingProblem() {
    const std::string folder = SettingFolder();
    if (folder.empty()) return {};
    if (!platform::IsHostFolder(folder)) return "VELLMORA_BACKUP names no folder: " + folder;
    if (std::string problem = platform::DigestProblem(); !problem.empty())
        return "VELLMORA_BACKUP keeps a journal of the files' digests, and " + problem;
    return {};
}

std::string Backup::Make(RootFiles replacing) {
    folder_ = SettingFolder();
    if (folder_.empty()) return {};
    when_ = std::time(nullptr);
    const std::string journal = folder_ + "/" + kJournalName;
    // Asked before the empty append, which creates a missing journal: afterwards a journal made
    // here would look like one already there.
    journal_made_ = !platform::HostNameTaken(journal);
    if (std::string failure = platform::AppendToHostFile(journal, ""); !failure.empty()) {
        return failure;
    }
    if (std::string failure = platform::MakeNewHostFolder(
            folder_, TimeText("%Y-%m-%d_%H%M%SZ", std::gmtime(&when_)), made_);
        !failure.empty()) {
        // Cleared first, so that Discard does not try to remove a folder this call failed to make.
        made_.clear();
        Discard();
        return failure;
    }
    // A backup that fails part of the way is taken back whole, so that no restore finds it.
    const std::string made = folder_ + "/" + made_;
    std::string failure;
    for (const RootFile& file : kRootFiles) {
        if (!(replacing.*file.replaced)) continue;
        bool kept = false;
        failure = KeepRootFile(file, made + "/" + file.kept_name(), kept);
        if (!failure.empty()) break;
        if (kept) kept_.push_back(made + "/" + file.kept_name());
    }
    if (failure.empty()) failure = platform::SyncHostFolder(made);
    if (!failure.empty()) Discard();
    return failure;
}

// The copies go before their folder, which is removed only when empty. The state is cleared at the
// end, so a second call removes nothing and KeptCopy finds no copy.
void Backup::Discard() {
    for (const std::string& file : kept_)
        platform::RemoveHostFile(file);
    if (!made_.empty()) platform::RemoveEmptyHostFolder(folder_ + "/" + made_);
    if (journal_made_) platform::RemoveEmptyHostFile(folder_ + "/" + kJournalName);
    kept_.clear();
    made_.clear();
    journal_made_ = false;
}

std::string Backup::KeptCopy(std::string_view kept_name) const {
    for (const std::string& copy : kept_) {
        // The slash makes the whole last part of the path count: "CONFIG.SYS" does not match a
        // copy ending in "/OLDCONFIG.SYS".
        if (copy.ends_with("/" + std::string(kept_name))) return copy;
    }
    return {};
}

std::string Backup::Journal(std::string_view base_name, std::string_view restart,
                            const WrittenFiles& written) const {
    if (folder_.empty()) return {};
    // when_ is still the moment taken in Make, so the line's local time and the UTC time asked for
    // in the folder's name are the same second, however long the installation took.
    std::string line = TimeText("%Y-%m-%dT%H:%M:%S%z", std::localtime(&when_)) + '\t' + made_ +
                       '\t' + JournalText(base_name) + '\t' + std::string(restart);
    for (const RootFile& file : kRootFiles) {
        if (const std::optional<platform::Sha256>& digest = written.*file.written) {
            line += '\t' + std::string(file.kept_name()) + ' ' + std::to_string(digest->Size()) +
                    ' ' + digest->Hex();
        }
    }
    return platform::AppendToHostFile(folder_ + "/" + kJournalName, line + '\n');
}

}  // namespace vellmora::app
