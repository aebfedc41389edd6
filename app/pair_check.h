#pragma once

// What vellmora --check finds in a configuration's pair: files that are missing, refused (no
// write bit, a read-only mount), empty or cut short by a 1Ah, and the drivers and programs the
// pair names that are not on the drive, looked up as DOS would (case-insensitively, a program
// without its extension as .COM, .EXE or .BAT).

#include <string>
#include <string_view>
#include <vector>

namespace vellmora::app {

// One problem, printed as "FILE:LINE: message" (or "FILE: message" when line is 0), as compilers
// print theirs.
struct Finding {
    std::string file;
    std::size_t line = 0;
    std::string message;
};

// The problems of BaseName.BAT and BaseName.SYS. For a pair of which neither file or only one is
// there, the finding stands at file:line: the catalogue's line of the entry, or the command line's
// name with line 0.
void CheckPair(std::string_view base_name, const std::string& file, std::size_t line,
               std::vector<Finding>& findings);

}  // namespace vellmora::app
