// The text left on the terminal at the end of a run.

#include "platform/terminal/last_screen.h"

#include <gtest/gtest.h>

#include "platform/headless/headless.h"
#include "platform/screen.h"

namespace vellmora::platform::terminal {
namespace {

TEST(LastScreen, IsTheRowsDownToTheCursorsWithoutTrailingBlanks) {
    headless::Machine machine;
    FastWrite("Vellmora   ", 1, 1, 0x1F);
    FastWrite("\x01 \xCD\xCD", 3, 2, 0x1F);  // CP437: a face, a blank, two double lines
    FastFill(3, '\0', 3, 10, 0x07);
    FastWrite("below the cursor", 5, 1, 0x07);
    const struct {
        std::uint8_t cursor_row;
        const char* text;
    } cases[] = {
        {4, "Vellmora\n\n \u263A \u2550\u2550\n"},  // a blank cursor row adds nothing
        {3, "Vellmora\n\n \u263A \u2550\u2550\n"},
        {1, "Vellmora\n"},
        {2, "Vellmora\n"},
    };
    for (const auto& c : cases) {
        GotoXYAbs(7, c.cursor_row);
        EXPECT_EQ(LastScreenText(), c.text) << "cursor on row " << int{c.cursor_row};
    }
}

}  // namespace
}  // namespace vellmora::platform::terminal
