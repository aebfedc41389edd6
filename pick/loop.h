#pragma once

// The command loop of a shown list: reads commands from PickKeyTable through PickKeyReader and
// carries them out until an exit command (pkExit, pkSelect, or a code from kFirstOtherPickExit to
// kLastOtherPickExit), a click on the highlighted item, or a match in search mode 4.

#include <cstdint>

#include "pick/draw.h"

namespace vellmora::pick {

// Runs the loop on list, starting with choice highlighted on the list row of its number, and
// leaves the highlighted item in choice. The cursor (hidden while the loop runs when
// PickHideCursor is on), the Ctrl-Break check and the pointer's confinement are as before when it
// returns.
void RunCommandLoop(const PickList& list, std::uint16_t& choice);

}  // namespace vellmora::pick
