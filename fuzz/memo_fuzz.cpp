// The memo buffer operations on arbitrary texts and buffer sizes: after every split, deletion,
// join and lookup the text's invariant must still hold.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "memo/check.h"
#include "memo/edit_state.h"
#include "memo/lines.h"
#include "memo/record.h"

namespace {

using namespace vellmora::memo;

void Check(const MemoRecord& m, const char* after) {
    const std::string fault = CheckMemoText(m);
    if (fault.empty()) return;
    std::fprintf(stderr, "after %s: %s\n", after, fault.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const auto buf_size = in.ConsumeIntegralInRange<std::uint16_t>(3, 2048);
    const auto max_lines = in.ConsumeIntegral<std::int16_t>();
    std::vector<std::uint8_t> buffer(buf_size, 'x');
    const std::string text = in.ConsumeRandomLengthString(buf_size);
    std::copy(text.begin(), text.end(), buffer.begin());
    // Texts come from files, whose lone LF bytes the loader widens: none is left in a text.
    for (std::size_t i = 0; i < buffer.size(); ++i)
        if (buffer[i] == kLF && (i == 0 || buffer[i - 1] != kCR)) buffer[i] = ' ';

    MemoRecord m;
    InitMemo(m, 1, 2, 80, 13, 0x1B, 0x1C, true, true, false, 4, 0, 0, max_lines, buf_size,
             buffer.data());
    Check(m, "InitMemo");
    EditState edit(m);

    while (in.remaining_bytes() > 0) {
        const auto line = in.ConsumeIntegralInRange<std::int16_t>(1, m.LineCount);
        switch (in.ConsumeIntegralInRange(0, 3)) {
            case 0: {
                const std::uint16_t length = LineLength(m, line);
                if (length >= 255) break;
                const auto col = in.ConsumeIntegralInRange<std::uint8_t>(
                    1, static_cast<std::uint8_t>(length + 1));
                InsertLineBreak(edit, line, col);
                Check(m, "InsertLineBreak");
                break;
            }
            case 1:
                DeleteLine(edit, line);
                Check(m, "DeleteLine");
                break;
            case 2:
                JoinLine(edit, line);
                Check(m, "JoinLine");
                break;
            default: {
                vellmora::platform::String s;
                GetMemoLine(m, line, s);
                if (s.size() != std::min<std::size_t>(LineLength(m, line), 255)) std::abort();
                Check(m, "GetMemoLine");
                break;
            }
        }
    }
    return 0;
}
