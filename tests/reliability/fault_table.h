#pragma once

// What the fault tables share: a fault in words for a failing row, the check that a table names
// every call of its kind that the run makes, and whether the drive can take the unnamed mode.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "platform/file_faults.h"

namespace vellmora::testing {

inline std::string Describe(const platform::faults::Fault& f) {
    static constexpr const char* kNames[] = {"open",  "create", "read",  "write",
                                             "flush", "close",  "rename"};
    std::string text =
        std::string(kNames[static_cast<std::size_t>(f.call)]) + " #" + std::to_string(f.nth);
    if (f.error != 0) text += " fails with errno " + std::to_string(f.error);
    if (f.moved >= 0) text += " moves " + std::to_string(f.moved) + " bytes";
    if (f.signal != 0) text += " meets signal " + std::to_string(f.signal);
    return text;
}

// For each kind of call in faults, the call after the last one named: a plan for it must not
// fire, or the table leaves a call of the run untried.
inline std::vector<platform::faults::Fault> OnePastTheLast(
    const std::vector<platform::faults::Fault>& faults) {
    std::map<platform::faults::Call, std::uint32_t> last;
    for (const platform::faults::Fault& f : faults)
        last[f.call] = std::max(last[f.call], f.nth);
    std::vector<platform::faults::Fault> past;
    for (const auto& [call, nth] : last)
        past.push_back({.call = call, .nth = nth + 1, .error = EIO});
    return past;
}

// Which of two versions a file holds: "old", "new", or how long the other bytes are.
inline std::string Version(const std::string& bytes, const std::string& old_bytes,
                           const std::string& new_bytes) {
    if (bytes == old_bytes) return "old";
    if (bytes == new_bytes) return "new";
    return "other bytes (" + std::to_string(bytes.size()) + ")";
}

// Whether the drive's file system makes unnamed files, without which a save names its temporary
// file from the start. It says so when it makes none, so that a run shows which cases it left out.
inline bool MakesUnnamedFiles(const std::filesystem::path& folder) {
    const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::printf("unnamed temporary files skipped: %s makes none\n", folder.c_str());
        return false;
    }
    close(fd);
    return true;
}

// "Runtime error NNN at SSSS:OOOO." as a whole screen row.
inline std::regex RunErrorLine(int number) {
    char text[64];
    std::snprintf(text, sizeof text, "Runtime error %03d at [0-9A-F]{4}:[0-9A-F]{4}\\. *", number);
    return std::regex(text);
}

}  // namespace vellmora::testing
