// The terminal's input decoder on arbitrary bytes. Besides the sanitizers' checks: bytes split
// across reads that come within the escape delay decode exactly as the same bytes in one read,
// nothing stays pending once the delay has passed, and every mouse event lies on a cell.

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/terminal/decoder.h"

using vellmora::platform::terminal::Decoder;
using vellmora::platform::terminal::InputEvent;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t chunk = 1 + data[0] % 16;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    Decoder whole(30), split(30);
    std::vector<InputEvent> at_once, in_pieces;
    whole.Add(bytes, at_once);
    for (std::size_t pos = 0; pos < bytes.size(); pos += chunk) {
        split.Add(bytes.substr(pos, chunk), in_pieces);
        split.Timeout(29, in_pieces);
    }
    whole.Timeout(30, at_once);
    split.Timeout(30, in_pieces);

    if (at_once != in_pieces) std::abort();
    if (whole.Pending() || split.Pending()) std::abort();
    for (const InputEvent& event : at_once) {
        if (event.kind == InputEvent::Kind::Mouse && (event.col == 0 || event.row == 0))
            std::abort();
    }
    return 0;
}
