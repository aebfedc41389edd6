/*
 * Queues decoded terminal events and feeds them to the machine from the front, stopping at the
 * first that must wait.
 */
#include "platform/terminal/backlog.h"

#include "platform/backend.h"

namespace vellmora::platform::terminal {

void Backlog::Add(const std::vector<InputEvent>& events) {
    for (const InputEvent& event : events) {
        if (event.kind == InputEvent::Kind::Break) {
            Break();
        } else {
            events_.push_back(event);
        }
    }
}

void Backlog::Break() {
    // Waiting mouse events survive and keep their order.
    std::erase_if(events_, [](const InputEvent& e) { return e.kind == InputEvent::Kind::Key; });
    CtrlBreak();
}

bool Backlog::Deliver(Releases releases) {
    bool delivered = false;
    while (!events_.empty()) {
        const InputEvent& event = events_.front();
        if (event.kind == InputEvent::Kind::Mouse) {
            // With a press and its release queued, one call delivers the press and a later call
            // with Releases::Deliver the release.
            if (event.release && (delivered || releases == Releases::Hold)) break;
            MouseInput(event.buttons, event.col, event.row);
        } else if (!PushKey(event.key)) {
            // The refused key stays at the front, holding back everything behind it.
            break;
        }
        delivered = true;
        events_.pop_front();
    }
    return delivered;
}

}  // namespace vellmora::platform::terminal
