/*
 * Keeps typed keys in a ring that PushKey fills and ReadKeyWord empties. The readers go through
 * KeyPressed, which polls the backend, acts on a noted Ctrl-Break and only then looks at the ring.
 * CtrlBreak itself just notes the press; the program halts at the next check.
 */
#include "platform/keyboard.h"

#include <array>
#include <stdexcept>

#include "platform/backend.h"
#include "platform/screen.h"
#include "platform/services.h"

namespace vellmora::platform {

namespace {

// The BIOS type-ahead buffer: 16 slots of which 15 hold keys, so a full buffer is told apart from
// an empty one.
struct KeyQueue {
    static constexpr std::size_t kSlots = 16;
    std::array<KeyWord, kSlots> slots{};
    std::size_t head = 0;
    std::size_t tail = 0;

    bool Empty() const { return head == tail; }
    bool Push(KeyWord key) {
        const std::size_t next = (tail + 1) % kSlots;
        // With head 0 and tail 15 the next slot is 0 again: the key is refused, since storing it
        // would make the full ring look empty.
        if (next == head) return false;
        slots[tail] = key;
        tail = next;
        return true;
    }
    KeyWord Front() const { return slots[head]; }
    KeyWord Pop() {
        const KeyWord key = slots[head];
        head = (head + 1) % kSlots;
        return key;
    }
};

constexpr KeyWord kBreakKey = 0x0000;

KeyQueue queue;
std::uint8_t keyboard_flags = 0;
bool break_noted = false;

void PollBackend() {
    if (Backend* backend = detail::CurrentBackend()) backend->Poll();
}

}  // namespace

namespace detail {

void ResetKeyboard() {
    queue = KeyQueue{};
    keyboard_flags = 0;
    break_noted = false;
}

void ForgetBreak() {
    break_noted = false;
}

void CheckBreak() {
    if (!break_noted) return;
    // Cleared before Halt, so that a key check made while halting does not meet the same break
    // again.
    break_noted = false;
    queue = KeyQueue{};
    WriteLn("^C");
    Halt(255);
}

void CheckDosBreak() {
    // A break pressed while the program works reaches the machine only when the backend is asked.
    PollBackend();
    // With break checking off the press stays noted, and the next KeyPressed still acts on it.
    if (!break_noted || !BreakCheck()) return;
    break_noted = false;
    queue = KeyQueue{};
    Halt(255);
}

}  // namespace detail

bool KeyPressed() {
    PollBackend();
    detail::CheckBreak();
    return !queue.Empty();
}

KeyWord PeekKeyWord() {
    return KeyPressed() ? queue.Front() : kNoKeyWaiting;
}

KeyWord ReadKeyWord() {
    // Idle also ends a wait that could never finish: without a backend KeyPressed has nothing to
    // poll, and Idle throws.
    while (!KeyPressed())
        Idle();
    return queue.Pop();
}

void Idle() {
    Backend* backend = detail::CurrentBackend();
    if (backend == nullptr) {
        throw std::logic_error(
            "the program waits for input, but no backend is installed (a test must construct a "
            "headless::Machine)");
    }
    backend->Idle();
}

std::uint8_t& KeyboardFlags() {
    return keyboard_flags;
}

bool PushKey(KeyWord key) {
    return queue.Push(key);
}

void CtrlBreak() {
    // Keys typed ahead are dropped, which also guarantees room for the break word.
    queue = KeyQueue{};
    queue.Push(kBreakKey);
    if (BreakCheck()) break_noted = true;
}

}  // namespace vellmora::platform
