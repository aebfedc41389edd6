#pragma once

// BIOS key words of a PC keyboard (US layout), by name, with the scan codes and the Ctrl- and Alt-
// words they follow from. The terminal's decoder and the tests speak in these.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/keyboard.h"

namespace vellmora::platform {

// The word that typing ch gives: the character with the scan code of the key that produces it
// ('a' 1E61h, 'A' 1E41h, Enter 1C0Dh, Esc 011Bh, Backspace 0E08h, Tab 0F09h; Ctrl-letters 01h-1Ah
// with their letter's scan code). Characters no key produces (from 80h up) have scan code 0.
KeyWord CharKey(std::uint8_t ch);

inline constexpr KeyWord kCtrlBreak = 0x0000;
inline constexpr KeyWord kEnter = 0x1C0D;
inline constexpr KeyWord kEsc = 0x011B;
inline constexpr KeyWord kBackspace = 0x0E08;
inline constexpr KeyWord kCtrlBackspace = 0x0E7F;
inline constexpr KeyWord kTab = 0x0F09;
inline constexpr KeyWord kShiftTab = 0x0F00;

inline constexpr KeyWord kF1 = 0x3B00, kF2 = 0x3C00, kF3 = 0x3D00, kF4 = 0x3E00, kF5 = 0x3F00,
                         kF6 = 0x4000, kF7 = 0x4100, kF8 = 0x4200, kF9 = 0x4300, kF10 = 0x4400,
                         kF11 = 0x8500, kF12 = 0x8600;
inline constexpr KeyWord kShiftF1 = 0x5400;  // to Shift-F10 5D00h; Shift-F11 8700h, F12 8800h
inline constexpr KeyWord kCtrlF1 = 0x5E00;   // to Ctrl-F10 6700h; Ctrl-F11 8900h, F12 8A00h
inline constexpr KeyWord kAltF1 = 0x6800;    // to Alt-F10 7100h; Alt-F11 8B00h, F12 8C00h
inline constexpr KeyWord kCtrlF2 = 0x5F00;
inline constexpr KeyWord kAltF2 = 0x6900;

inline constexpr KeyWord kHome = 0x4700, kUp = 0x4800, kPgUp = 0x4900, kLeft = 0x4B00,
                         kRight = 0x4D00, kEnd = 0x4F00, kDown = 0x5000, kPgDn = 0x5100,
                         kIns = 0x5200, kDel = 0x5300;
inline constexpr KeyWord kCtrlLeft = 0x7300, kCtrlRight = 0x7400, kCtrlEnd = 0x7500,
                         kCtrlPgDn = 0x7600, kCtrlHome = 0x7700, kCtrlPgUp = 0x8400,
                         kCtrlUp = 0x8D00, kCtrlDown = 0x9100;

// Ctrl with a letter or with @ [ \ ] ^ _, or with 2, 6 and - (the keys of @, ^ and _): the control
// character with the scan code of the key pressed (Ctrl-K 250Bh, Ctrl-H 2308h, Ctrl-[ 1A1Bh,
// Ctrl-6 071Eh). Other characters give CharKey's word.
KeyWord CtrlKey(char key);
// Ctrl-K as a constant: its control character without the scan code, which a key table compares
// the same as CtrlKey('K') (it stores a character's byte alone).
inline constexpr KeyWord kCtrlK = 0x000B;
// Alt with a letter or with a key of the main block's unshifted punctuation: its scan code only
// (Alt-R 1300h, Alt-[ 1A00h); with the number row 1 ... 0 - = the words 7800h to 8300h. Other
// characters give 0: there is no such word.
KeyWord AltKey(char key);

// The keys whose words do not follow from a character they type.
enum class NamedKey : std::uint8_t {
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PgUp,
    PgDn,
    Ins,
    Del,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Tab,
    Backspace,
    Enter,
    Esc,
};
inline constexpr std::size_t kNamedKeyCount = static_cast<std::size_t>(NamedKey::Esc) + 1;

// The words of a named key alone and with one of Shift, Ctrl and Alt held.
struct KeyWords {
    KeyWord plain, shift, ctrl, alt;
};
KeyWords WordsOf(NamedKey key);
// The key's name as the manual and the tests' key scripts write it ("PgDn", "F10", "Backspace").
std::string_view NameOf(NamedKey key);

}  // namespace vellmora::platform
