#pragma once

// What the memo tests share: a memo on a buffer of its own, the text as bytes, and a log of the
// errors reported through MemoErrorHook.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "memo/check.h"
#include "memo/record.h"
#include "memo/settings.h"

namespace vellmora::memo::testing {

// A memo in rows 3 to 7, columns 5 to 24 (20 wide, 5 high) on a buffer whose first bytes are
// given; the rest of the buffer is filled with 'x', so a missing end-of-text byte shows.
struct TestMemo {
    explicit TestMemo(std::string_view bytes, std::uint16_t buf_size = 1000)
        : buffer(buf_size, 'x') {
        std::copy(bytes.begin(), bytes.end(), buffer.begin());
        InitMemo(m, {.WinLeft = 5,
                     .WinTop = 3,
                     .WinRight = 24,
                     .WinBottom = 7,
                     .InsertMode = true,
                     .TabSize = 4,
                     .BufSize = buf_size,
                     .Buffer = buffer.data()});
    }
    // The text, its end-of-text byte included.
    std::string Text() const { return {reinterpret_cast<const char*>(m.Buffer), m.TextLen}; }

    std::vector<std::uint8_t> buffer;
    MemoRecord m;
};

// Collects the codes reported while it lives; the hook that was installed comes back afterwards.
class ErrorLog {
  public:
    ErrorLog() : saved_(Settings.MemoErrorHook) {
        codes().clear();
        Settings.MemoErrorHook = [](const MemoRecord&, std::uint16_t code) {
            codes().push_back(code);
        };
    }
    ~ErrorLog() { Settings.MemoErrorHook = saved_; }
    ErrorLog(const ErrorLog&) = delete;
    ErrorLog& operator=(const ErrorLog&) = delete;

    static std::vector<std::uint16_t>& codes() {
        static std::vector<std::uint16_t> reported;
        return reported;
    }

  private:
    MemoErrorProc saved_;
};

// n copies of piece, blank-separated: the form in which the headless machine lists attributes.
inline std::string Repeat(const std::string& piece, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += (i ? " " : "") + piece;
    return s;
}

}  // namespace vellmora::memo::testing
