#pragma once

// The program's run on a machine that has been powered on (platform::PowerOn) and given its
// command line: the components' start-up, the blue screen and banner, the mode decision, and the
// run to its end. It never returns normally: it ends through an exit, a run-time error or a
// restart.

namespace vellmora::app {

void ProgramEntry();

}  // namespace vellmora::app
