#pragma once

// The terminal's input decoder: bytes in, the machine's input out (BIOS key words, Ctrl-Break and
// mouse events with the button state they leave). A pure object, fed bytes and elapsed time, so
// that tests and the fuzz target drive it without a terminal or a clock.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"
#include "platform/terminal/tokenizer.h"

namespace vellmora::platform::terminal {

struct InputEvent {
    enum class Kind : std::uint8_t { Key, Break, Mouse } kind = Kind::Key;
    KeyWord key = 0;           // Key
    std::uint8_t buttons = 0;  // Mouse: the buttons held after this report (bit 0 left, 1 right,
                               // 2 middle)
    std::uint8_t col = 1;      // Mouse: the pointer's cell, 1-based, at most 255
    std::uint8_t row = 1;
    bool release = false;  // Mouse: this report let go of a button
    friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

class Decoder {
  public:
    explicit Decoder(int esc_delay_ms = kDefaultEscDelayMs) : tokenizer_(esc_delay_ms) {}

    void Add(std::string_view bytes, std::vector<InputEvent>& out);
    void Timeout(int elapsed_ms, std::vector<InputEvent>& out);
    bool Pending() const { return tokenizer_.Pending(); }
    int esc_delay_ms() const { return tokenizer_.esc_delay_ms(); }

  private:
    void Translate(std::vector<InputEvent>& out);

    Tokenizer tokenizer_;
    std::vector<Token> tokens_;
    std::uint8_t buttons_ = 0;
};

// The escape delay in milliseconds: ESCDELAY when it holds a number from 0 to 10000, else
// kDefaultEscDelayMs.
int EscDelayFromEnvironment();

}  // namespace vellmora::platform::terminal
