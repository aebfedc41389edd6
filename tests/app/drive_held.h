// Another run's hold on the drive, for the tests that show a run waiting for it.

#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/drive_lock.h"

namespace vellmora::app {

// Runs `run` while another holder keeps the drive for `hold` and then gives it back from a thread
// of its own; returns how long `run` took.
template <class Run>
std::chrono::steady_clock::duration WhileTheDriveIsHeld(std::chrono::milliseconds hold, Run run) {
    auto other = std::make_unique<platform::DriveLock>();
    EXPECT_EQ(other->Take(platform::kDrivePatience, [] {}), "");
    std::thread holder([&] {
        std::this_thread::sleep_for(hold);
        other.reset();
    });
    const auto start = std::chrono::steady_clock::now();
    run();
    holder.join();
    return std::chrono::steady_clock::now() - start;
}

}  // namespace vellmora::app
