#pragma once

// What making a backup and restoring one share: the two root files and their names in a backup's
// folder, the block files pass through, the setting's folder and how a DOS failure is told.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "app/backup.h"
#include "platform/dosfile.h"

namespace vellmora::app {

struct RootFile {
    const char* dos_name;  // on the drive; in a backup's folder without its "\\"
    bool RootFiles::*replaced;
    std::optional<platform::Sha256> WrittenFiles::*written;

    const char* kept_name() const { return dos_name + 1; }
};
inline constexpr RootFile kRootFiles[] = {
    {"\\AUTOEXEC.BAT", &RootFiles::autoexec, &WrittenFiles::autoexec},
    {"\\CONFIG.SYS", &RootFiles::config, &WrittenFiles::config},
};
inline constexpr std::size_t kRootFileCount = std::size(kRootFiles);

// Files pass through this many bytes at a time.
inline constexpr std::uint32_t kBlockSize = 65536;
using Block = std::array<char, kBlockSize>;

inline std::string SettingFolder() {
    const char* folder = std::getenv("VELLMORA_BACKUP");
    return folder != nullptr ? folder : "";
}

inline std::string DosFailure(const char* what, std::string_view name, platform::DosError error) {
    return std::string(what) + " " + std::string(name) + " (DOS error " + std::to_string(error) +
           ")";
}

}  // namespace vellmora::app
