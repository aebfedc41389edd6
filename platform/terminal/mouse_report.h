#pragma once

// The mouse reports a terminal sends once mouse tracking is on, as the tokenizer has framed them:
// SGR 1006 ("CSI < b ; col ; row" ended by M or m) and X10 ("CSI M" and three raw bytes). Only
// presses, releases and motion of the three buttons on a cell, and the wheel's steps up and down,
// become tokens; a sideways wheel, extra buttons and reports off the screen's cells are dropped.

#include <cstdint>
#include <optional>
#include <string_view>

namespace vellmora::platform::terminal {

// One mouse report. A press or release names its button (0 left, 1 middle, 2 right); a release
// from a report that cannot name it (X10) has button 3, which releases all.
struct MouseToken {
    enum class Action : std::uint8_t {
        Press,
        Release,
        Motion,
        WheelUp,  // one step of the wheel, away from the user
        WheelDown,
    } action = Action::Motion;
    std::uint8_t button = 0;
    std::uint16_t col = 1;  // 1-based cell
    std::uint16_t row = 1;
    friend bool operator==(const MouseToken&, const MouseToken&) = default;
};

// An SGR report: params is what stands between '<' and final_byte, which is 'M' for a press or
// motion and 'm' for a release. Cells beyond FFFFh are cut to FFFFh.
std::optional<MouseToken> SgrMouseReport(std::string_view params, std::uint8_t final_byte);

// An X10 report: the three bytes after "CSI M", each its value plus 32 (so no cell beyond 223).
std::optional<MouseToken> X10MouseReport(std::uint8_t button, std::uint8_t col, std::uint8_t row);

}  // namespace vellmora::platform::terminal
