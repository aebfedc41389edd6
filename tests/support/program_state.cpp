/*
 * Restores the global state by assigning newly built defaults, and hooks that reset to the
 * test-start event of GoogleTest.
 */
#include "tests/support/program_state.h"

#include <gtest/gtest.h>

#include "app/state.h"
#include "keycmd/tables.h"
#include "memo/settings.h"
#include "pick/settings.h"

namespace vellmora::testing {
namespace {

class ResetBeforeEachTest final : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { ResetProgramState(); }
};

}  // namespace

void ResetProgramState() {
    app::State = app::AppState{};
    pick::Settings = pick::PickSettings{};
    memo::Settings = memo::MemoSettings{};
    keycmd::ResetKeyTables();
}

// The listener list owns what is appended and deletes it. Each call adds another listener, so one
// call is enough.
void InstallProgramStateReset() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetBeforeEachTest);
}

}  // namespace vellmora::testing
