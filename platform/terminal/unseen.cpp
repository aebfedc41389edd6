#include "platform/terminal/unseen.h"

#include <cstdio>

#include "platform/runtime.h"

namespace vellmora::platform::terminal {

void Unseen::Idle() {
    std::fputs("vellmora: the menu needs a terminal\n", stderr);
    Halt(1);
}

}  // namespace vellmora::platform::terminal
