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
        InitMemo(m, 5, 3, 24, 7, 0x07, 0x07, true, false, false, 4, 0, 0, 0, buf_size,
                 buffer.data());
    }
    // The text, its end-of-text byte included.
    std::string Text() const { return {reinterpret_cast<const char*>(m.Buffer), m.TextLen}; }

    std::vector<std::uint8_t> buffer;
    MemoRecord m;
};

// Collects the codes reported while it lives; the hook that was installed comes back afterwards.
class ErrorLog {
  public:
    ErrorLog() : saved_(MemoErrorHook) {
        codes().clear();
        MemoErrorHook = [](const MemoRecord&, std::uint16_t code) { codes().push_back(code); };
    }
    ~ErrorLog() { MemoErrorHook = saved_; }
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

// Puts back the screen placement settings and the key reader that a test changes.
class SettingsKept {
  public:
    SettingsKept() = default;
    ~SettingsKept() {
        StatusRow = status_row_;
        StatusAttr = status_attr_;
        MessageRow = message_row_;
        MessageAttr = message_attr_;
        MemoKeyReader = key_reader_;
    }
    SettingsKept(const SettingsKept&) = delete;
    SettingsKept& operator=(const SettingsKept&) = delete;

  private:
    std::uint8_t status_row_ = StatusRow;
    TextAttr status_attr_ = StatusAttr;
    std::uint8_t message_row_ = MessageRow;
    TextAttr message_attr_ = MessageAttr;
    platform::KeyReader key_reader_ = MemoKeyReader;
};

}  // namespace vellmora::memo::testing
