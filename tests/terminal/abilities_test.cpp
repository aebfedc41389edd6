// The profile of each terminal the program meets: what it may send (colours, erases, insert and
// delete, scroll regions) and what it may ask for (SGR mouse reports, bracketed paste). A name it
// does not know has everything; a new quirk is a field and a row here.

#include "platform/terminal/abilities.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace vellmora::platform::terminal {
namespace {

constexpr auto kNone = ScrollRegions::None;
constexpr auto kLines = ScrollRegions::InsertDeleteLines;
constexpr auto kSuSd = ScrollRegions::ScrollUpDown;

struct Case {
    const char* term;  // nullptr: unset
    bool no_color;
    TerminalAbilities want;
};

// colours, erase in background, ECH, ICH/DCH, scroll regions, SGR mouse, bracketed paste
constexpr Case kCases[] = {
    {"xterm", false, {true, true, true, true, kSuSd, true, true}},
    {"xterm-256color", false, {true, true, true, true, kSuSd, true, true}},
    {"tmux-256color", false, {true, true, true, true, kSuSd, true, true}},
    {"screen", false, {true, true, true, true, kLines, true, true}},
    {"screen-256color", false, {true, true, true, true, kLines, true, true}},
    {"linux", false, {true, true, true, true, kLines, false, false}},
    {"vt100", false, {false, false, false, false, kNone, false, false}},
    {"vt52", false, {false, false, false, false, kNone, false, false}},
    {"vt220", false, {false, false, true, true, kLines, false, false}},
    {"linux-m", false, {false, false, true, true, kLines, false, false}},
    {"cons25", false, {true, true, true, true, kSuSd, false, false}},
    {"cons25-m", false, {false, false, true, true, kSuSd, false, false}},
    {"sun-color", false, {true, true, true, true, kSuSd, false, false}},
    {"xterm-mono", false, {false, false, true, true, kSuSd, true, true}},
    {"dumb", false, {false, false, false, false, kNone, false, false}},
    {"", false, {false, false, false, false, kNone, false, false}},
    {nullptr, false, {false, false, false, false, kNone, false, false}},
    {"some-new-terminal", false, {true, true, true, true, kSuSd, true, true}},
    // NO_COLOR takes the colours and the erases that paint with them, nothing else.
    {"xterm-256color", true, {false, false, true, true, kSuSd, true, true}},
    {"linux", true, {false, false, true, true, kLines, false, false}},
};

// Sets or unsets an environment variable for the life of the object.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (saved_)
            setenv(name_, saved_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(TermProfile, EveryKnownTerminal) {
    for (const Case& c : kCases) {
        const ScopedEnv term("TERM", c.term);
        const ScopedEnv no_color("NO_COLOR", c.no_color ? "1" : nullptr);
        const char* name = c.term != nullptr ? c.term : "unset";
        EXPECT_EQ(ProfileFromEnvironment(), c.want) << name << (c.no_color ? " NO_COLOR" : "");
        EXPECT_EQ(ProfileOf(c.term != nullptr ? c.term : "", c.no_color), c.want) << name;
    }
}

TEST(TermProfile, AnEmptyNoColorKeepsTheColours) {
    const ScopedEnv term("TERM", "xterm");
    const ScopedEnv no_color("NO_COLOR", "");
    EXPECT_TRUE(ProfileFromEnvironment().colours);
}

}  // namespace
}  // namespace vellmora::platform::terminal
