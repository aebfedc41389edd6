#pragma once

// The second stage of the input decoder: a key with its modifiers becomes the BIOS key word that
// the PC keyboard gives for it.

#include <optional>

#include "platform/keyboard.h"
#include "platform/terminal/tokenizer.h"

namespace vellmora::platform::terminal {

// The BIOS word of a key; nothing for Pause, which is no key but Ctrl-Break. Where the PC has no
// word for a combination, the key is given with fewer modifiers (Alt before Ctrl before Shift
// decides, so Ctrl-Shift-F1 is Ctrl-F1), so that no keystroke is lost.
std::optional<KeyWord> BiosKey(const KeyToken& key);

}  // namespace vellmora::platform::terminal
