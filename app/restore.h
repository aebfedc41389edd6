#pragma once

// Taking an installation back from its backup (app/backup.h).

#include <string>
#include <string_view>

namespace vellmora::app {

// Puts a backup's files back as the root start-up files, both or neither: each is written whole to
// a temporary file beside the one it replaces, and only then are they put in place in turn, with
// the dates the backup kept. With the setting, what they replace is backed up first and the
// restore is journalled. which is a backup's path (it holds a "/"), the name of a backup's folder
// in VELLMORA_BACKUP, or empty for the latest backup there. Returns why it failed, or empty; report
// gets a line for every file restored.
std::string RestoreBackup(std::string_view which, std::string& report);

// The backups in VELLMORA_BACKUP, newest first, one a line: the folder's name, the root files it
// holds, and the journal's word on what it was kept for, tab-separated. Returns why they cannot
// be listed, or empty.
std::string ListBackups(std::string& listing);

}  // namespace vellmora::app
