#include "app/colors.h"

namespace vellmora::app {

std::array<platform::TextAttr, 6> PickColors{};

platform::TextAttr SchemeAttr(SchemeEntry entry, SchemeTest test) {
    const auto mode = platform::VideoMode();
    const bool mono = mode == 7 || (test == SchemeTest::Editor && mode == 2);
    return mono ? entry.mono : entry.colour;
}

void FillPickColors() {
    for (std::size_t i = 0; i < PickColors.size(); ++i)
        PickColors[i] = SchemeAttr(ColorScheme.pick[i], SchemeTest::PickList);
}

}  // namespace vellmora::app
