#pragma once

// Why the drive's last failed file operation failed, in words a user can act on. A DOS error
// number says little ("5", access denied); the drive knows which file it was working on, what it
// was doing with it and what the host answered, and keeps that here, so that the program can
// explain an error exit or a file it could not open, on a host folder and on a disk image alike.
//
// Every DosFile operation that fails leaves its failure here, replacing the one before; nothing
// that succeeds clears it.

#include <optional>
#include <string>

#include "platform/dos_types.h"

namespace vellmora::platform {

struct FileFailure {
    std::string file;    // the DOS name as the program gave it: "\CONFIG.SYS", "GAMES.SYS"
    std::string step;    // what the drive was doing: "creating its temporary file", "flushing it to
                         // the disk"; on an image "writing the image", "writing the undo journal"
    std::string reason;  // the host's answer: "read-only file system", "no space left on the
                         // drive", "permission denied: the file has no write bit (ATTRIB +R)"
    DosError error = 0;  // the number the operation gave the program
};

// The last failure since ForgetFileFailure, if any.
const std::optional<FileFailure>& LastFileFailure();
void ForgetFileFailure();

// For the drives: the failure of the operation they are about to report.
void NoteFileFailure(FileFailure failure);

}  // namespace vellmora::platform
