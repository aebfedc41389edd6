#pragma once

// Why a failure happened, told on standard error once the terminal is back, beside the screen's
// own texts (which stay as they are): the file, the step and the host's reason, as the drive gives
// them (platform/file_failure.h), so that the same lines serve a folder and a disk image.

#include <string>
#include <string_view>

#include "platform/file_failure.h"
#include "platform/runtime.h"

namespace vellmora::app {

// A DOS name as a line of standard error quotes it: its CP437 letters in UTF-8, as the drive's host
// names have them, and a control byte (a catalogue's lone line feed) as the glyph --list shows, so
// that no name breaks the terminal's text or the line it stands in.
std::string ShownName(std::string_view dos_name);
// A host path as such a line quotes it: in the host's own UTF-8, a control byte as its glyph.
std::string ShownPath(std::string_view host_path);

// "FILE: STEP: REASON", for a line after "vellmora: ".
std::string FailureText(const platform::FileFailure& failure);

// Keeps the drive's last failure for the end of the run, once (State.KeptFailures).
void KeepLastFailure();

// The lines, each "vellmora: ..." and a line end: the failures kept on the way; after the
// run-time error exit, the failure behind it; after a missing catalogue, the folder searched, why
// the catalogue there could not be taken, and the folders below that hold one.
std::string FailureReport(const platform::Outcome& outcome);

}  // namespace vellmora::app
