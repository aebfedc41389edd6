#pragma once

// Golden cases: the whole program run in-process on the headless machine, from a folder that
// holds what goes in and what must come out (tests/golden/README.md):
//
//   drive/      the DOS drive's files, copied into a fresh TempDrive, each dated 1995-06-15 10:30
//   drive_from  the name of a drive under tests/golden/drives/ that several cases share; its files
//               go on the drive too, drive/ winning where both hold a file (optional)
//   args        the command tail, its first line (optional)
//   machine     one setting a line (optional): "mouse" (a driver is present), "mode 7" (the video
//               mode, 3 by default), "size 80x50" (80x25 by default), "heap 60000" (bytes)
//   keys        the scripted input, one event a line (tests/support/key_script.h) (optional)
//   expect      how the run ends: "exit 1", "restart warm" or "restart cold"
//   screen.txt  the screen at the end, in the literal form of tests/support/screen_snapshot.h
//   expected/   files that the run creates or changes, with their bytes
//
// After the run the drive must hold exactly drive/ with expected/ laid over it: a file missing,
// one more, or other bytes fail the case. Scripted input left over fails it too.
//
// With VELLMORA_GOLDEN_UPDATE=1 a run that ends writes expect, screen.txt and expected/ from what
// it saw (never in a normal run), so that a new case is a folder with drive/, args and keys.

#include <gtest/gtest.h>

#include <filesystem>

namespace vellmora::testing {

::testing::AssertionResult RunGoldenCase(const std::filesystem::path& dir);

}  // namespace vellmora::testing
