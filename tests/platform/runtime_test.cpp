#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <regex>

#include "platform/headless/headless.h"
#include "platform/keys.h"
#include "platform/restart.h"
#include "platform/screen.h"

namespace vellmora::platform {
namespace {

TEST(Run, ReturningProgramEndsWithCodeZero) {
    headless::Machine machine;
    const Outcome outcome = platform::Run([] {});
    EXPECT_EQ(outcome.kind, Outcome::Kind::Exit);
    EXPECT_EQ(outcome.exit_code, 0);
}

TEST(Run, HaltGivesItsExitCode) {
    headless::Machine machine;
    const Outcome outcome = platform::Run([] { Halt(1); });
    EXPECT_EQ(outcome.kind, Outcome::Kind::Exit);
    EXPECT_EQ(outcome.exit_code, 1);
}

TEST(Run, StarvedProgramFailsWithInputExhausted) {
    headless::Machine machine;
    machine.Keys({kEnter});
    EXPECT_THROW(platform::Run([] {
                     ReadKeyWord();
                     ReadKeyWord();
                 }),
                 headless::InputExhausted);
}

TEST(Run, ResetVectorEndsTheRunAsARestartWithTheFlag) {
    headless::Machine machine;
    const Outcome outcome = platform::Run([] {
        ResetFlag() = kWarmBootFlag;
        JumpToResetVector();
    });
    EXPECT_EQ(outcome.kind, Outcome::Kind::Restart);
    EXPECT_EQ(outcome.reset_flag, kWarmBootFlag);
}

}  // namespace
}  // namespace vellmora::platform
