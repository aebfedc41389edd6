#pragma once

// The headless machine for tests: scripted keys and mouse events in, cells, cursor and machine
// state out. Constructing one powers the machine on (PowerOn) and installs it as the backend;
// destroying it uninstalls it.
//
// Scripted input is delivered one event per idle call, in order, as if typed while the program
// waits; keys put straight into the queue (Machine::Typeahead) are waiting already. When the
// program waits and the script is used up, the run fails at once with InputExhausted, never hangs.

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "platform/backend.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/screen.h"

namespace vellmora::platform::headless {

struct InputExhausted : std::runtime_error {
    InputExhausted()
        : std::runtime_error("the program waits for input, but no scripted input is left") {}
};

class Machine : public Backend {
  public:
    explicit Machine(MachineConfig config = {});
    ~Machine() override;
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // --- Scripted input, delivered at idle calls ---
    void Keys(std::initializer_list<KeyWord> keys);
    void Text(std::string_view text);  // each character as CharKey would type it
    void Mouse(std::uint8_t buttons, std::uint8_t col, std::uint8_t row);
    void Break();  // Ctrl-Break (as CtrlBreak delivers it)
    void Quiet();  // time passes without input, longer than a held button waits for its release
    // action runs when the program waits after the input scripted before it, before the next is
    // delivered: a look at the screen there, a change to the world (a disk given room).
    void Do(std::function<void()> action);
    std::size_t ScriptLeft() const { return script_.size(); }

    // --- Keys already waiting in the queue ---
    void Typeahead(std::initializer_list<KeyWord> keys);

    // --- Inspection ---
    // The characters of a screen row (CP437 bytes), all ScreenCols of them.
    std::string Row(std::uint8_t row) const;
    // Characters of a row from col, count cells.
    std::string Chars(std::uint8_t col, std::uint8_t row, std::size_t count) const;
    // The attributes of count cells from (col, row), as two hex digits each, blank-separated:
    // "1F 1F 1B".
    std::string Attrs(std::uint8_t col, std::uint8_t row, std::size_t count) const;
    Cell At(std::uint8_t col, std::uint8_t row) const;
    // The whole screen as ScreenRows lines of characters, trailing blanks kept.
    std::string Screen() const;
    std::size_t IdleCalls() const { return idle_calls_; }

    void Idle() override;
    void Poll() override {}

  private:
    struct MouseEvent {
        std::uint8_t buttons, col, row;
    };
    struct BreakEvent {};
    struct QuietEvent {};
    using Event = std::variant<KeyWord, MouseEvent, BreakEvent, QuietEvent, std::function<void()>>;
    std::deque<Event> script_;
    std::size_t idle_calls_ = 0;
};

}  // namespace vellmora::platform::headless
