#pragma once

// The program on a disk image: started as vellmora-image (the name it is installed under beside
// vellmora), or as vellmora with VELLMORA_DRIVE naming an image. The image's FAT volume becomes
// the drive, and the folder that holds VELLMORA.CFG its current folder, before the run goes on as
// on any drive: the same program, the same messages, nothing copied out.
//
//   vellmora-image [--partition N] IMAGE[@@OFFSET] [FOLDER] [vellmora's arguments]

#include <optional>
#include <span>
#include <string_view>

namespace vellmora::app {

// For a run on an image: opens its volume as the drive and enters the catalogue's folder, leaving
// in arguments what is vellmora's own (its host options, a base name, /C). Ends the run, with the
// exit code, for --help, --version and every refusal (one line on standard error, nothing
// written). Any other run is left as it is, and so are its arguments.
std::optional<int> StartOnImage(std::string_view program_name, std::span<char* const>& arguments);

}  // namespace vellmora::app
