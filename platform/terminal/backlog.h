#pragma once

// Decoded input on its way into the machine. A terminal never drops input, while the BIOS queue
// holds 15 keys: keys wait here until the program has read enough to make room, so a paste of any
// length arrives whole and in order. Everything else keeps its place among the keys, except
// Ctrl-Break, which the BIOS handles the moment it is pressed: it empties the type-ahead (the
// queue and the keys waiting here) and goes in at once.

#include <cstddef>
#include <deque>
#include <vector>

#include "platform/terminal/decoder.h"

namespace vellmora::platform::terminal {

class Backlog {
  public:
    void Add(const std::vector<InputEvent>& events);
    // Ctrl-Break from outside the input (SIGINT).
    void Break();

    // Whether a mouse release may be handed over. A program that polls and then looks at the
    // buttons (the key-or-button reader) must see every press before its release, so that buttons
    // pressed together are one chord even when the terminal sent press and release in one read:
    // a release goes in only when the program waits, and only as the first event of the call.
    enum class Releases : std::uint8_t { Deliver, Hold };

    // Hands over what the machine can take now, in the order it came; true when anything went in.
    bool Deliver(Releases releases);

    bool Empty() const { return events_.empty(); }

    // Input beyond this many events waits in the terminal's own buffer, unread, so that a paste of
    // any size takes no more memory than this; a typist or a mouse never comes near it.
    static constexpr std::size_t kRoom = 65536;
    bool Full() const { return events_.size() >= kRoom; }

  private:
    std::deque<InputEvent> events_;
};

}  // namespace vellmora::platform::terminal
