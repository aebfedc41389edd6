#pragma once

// The part of a DosFile created through a temporary file, from its create to its close: the file
// is written beside the one it replaces and put in that one's place only when it is complete.

#include <string>

#include "platform/dos_types.h"

namespace vellmora::platform {

class Replacement {
  public:
    // folder: the open folder the file is written in, which the replacement now owns; name: the
    // file it replaces there; temp_name: its temporary file's name there, empty while it has none.
    Replacement(int folder, std::string name, std::string temp_name);
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    // A temporary file that was not put in place is removed.
    ~Replacement();

    // The temporary file goes at once (after a failed write): an error exit may never reach the
    // close.
    void Abandon();
    // Flushes the temporary file fd to the disk and gives it a name where it has none.
    DosError Complete(int fd);
    // Once fd is closed: renames it into place and makes the rename durable where the folder can
    // be flushed.
    DosError PutInPlace();

  private:
    int folder_;
    std::string name_;
    std::string temp_name_;
};

}  // namespace vellmora::platform
