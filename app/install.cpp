#include "app/install.h"

#include <cstdint>
#include <optional>
#include <string>

#include "app/backup.h"
#include "app/channels.h"
#include "app/command_line.h"
#include "app/state.h"
#include "platform/bounded_string.h"
#include "platform/dosfile.h"
#include "platform/drive_lock.h"
#include "platform/restart.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "platform/text_file.h"

namespace vellmora::app {

using platform::IOCheck;

bool FileExists(std::string_view name) {
    if (name.empty()) return false;  // whatever the platform's open would make of it
    platform::DosFile file;
    if (file.Open(name, platform::Access::ReadWrite) != 0) return false;
    return file.Close() == 0;
}

void CopyStartupFile(std::string_view source, std::string_view destination,
                     platform::Sha256* written) {
    platform::TextFile& input = CatalogFile();
    platform::TextFile& output = OutputFile();

    IOCheck(input.Reset(source));
    // The copy keeps the source's date so that a directory listing shows when the pair was made;
    // an unreadable stamp is no reason to refuse the installation.
    platform::DosDateTime stamp;
    if (input.GetTime(stamp) != 0) stamp = {};

    // Written beside the destination and put in its place at the close (or with the pair's other
    // file, inside InstallConfiguration), so that a copy failing part of the way leaves the old
    // start-up file whole.
    IOCheck(output.RewriteThroughTemp(destination));
    // The text up to the first 1Ah, as DOS reads a text file, in the blocks the input channel
    // hands out.
    for (auto block = input.ReadBlock(); !block.empty(); block = input.ReadBlock()) {
        output.Write(block);
        IOCheck(output.Error());
        if (written) written->Add({reinterpret_cast<const char*>(block.data()), block.size()});
    }
    // The date goes with the copy before it is in place: the destination never stands there
    // with the time of the copy, and nothing is left to fail once it is in place.
    output.SetTime(stamp);
    IOCheck(input.Close());
    IOCheck(output.Close());
}

namespace {

// One installation, restore or save at a time on the drive, from the backup to the journal line,
// so that two never mix their files.
void TakeTheDrive(platform::DriveLock& lock) {
    if (const std::string failure = lock.Take(
            platform::kDrivePatience,
            [] { platform::WriteLn("Waiting for another Vellmora to finish with this drive..."); });
        !failure.empty()) {
        State.HostMessage = "nothing was installed: " + failure;
        platform::Halt(1);
    }
}

// Both copies are made before either is put in place, so that a failure (or Ctrl-Break) anywhere
// leaves the old pair: one configuration's AUTOEXEC.BAT over another's CONFIG.SYS would be a boot
// that neither describes. The digests only for a journal: they take longer than the copy itself.
void ReplacePair(const platform::String& bat, const platform::String& sys, bool journalled,
                 WrittenFiles& written) {
    const auto digest = [&](std::optional<platform::Sha256>& file) {
        return journalled ? &file.emplace() : nullptr;
    };
    platform::ReplaceTogether pair;
    const bool copy_bat = FileExists(bat);
    if (copy_bat) CopyStartupFile(bat, "\\AUTOEXEC.BAT", digest(written.autoexec));
    const bool copy_sys = FileExists(sys);
    if (copy_sys) CopyStartupFile(sys, "\\CONFIG.SYS", digest(written.config));
    const platform::DosError placed = pair.Commit();
    State.Installed.AutoexecReplaced = copy_bat && pair.InPlace(0);
    State.Installed.ConfigReplaced = copy_sys && pair.InPlace(copy_bat ? 1 : 0);
    IOCheck(placed);
}

}  // namespace

void InstallConfiguration(std::string_view base_name) {
    platform::DriveLock lock;
    TakeTheDrive(lock);

    const platform::String bat = platform::String(base_name) + ".BAT";
    const platform::String sys = platform::String(base_name) + ".SYS";
    State.Installed = {.BaseName = std::string(base_name)};
    const RootFiles replacing{.autoexec = FileExists(bat), .config = FileExists(sys)};
    State.ConfigFilesFound = replacing.autoexec || replacing.config;
    if (!State.ConfigFilesFound) return;

    // The old start-up files are safe before the first of them is replaced, or nothing is.
    Backup backup;
    if (const std::string failure = backup.Make(replacing); !failure.empty()) {
        State.HostMessage = "nothing was installed, as the backup failed: " + failure;
        platform::Halt(1);
    }
    State.Installed.BackupFolder = backup.Made();
    WrittenFiles written;
    ReplacePair(bat, sys, backup.Journalled(), written);
    // On a disk image the pair reaches the image only now; a commit that fails leaves the old one.
    if (const std::string failure = lock.CommitWrites(); !failure.empty()) {
        State.Installed.AutoexecReplaced = State.Installed.ConfigReplaced = false;
        State.HostMessage = "nothing was installed: " + failure;
        platform::Halt(1);
    }
    // The installation stands; a journal that cannot take its line is no reason to undo it.
    const char* restart = ColdRestartRequested() ? "cold" : "warm";
    if (const std::string failure = backup.Journal(base_name, restart, written); !failure.empty())
        State.HostMessage = "the installation's journal line is missing: " + failure;
}

void WarmRestart() {
    platform::ResetFlag() = platform::kWarmBootFlag;
    platform::JumpToResetVector();
}

void ColdRestart() {
    platform::ResetFlag() = 0x0000;
    platform::JumpToResetVector();
}

}  // namespace vellmora::app
