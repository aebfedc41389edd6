// The terminal's input decoder on arbitrary bytes. Besides the sanitizers' checks: bytes split
// across reads that come within the escape delay decode exactly as the same bytes in one read,
// nothing stays pending once the delay has passed, every mouse event lies on a cell, and the keys
// decoded all reach the program through the backlog and the 15-key BIOS queue, in order, except
// those that a Ctrl-Break took out of the type-ahead.

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "platform/keys.h"
#include "platform/machine.h"
#include "platform/screen.h"
#include "platform/terminal/backlog.h"
#include "platform/terminal/decoder.h"

using namespace vellmora::platform;
using terminal::Backlog;
using terminal::Decoder;
using terminal::InputEvent;
using terminal::kDefaultEscDelayMs;

namespace {

// The machine fed from a backlog as the terminal feeds it, with everything typed already there.
class Fed final : public Backend {
  public:
    explicit Fed(const std::vector<InputEvent>& events) {
        PowerOn({.mouse_present = true});
        SetBackend(this);
        SetBreakCheck(false);
        backlog.Add(events);
    }
    ~Fed() override { SetBackend(nullptr); }
    void Idle() override { backlog.Deliver(Backlog::Releases::Deliver); }
    void Poll() override { backlog.Deliver(Backlog::Releases::Hold); }

    Backlog backlog;
};

std::vector<KeyWord> KeysRead(const std::vector<InputEvent>& events) {
    Fed fed(events);
    std::vector<KeyWord> keys;
    for (;;) {
        if (KeyPressed()) {
            keys.push_back(ReadKeyWord());
        } else if (fed.backlog.Empty()) {
            return keys;
        } else {
            Idle();
        }
    }
}

std::vector<KeyWord> KeysTyped(const std::vector<InputEvent>& events) {
    std::vector<KeyWord> keys;
    for (const InputEvent& event : events) {
        if (event.kind == InputEvent::Kind::Break) {
            keys.assign(1, kCtrlBreak);
        } else if (event.kind == InputEvent::Kind::Key) {
            keys.push_back(event.key);
        }
    }
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t chunk = 1 + data[0] % 16;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    Decoder whole(kDefaultEscDelayMs), split(kDefaultEscDelayMs);
    std::vector<InputEvent> at_once, in_pieces;
    whole.Add(bytes, at_once);
    for (std::size_t pos = 0; pos < bytes.size(); pos += chunk) {
        split.Add(bytes.substr(pos, chunk), in_pieces);
        split.Timeout(kDefaultEscDelayMs - 1, in_pieces);
    }
    whole.Timeout(kDefaultEscDelayMs, at_once);
    split.Timeout(kDefaultEscDelayMs, in_pieces);

    if (at_once != in_pieces) std::abort();
    if (whole.Pending() || split.Pending()) std::abort();
    for (const InputEvent& event : at_once) {
        if (event.kind == InputEvent::Kind::Mouse && (event.col == 0 || event.row == 0))
            std::abort();
    }
    if (KeysRead(at_once) != KeysTyped(at_once)) std::abort();
    return 0;
}
