#pragma once

// The part of a DosFile created through a temporary file, from its create to its close: the file
// is written beside the one it replaces and put in that one's place only when it is complete.
// Its failures are noted for the user under the DOS name it replaces (file_failure.h).

#include <string>

#include "platform/dos_types.h"

namespace vellmora::platform {

class Replacement {
  public:
    // folder: the open folder the file is written in, which the replacement now owns; name: the
    // file it replaces there; temp_name: its temporary file's name there, empty while it has none;
    // dos_name: the file as the program named it.
    Replacement(int folder, std::string name, std::string temp_name, std::string dos_name);
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    // A temporary file that was not put in place is removed.
    ~Replacement();

    // The temporary file goes at once (after a failed write): an error exit may never reach the
    // close.
    void Abandon();
    // Flushes the temporary file fd to the disk and gives it a name where it has none.
    DosError Complete(int fd);
    // Holds the file about to be replaced open, so that PutBack can restore it after PutInPlace;
    // there may be none.
    DosError KeepOld();
    // Once fd is closed: renames it into place and makes the rename durable where the folder can
    // be flushed.
    DosError PutInPlace();
    // After KeepOld and PutInPlace: the old file back in its place, its bytes, date and mode as
    // they were, through a replacement of its own; or, where there was none, the new file gone.
    DosError PutBack();

  private:
    DosError Failed(const char* step, int host_error, DosError otherwise) const;

    int folder_;
    std::string name_;
    std::string temp_name_;
    std::string dos_name_;
    int old_ = -1;  // after KeepOld: the replaced file, while there was one
};

}  // namespace vellmora::platform
