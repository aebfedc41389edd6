// The main of the test programs: Google Test's, with the program's state reset before each test.

#include <gtest/gtest.h>

#include "tests/support/program_state.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    vellmora::testing::InstallProgramStateReset();
    return RUN_ALL_TESTS();
}
