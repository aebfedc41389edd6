#pragma once

// The numeric parameters of a control sequence, as the tokenizer and the mouse reports read them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vellmora::platform::terminal {

// Up to four numeric parameters of a sequence ("1;5" gives 1 and 5); an empty or missing one is 0.
// Sub-parameters after ':' are skipped; a value stops growing past a million.
struct Params {
    std::array<std::uint32_t, 4> p{};
    std::size_t count = 0;
};

inline Params ParseParams(std::string_view seq) {
    Params params;
    params.count = seq.empty() ? 0 : 1;
    bool sub = false;
    for (char c : seq) {
        if (c == ';') {
            sub = false;
            if (params.count < params.p.size()) ++params.count;
        } else if (c == ':') {
            sub = true;
        } else if (c >= '0' && c <= '9' && !sub && params.count <= params.p.size()) {
            std::uint32_t& v = params.p[params.count - 1];
            if (v < 1'000'000) v = v * 10 + static_cast<std::uint32_t>(c - '0');
        }
    }
    return params;
}

}  // namespace vellmora::platform::terminal
