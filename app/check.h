#pragma once

// vellmora --check [NAME]: the start's own checks, then a reading of the catalogue and of every
// pair it names (or of NAME's pair alone), each problem a line "FILE:LINE: message" on standard
// output, as compilers print theirs. Everything is read through the DOS file services, so a disk
// image is checked as a folder is.

#include <string>
#include <string_view>

namespace vellmora::app {

// start_problem: why the run could not start (the settings, the drive, the restart), or empty.
// Returns 0 when nothing was found, 1 otherwise.
int RunCheck(std::string_view base_name, const std::string& start_problem);

}  // namespace vellmora::app
