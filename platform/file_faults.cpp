/*
 * Holds the pointer to the plan in force and decides, for each counted host call, which faults
 * apply to it.
 */
#include "platform/file_faults.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <utility>

namespace vellmora::platform::faults {

Plan* active = nullptr;

Plan::Plan(std::vector<Fault> faults) : faults_(std::move(faults)), fired_(faults_.size()) {
    active = this;
}

Plan::~Plan() {
    active = nullptr;
}

bool Plan::AllFired() const {
    return std::all_of(fired_.begin(), fired_.end(), [](bool fired) { return fired; });
}

int Plan::Next(Call call, std::size_t& count) {
    const std::uint32_t n = ++calls_[static_cast<std::size_t>(call)];
    int error = 0;
    // More than one fault may meet the same call: the smallest moved then cuts count, and the last
    // non-zero error is the one returned.
    for (std::size_t i = 0; i < faults_.size(); ++i) {
        const Fault& fault = faults_[i];
        if (fault.call != call || fault.nth != n) continue;
        fired_[i] = true;
        if (fault.signal != 0) raise(fault.signal);
        if (fault.moved >= 0) count = std::min(count, static_cast<std::size_t>(fault.moved));
        if (fault.error != 0) error = fault.error;
    }
    // Set after the loop, because a signal handler run by raise may change errno.
    if (error != 0) errno = error;
    return error;
}

}  // namespace vellmora::platform::faults
