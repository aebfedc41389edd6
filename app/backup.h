#pragma once

// A way back from an installation. When VELLMORA_BACKUP names a folder, the root start-up files
// that an installation is about to replace are first copied, with their dates, into a new
// subfolder there named after the time in UTC ("2025-01-31_132502Z"), and the folder's journal gets
// a line for the installation once it is done. A restore puts a backup's files back in place.
// Without the setting none of this happens and nothing is written.
//
// The journal, "journal.txt", holds one line per installation and per restore, its fields
// separated by tabs: the local time (2025-01-31T14:25:02+0100), the backup's folder name, the base
// name (bytes from 80h up as their CP437 characters in UTF-8, control codes as \xNN), "warm" or
// "cold", and for every root file written its name, size in bytes and SHA-256 of the bytes
// written, separated by blanks. A restore gives "--restore" and the folder it took as its base
// name (no DOS base name starts with two dashes) and "-" for the restart.
//
// Every file in the backups is read and written a block at a time, whatever its size; none is
// taken through a link, and what is no regular file is refused at once.

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sha256.h"

namespace vellmora::app {

// Which of \AUTOEXEC.BAT and \CONFIG.SYS an installation or a restore replaces.
struct RootFiles {
    bool autoexec = false;
    bool config = false;
};

// What an installation or a restore wrote to each root file it wrote: the bytes' digest and size.
struct WrittenFiles {
    std::optional<platform::Sha256> autoexec;
    std::optional<platform::Sha256> config;
};

inline constexpr char kJournalName[] = "journal.txt";

// Why VELLMORA_BACKUP cannot serve (it names no folder, or no digest can be taken for its
// journal), or empty; checked before a run starts.
std::string BackupSettingProblem();

// One installation's or restore's backup.
class Backup {
  public:
    // With the setting: checks that the journal can take a line, then copies those of the root
    // files to be replaced that exist into a new subfolder. Returns why that failed, or empty; on a
    // failure nothing on the drive or in the backups has changed.
    std::string Make(RootFiles replacing);

    // With the setting, which Journal needs digests for.
    bool Journalled() const { return !folder_.empty(); }

    // The host path of the backup's folder once Make has made it, or empty.
    std::string Made() const { return made_.empty() ? "" : folder_ + "/" + made_; }

    // With the setting: appends the journal line for what was written.
    std::string Journal(std::string_view base_name, std::string_view restart,
                        const WrittenFiles& written) const;

    // The host path of the copy kept of a root file (its name without the "\\"), or empty when it
    // was not there to keep.
    std::string KeptCopy(std::string_view kept_name) const;

    // Takes the backup back whole (and the journal, when it was made empty for it), for an
    // operation that changed nothing after all.
    void Discard();

  private:
    std::string folder_;             // the setting's folder; empty without it
    std::string made_;               // the new backup's folder name in it
    std::vector<std::string> kept_;  // the copies in it
    bool journal_made_ = false;      // the journal was made for this backup, empty
    std::time_t when_ = 0;
};

}  // namespace vellmora::app
