// The two mouse reports a terminal sends, read on their own: which become a press, a release or
// motion on a cell, and which are dropped.

#include "platform/terminal/mouse_report.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vellmora::platform::terminal {
namespace {

using Action = MouseToken::Action;

// Puts a report into one line, such as "press 0 at 10,5", so that action, button and cell are
// compared at once. An empty optional reads "dropped", and an action other than the four tested
// for reads "motion".
std::string Show(const std::optional<MouseToken>& m) {
    if (!m) return "dropped";
    const char* action = m->action == Action::Press       ? "press"
                         : m->action == Action::Release   ? "release"
                         : m->action == Action::WheelUp   ? "wheel up"
                         : m->action == Action::WheelDown ? "wheel down"
                                                          : "motion";
    return std::string(action) + " " + std::to_string(m->button) + " at " + std::to_string(m->col) +
           "," + std::to_string(m->row);
}

struct SgrCase {
    const char* what;
    const char* params;  // between '<' and the final byte
    // 'M' or 'm': with the same parameters it decides between a press and a release.
    char final_byte;
    const char* want;
};

TEST(MouseReport, Sgr) {
    // The first parameter is a sum: the low two bits name the button, 4, 8 and 16 are the modifier
    // keys, 32 is motion and 64 the wheel. So 28 is 4 + 8 + 16 with button 0, 33 is motion with
    // button 1, and 81 is 64 + 16 + 1, a wheel step down with Ctrl. Wheel steps are reported with
    // button 0, and a column of 70000 is held at 65535.
    const SgrCase cases[] = {
        {"left pressed", "0;10;5", 'M', "press 0 at 10,5"},
        {"middle pressed", "1;3;4", 'M', "press 1 at 3,4"},
        {"right released", "2;11;5", 'm', "release 2 at 11,5"},
        {"a drag with the middle", "33;4;4", 'M', "motion 1 at 4,4"},
        {"a move with no button held", "35;30;10", 'M', "motion 3 at 30,10"},
        {"no button named, as a release", "3;30;10", 'm', "motion 3 at 30,10"},
        {"Shift, Alt and Ctrl beside the left button", "28;7;8", 'M', "press 0 at 7,8"},
        {"cells beyond what a cell can hold", "0;70000;2", 'M', "press 0 at 65535,2"},
        {"a wheel step up", "64;10;5", 'M', "wheel up 0 at 10,5"},
        {"a wheel step down, Ctrl held", "81;10;5", 'M', "wheel down 0 at 10,5"},
        {"a sideways wheel", "66;10;5", 'M', "dropped"},
        {"a wheel step as a release, which no terminal sends", "65;10;5", 'm', "dropped"},
        {"an extra button", "128;10;5", 'M', "dropped"},
        {"column 0", "0;0;5", 'M', "dropped"},
        {"row 0", "0;10;0", 'M', "dropped"},
        {"two parameters", "0;10", 'M', "dropped"},
        {"four parameters", "0;10;5;1", 'M', "dropped"},
        {"none", "", 'M', "dropped"},
    };
    for (const SgrCase& c : cases) {
        EXPECT_EQ(Show(SgrMouseReport(c.params, static_cast<std::uint8_t>(c.final_byte))), c.want)
            << c.what;
    }
}

// Unlike an SGR report, this one has no final byte to tell a release, so the button byte has to
// carry it.
struct X10Case {
    const char* what;
    std::uint8_t button, col, row;  // as sent: each value plus 32
    const char* want;
};

TEST(MouseReport, X10) {
    // Taking 32 from each byte gives the values: 0x2A and 0x25 are 42 and 37, column 10 and row 5,
    // and 0xFF is 223. Button value 3 is a release here, while an SGR release with 3 is read as
    // motion. A byte of 0x20 gives column or row 0, which is no cell, and 0x1F would fall below 0.
    const X10Case cases[] = {
        {"left pressed", 0x20, 0x2A, 0x25, "press 0 at 10,5"},
        {"right pressed", 0x22, 0x21, 0x21, "press 2 at 1,1"},
        {"a release, which names no button", 0x23, 0x2A, 0x25, "release 3 at 10,5"},
        {"a drag with the left", 0x40, 0x2B, 0x25, "motion 0 at 11,5"},
        {"the last cell a byte can hold", 0x20, 0xFF, 0xFF, "press 0 at 223,223"},
        {"a wheel step up", 0x60, 0x2A, 0x25, "wheel up 0 at 10,5"},
        {"a wheel step down", 0x61, 0x2A, 0x25, "wheel down 0 at 10,5"},
        {"a sideways wheel", 0x62, 0x2A, 0x25, "dropped"},
        {"a button byte below 32", 0x1F, 0x2A, 0x25, "dropped"},
        {"column 0", 0x20, 0x20, 0x25, "dropped"},
        {"row 0", 0x20, 0x2A, 0x20, "dropped"},
    };
    for (const X10Case& c : cases)
        EXPECT_EQ(Show(X10MouseReport(c.button, c.col, c.row)), c.want) << c.what;
}

}  // namespace
}  // namespace vellmora::platform::terminal
