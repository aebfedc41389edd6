#pragma once

// Private to the DOS file layer: the temporary files through which a replacement is written.
//
// Where the file system makes one, the file has no name until it is complete (O_TMPFILE), so a
// kill leaves nothing behind. Elsewhere it is named after the process writing it: "VM", the
// process id in five base-36 digits, one more digit to tell that process's files apart, ".TMP" (an
// 8.3 name, which a drive without long names takes too). Either is locked while it is written.
// An unnamed file gets such a name at the close, just before its rename (or, for a pair that goes
// in together, until the pair's renames); a signal that ends the process in between (other than
// SIGKILL) takes the name back in its handler. A later replacement
// in the same folder removes the named ones whose writer is gone and that no one holds locked; a
// file that another running copy may still be writing is never touched.

#include <sys/types.h>

#include <string>

#include "platform/dos_types.h"

namespace vellmora::platform::host {

// A new temporary file in folder, with mode from the start; its name, or empty for an unnamed one.
// -1 with errno on failure.
int CreateTemp(int folder, mode_t mode, std::string& name);

// Gives the unnamed file fd a name in folder, from which it is renamed into place. Until it is
// renamed or removed, a signal that ends the process removes it (RemoveLinkedTempFile, below).
DosError LinkIn(int fd, int folder, std::string& name);
// A temporary file put in place (rename's result and errno), or removed.
int RenameTemp(int folder, const std::string& temp_name, const std::string& name);
void RemoveTemp(int folder, const std::string& temp_name);

void RemoveLeftovers(int folder);

// Async-signal-safe, for the handler of a signal that ends the process: the files that LinkIn
// named and that are not yet put in place or removed are removed, so that none is left behind.
void RemoveLinkedTempFile();

}  // namespace vellmora::platform::host
