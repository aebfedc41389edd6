// What the backend concludes from TERM: the video mode (colour or monochrome) and whether the
// mouse driver is present. A name it does not know has both.

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/terminal/terminal.h"

namespace vellmora::platform::terminal {
namespace {

TEST(Term, ColoursAndMouseByTerminalName) {
    struct Case {
        const char* term;
        bool colours, mouse;
    } cases[] = {
        {"xterm-256color", true, true},
        {"tmux-256color", true, true},
        {"screen", true, true},
        {"rxvt-unicode", true, true},
        {"alacritty", true, true},
        {"linux", true, false},
        {"vt100", false, false},
        {"vt220", false, false},
        {"xterm-mono", false, true},
        {"dumb", false, false},
        {"", false, false},
        {nullptr, false, false},
    };
    const char* saved = std::getenv("TERM");
    for (const Case& c : cases) {
        if (c.term)
            setenv("TERM", c.term, 1);
        else
            unsetenv("TERM");
        EXPECT_EQ(Terminal::HasColours(), c.colours) << (c.term ? c.term : "unset");
        EXPECT_EQ(Terminal::TakesSgrMouse(), c.mouse) << (c.term ? c.term : "unset");
    }
    if (saved)
        setenv("TERM", saved, 1);
    else
        unsetenv("TERM");
}

}  // namespace
}  // namespace vellmora::platform::terminal
