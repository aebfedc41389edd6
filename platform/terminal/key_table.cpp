/*
 * Turns a key token into its keyboard word: characters try the Alt, Ctrl and plain conversions in
 * turn, named keys pick one of the words WordsOf gives.
 */
#include "platform/terminal/key_table.h"

#include "platform/keys.h"

namespace vellmora::platform::terminal {
namespace {

KeyWord CharacterKey(std::uint8_t ch, std::uint8_t mods) {
    if ((mods & kAlt) != 0) {
        // A 0 means there is no Alt word, so Alt is dropped and Ctrl, if held, still decides.
        if (const KeyWord alt = AltKey(static_cast<char>(ch)); alt != 0) return alt;
    }
    if ((mods & kCtrl) != 0) return CtrlKey(static_cast<char>(ch));
    return CharKey(ch);
}

}  // namespace

std::optional<KeyWord> BiosKey(const KeyToken& key) {
    switch (key.kind) {
        case KeyToken::Kind::Pause:
            return std::nullopt;
        case KeyToken::Kind::Char:
            return CharacterKey(key.ch, key.mods);
        case KeyToken::Kind::Named:
            break;
    }
    const KeyWords words = WordsOf(key.key);
    // Unlike for characters, the chosen word is returned without a test for 0.
    if ((key.mods & kAlt) != 0) return words.alt;
    if ((key.mods & kCtrl) != 0) return words.ctrl;
    if ((key.mods & kShift) != 0) return words.shift;
    return words.plain;
}

}  // namespace vellmora::platform::terminal
