#pragma once

// The program's own state, program-wide and alive for the whole run: the catalogue, the pick list
// colours, the highlighted entry and the installer's result. One object, reset with
// `State = AppState{}` to what a run starts with.

#include <cstdint>
#include <string>
#include <vector>

#include "app/catalog.h"
#include "pick/settings.h"

namespace vellmora::app {

// What the last InstallConfiguration did, for the lines on standard error at the end of the run.
struct Installation {
    std::string BaseName;           // the base name it was given; empty while none ran
    bool AutoexecReplaced = false;  // \AUTOEXEC.BAT now holds the configuration's .BAT file
    bool ConfigReplaced = false;    // \CONFIG.SYS its .SYS file
    std::string BackupFolder = {};  // the host folder the old start-up files were kept in, if any
};

struct AppState {
    ConfigCatalog Catalog;            // read once in menu mode
    pick::PickColorSet PickColors{};  // filled once in menu mode for the adapter
    std::uint16_t CurrentEntry = 1;   // the menu's highlighted entry, kept over every PickItem
    bool ConfigFilesFound = false;    // set by every InstallConfiguration
    Installation Installed;           // likewise
    // For standard error once the screen is given back: why the backup stopped an installation,
    // why its journal line is missing, or the editor's message that ended the run.
    std::string HostMessage;
    // Likewise, the drive's failures behind what the screen showed on the way (a configuration
    // file the editor showed empty or could not save), each a line without its "vellmora: ".
    std::vector<std::string> KeptFailures;
    bool CatalogMissing = false;  // menu mode found no VELLMORA.CFG to read
};

extern AppState State;

}  // namespace vellmora::app
