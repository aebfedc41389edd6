// Runs the golden case whose folder is the first argument (after Google Test's own flags).

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "tests/golden/golden_case.h"

namespace {

std::filesystem::path case_dir;

TEST(Golden, Case) {
    const ::testing::AssertionResult result = vellmora::testing::RunGoldenCase(case_dir);
    if (!result) ADD_FAILURE() << case_dir.filename().string() << ":\n" << result.message();
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::cerr << "usage: golden_test CASE-FOLDER\n";
        return 2;
    }
    case_dir = argv[1];
    return RUN_ALL_TESTS();
}
