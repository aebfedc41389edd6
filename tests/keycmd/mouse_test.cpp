// Mouse buttons through the key-or-button reader on the pick list's table.

#include "platform/mouse.h"

#include <gtest/gtest.h>

#include "keycmd/keycmd.h"
#include "keycmd/tables.h"
#include "platform/headless/headless.h"
#include "platform/keys.h"

namespace vellmora::keycmd {
namespace {

using platform::headless::Machine;

// Plays scripted mouse and key events against the pick list's table. The machine is a member with
// an initializer, so it exists, mouse included, before the constructor body installs the handler.
struct Pressing {
    Machine machine{platform::MachineConfig{.mouse_present = true}};
    Pressing() { platform::InstallMouseHandler(); }

    CommandCode Command(KeyWord& key) {
        return GetKeyCommand(PickKeyTable, platform::ReadKeyOrButton, key);
    }
};

TEST(MouseCommands, ChordOfLeftAndRightIsHelpOnceReleased) {
    for (const std::uint8_t first_released : {platform::kLeftButton, platform::kRightButton}) {
        Pressing p;
        p.machine.Mouse(platform::kLeftButton, 10, 5);
        p.machine.Mouse(platform::kLeftButton | platform::kRightButton, 11, 5);
        // With the buttons as bits 1 and 2, the XOR with 3 leaves the button that is still held: 1
        // ^ 3 = 2.
        p.machine.Mouse(first_released ^ 3, 12, 6);
        p.machine.Mouse(0, 12, 6);
        KeyWord key = 0;
        EXPECT_EQ(p.Command(key), pkHelp);
        EXPECT_EQ(key, 0xED00);
        // An empty script shows that the one command took in all four events, up to the last
        // release.
        EXPECT_EQ(p.machine.ScriptLeft(), 0u);
    }
}

TEST(MouseCommands, SingleButtonsAndKeys) {
    Pressing p;
    p.machine.Mouse(platform::kRightButton, 3, 4);
    p.machine.Mouse(0, 3, 4);
    p.machine.Mouse(platform::kLeftButton, 7, 8);
    p.machine.Mouse(0, 7, 8);
    p.machine.Keys({platform::kEnter});
    KeyWord key = 0;
    // Each call takes one press with its release, in script order; Enter comes last through the
    // same reader.
    EXPECT_EQ(p.Command(key), pkExit);
    EXPECT_EQ(key, 0xEE00);
    EXPECT_EQ(p.Command(key), pkMouse);
    EXPECT_EQ(key, 0xEF00);
    EXPECT_EQ(p.Command(key), pkSelect);
}

}  // namespace
}  // namespace vellmora::keycmd
