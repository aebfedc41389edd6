/*
 * Decodes a mouse report's button number and cell into a MouseToken, or into nothing where the
 * report gives none. Both decoders take the button from the low two bits and test the wheel bit
 * before the motion bit, since under the wheel bit the low bits are a direction. They tell a
 * release differently: SGR by its final byte, X10 by button 3.
 */
#include "platform/terminal/mouse_report.h"

#include "platform/terminal/csi_params.h"

namespace vellmora::platform::terminal {
namespace {

// The bits of a report's button number beside the button itself.
constexpr std::uint32_t kButtonBits = 3;
constexpr std::uint32_t kMotionBit = 32;
constexpr std::uint32_t kWheelBit = 64;
constexpr std::uint32_t kExtraButtonBit = 128;
constexpr std::uint8_t kNoButton = 3;  // a release in X10, motion with no button held in SGR

// A wheel report names the wheel's direction as its button: 0 up, 1 down (2 and 3 are sideways).
std::optional<MouseToken::Action> WheelStep(std::uint32_t b) {
    switch (b & kButtonBits) {
        case 0:
            return MouseToken::Action::WheelUp;
        case 1:
            return MouseToken::Action::WheelDown;
        default:
            return std::nullopt;
    }
}

std::uint16_t Cell(std::uint32_t n) {
    // Cut rather than truncated: 65536 would wrap to 0 and be dropped as no cell.
    return static_cast<std::uint16_t>(n > 0xFFFF ? 0xFFFF : n);
}

}  // namespace

std::optional<MouseToken> SgrMouseReport(std::string_view params, std::uint8_t final_byte) {
    const Params p = ParseParams(params);
    const std::uint32_t b = p.p[0];
    if (p.count != 3 || (b & kExtraButtonBit) != 0) return std::nullopt;
    MouseToken m{.button = static_cast<std::uint8_t>(b & kButtonBits),
                 .col = Cell(p.p[1]),
                 .row = Cell(p.p[2])};
    if (m.col == 0 || m.row == 0) return std::nullopt;
    if ((b & kWheelBit) != 0) {
        const auto step = WheelStep(b);
        // A wheel step has no release, so one that ends in 'm' gives no token.
        if (!step || final_byte != 'M') return std::nullopt;
        m.action = *step;
        m.button = 0;
    } else if ((b & kMotionBit) != 0 || m.button == kNoButton) {
        // The final byte plays no part here: 35 is the motion bit 32 plus button 3, so no button
        // is held.
        m.action = MouseToken::Action::Motion;
    } else {
        m.action = final_byte == 'M' ? MouseToken::Action::Press : MouseToken::Action::Release;
    }
    return m;
}

std::optional<MouseToken> X10MouseReport(std::uint8_t button, std::uint8_t col, std::uint8_t row) {
    if (button < 32) return std::nullopt;
    // Byte 32 gives 0, a left press; 35 gives 3, a release; 67 gives 35, motion with no button
    // held.
    const std::uint32_t b = button - 32u;
    MouseToken m{.button = static_cast<std::uint8_t>(b & kButtonBits),
                 .col = static_cast<std::uint16_t>(col - 32),
                 .row = static_cast<std::uint16_t>(row - 32)};
    if (m.col == 0 || m.row == 0) return std::nullopt;
    if ((b & kWheelBit) != 0) {
        const auto step = WheelStep(b);
        if (!step) return std::nullopt;
        m.action = *step;
        m.button = 0;
    } else if ((b & kMotionBit) != 0) {
        m.action = MouseToken::Action::Motion;
    } else {
        m.action = m.button == kNoButton ? MouseToken::Action::Release : MouseToken::Action::Press;
    }
    return m;
}

}  // namespace vellmora::platform::terminal
