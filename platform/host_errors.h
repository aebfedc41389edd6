#pragma once

// Private to the file layer: the host's failures as DOS reports them.

#include "platform/dos_types.h"

namespace vellmora::platform::host {

// The DOS number for a host failure (an errno value); otherwise is the number of the operation's
// own kind (100 for a read, 101 for a write) used where DOS has nothing closer.
DosError ErrnoToDos(int error, DosError otherwise);

}  // namespace vellmora::platform::host
