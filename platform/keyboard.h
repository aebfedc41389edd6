#pragma once

// The keyboard service: a queue of 16-bit BIOS key words (low byte character code, high byte scan
// code; a character code of 0 marks an extended key), the keyboard status byte, the idle call made
// while waiting, and Ctrl-Break.

#include <cstdint>

namespace vellmora::platform {

using KeyWord = std::uint16_t;

// A function without arguments that waits for a key and returns it.
using KeyReader = KeyWord (*)();

// True when a key is waiting. Polls the backend for input that has already arrived; never waits.
bool KeyPressed();

// The key that ReadKeyWord would return now, left waiting (as interrupt 16h function 01h gives it);
// 0FFFFh when none is waiting, a word no key has. Never waits.
inline constexpr KeyWord kNoKeyWaiting = 0xFFFF;
KeyWord PeekKeyWord();

// The keyboard reader: waits for a key, calling Idle while none is waiting, and removes it from the
// queue.
KeyWord ReadKeyWord();

// The DOS idle call (interrupt 28h), made by every loop that waits for input. It is where the
// backend reads the terminal, or where a test that ran out of scripted input fails.
void Idle();

// The BIOS keyboard status byte (0040:0017); bit 7 is the insert state.
std::uint8_t& KeyboardFlags();
inline constexpr std::uint8_t kInsertState = 0x80;

}  // namespace vellmora::platform
