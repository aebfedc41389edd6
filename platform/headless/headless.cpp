/*
 * Plays a script of input to the program under test and reads the resulting screen back as text.
 * The scripting methods only append to one queue; Idle, called when the program waits, takes
 * events off its front and passes them to the platform's input functions. Typeahead goes round the
 * queue and pushes its keys at once. The inspection methods read the live cells, so they show the
 * screen as it is at the time of the call.
 */
#include "platform/headless/headless.h"

#include <cstdio>
#include <utility>

#include "platform/keys.h"

namespace vellmora::platform::headless {

Machine::Machine(MachineConfig config) {
    PowerOn(config);
    SetBackend(this);
}

Machine::~Machine() {
    // Uninstalled here, as the platform would otherwise keep a pointer to a destroyed object.
    SetBackend(nullptr);
}

void Machine::Keys(std::initializer_list<KeyWord> keys) {
    for (const KeyWord key : keys)
        script_.emplace_back(key);
}

void Machine::Text(std::string_view text) {
    // The cast keeps characters from 80h up positive where char is signed.
    for (const char c : text)
        script_.emplace_back(CharKey(static_cast<std::uint8_t>(c)));
}

void Machine::Mouse(std::uint8_t buttons, std::uint8_t col, std::uint8_t row) {
    script_.emplace_back(MouseEvent{buttons, col, row});
}

void Machine::Break() {
    script_.emplace_back(BreakEvent{});
}

void Machine::Quiet() {
    script_.emplace_back(QuietEvent{});
}

void Machine::Do(std::function<void()> action) {
    script_.emplace_back(std::move(action));
}

void Machine::Typeahead(std::initializer_list<KeyWord> keys) {
    for (const KeyWord key : keys)
        PushKey(key);
}

std::string Machine::Row(std::uint8_t row) const {
    return Chars(1, row, ScreenCols());
}

std::string Machine::Chars(std::uint8_t col, std::uint8_t row, std::size_t count) const {
    std::string chars;
    chars.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Columns and rows count from 1. The sum is cut to 8 bits, so col + count - 1 must stay
        // within the screen's width.
        chars += static_cast<char>(ReadCell(static_cast<std::uint8_t>(col + i), row).ch);
    }
    return chars;
}

std::string Machine::Attrs(std::uint8_t col, std::uint8_t row, std::size_t count) const {
    std::string attrs;
    for (std::size_t i = 0; i < count; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X",
                      ReadCell(static_cast<std::uint8_t>(col + i), row).attr);
        if (i > 0) attrs += ' ';
        attrs += hex;
    }
    return attrs;
}

Cell Machine::At(std::uint8_t col, std::uint8_t row) const {
    return ReadCell(col, row);
}

std::string Machine::Screen() const {
    std::string screen;
    // The counter is wider than a row number, so the loop would end even at 255 rows, where 8 bits
    // would wrap to 0.
    for (std::uint16_t row = 1; row <= ScreenRows(); ++row) {
        screen += Row(static_cast<std::uint8_t>(row));
        screen += '\n';
    }
    return screen;
}

// Runs the actions at the front of the script, then delivers one event. With key A, an action and
// key B scripted, the first call pushes A, the second runs the action and pushes B, and a third
// throws. Actions at the script's end still run before the throw.
void Machine::Idle() {
    ++idle_calls_;
    while (!script_.empty() && std::holds_alternative<std::function<void()>>(script_.front())) {
        // Copied and popped before it runs, so that the action may itself add to the script.
        const std::function<void()> action = std::get<std::function<void()>>(script_.front());
        script_.pop_front();
        action();
    }
    if (script_.empty()) throw InputExhausted();
    const Event event = script_.front();
    script_.pop_front();
    if (const auto* key = std::get_if<KeyWord>(&event)) {
        PushKey(*key);
    } else if (const auto* m = std::get_if<MouseEvent>(&event)) {
        MouseInput(m->buttons, m->col, m->row);
    } else if (std::holds_alternative<BreakEvent>(event)) {
        CtrlBreak();
    } else {
        MouseQuiet();
    }
}

}  // namespace vellmora::platform::headless
