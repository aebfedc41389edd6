#pragma once

// A way back from an installation. When VELLMORA_BACKUP names a folder, the root start-up files
// that an installation is about to replace are first copied, with their dates, into a new
// subfolder there named after the time ("2025-01-31_142502"), and the folder's journal gets a
// line for the installation once it is done. A restore puts a backup's files back in place.
// Without the setting none of this happens and nothing is written.
//
// The journal, "journal.txt", holds one line per installation and per restore, its fields
// separated by tabs: the local time (2025-01-31T14:25:02+0100), the backup's folder name, the base
// name (bytes from 80h up as their CP437 characters in UTF-8, control codes as \xNN), "warm" or
// "cold", and for every root file written its name, size in bytes and SHA-256, separated by
// blanks. A restore gives "--restore" and the folder it took as its base name (no DOS base name
// starts with two dashes) and "-" for the restart.

#include <ctime>
#include <string>
#include <string_view>

namespace vellmora::app {

// Which of \AUTOEXEC.BAT and \CONFIG.SYS an installation or a restore writes.
struct RootFiles {
    bool autoexec = false;
    bool config = false;
};

inline constexpr char kJournalName[] = "journal.txt";

// Why VELLMORA_BACKUP cannot serve (it names no folder), or empty; checked before a run starts.
std::string BackupSettingProblem();

// One installation's or restore's backup.
class Backup {
  public:
    // With the setting: copies those of the root files to be written that exist into a new
    // subfolder and checks that the journal can be written to. Returns why that failed, or empty;
    // on a failure nothing on the drive has been touched.
    std::string Make(RootFiles replacing);

    // With the setting: appends the journal line for what was written, as the drive holds it now.
    std::string Journal(std::string_view base_name, std::string_view restart,
                        RootFiles written) const;

  private:
    std::string folder_;  // the setting's folder; empty without it
    std::string made_;    // the new backup's folder name in it
    std::time_t when_ = 0;
};

// Puts a backup's files back as the root start-up files, each through a temporary file renamed
// into place, with the date the backup kept; with the setting, what it replaces is backed up first
// and the restore is journalled. which is a backup's path (it holds a "/"), a folder name in
// VELLMORA_BACKUP, or empty for the latest backup there. Returns why it failed, or empty; report
// gets a line for every file restored.
std::string RestoreBackup(std::string_view which, std::string& report);

}  // namespace vellmora::app
