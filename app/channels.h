#pragma once

// The installer's two text channels, each with a 10240-byte buffer of its own that exists for the
// whole run, so the copy reads and writes the disk in blocks of that size (and a text longer than
// one goes on in the channels' long blocks). The input channel is also the one through which the
// catalogue is read; the catalogue is closed long before any copy.

#include "platform/text_file.h"

namespace vellmora::app {

platform::TextFile& CatalogFile();  // the input channel
platform::TextFile& OutputFile();

}  // namespace vellmora::app
