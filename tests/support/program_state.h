#pragma once

// The program-wide state a test may leave behind, put back as a fresh process starts with it: the
// program's own state, the pick list's and the memo's settings, and both key tables.
//
// Every test program resets it before each test (InstallProgramStateReset, which the test main
// calls), so a test starts from the defaults and need not clean up after itself; a test that runs
// several cases, or the whole program several times, calls ResetProgramState before each.

namespace vellmora::testing {

void ResetProgramState();

// Has ResetProgramState run before every test of this program.
void InstallProgramStateReset();

}  // namespace vellmora::testing
