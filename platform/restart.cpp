/*
 * Holds the reset flag that callers change by reference, and ends a run by throwing it in a
 * Restart outcome.
 */
#include "platform/restart.h"

#include "platform/services.h"

namespace vellmora::platform {

namespace {
std::uint16_t reset_flag = 0;
}  // namespace

void detail::ResetRestart() {
    reset_flag = 0;
}

std::uint16_t& ResetFlag() {
    return reset_flag;
}

void JumpToResetVector() {
    throw detail::RunEnd{Outcome{Outcome::Kind::Restart, 0, reset_flag}};
}

}  // namespace vellmora::platform
