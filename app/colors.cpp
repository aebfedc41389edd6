/*
 * Picks the colour or monochrome attribute from the video mode at each call.
 */
#include "app/colors.h"

#include "app/state.h"

namespace vellmora::app {

platform::TextAttr SchemeAttr(SchemeEntry entry, SchemeTest test) {
    const auto mode = platform::VideoMode();
    const bool mono = mode == 7 || (test == SchemeTest::Editor && mode == 2);
    return mono ? entry.mono : entry.colour;
}

// The stored values keep to the video mode of this call.
void FillPickColors() {
    for (std::size_t i = 0; i < State.PickColors.size(); ++i)
        State.PickColors[i] = SchemeAttr(ColorScheme.pick[i], SchemeTest::PickList);
}

}  // namespace vellmora::app
