#include "platform/terminal/decoder.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "platform/terminal/key_table.h"

namespace vellmora::platform::terminal {
namespace {

// The terminal numbers the buttons left, middle, right; the mouse driver's state has left in bit 0,
// right in bit 1 and middle in bit 2.
constexpr std::uint8_t kButtonBits[4] = {1, 4, 2, 0};

// One step of the wheel is the Up or Down key this many times, as a wheel scrolls a text: the
// menu's highlight and the editor's cursor move as those keys move them, and the program sees
// only keys.
constexpr int kKeysPerWheelStep = 3;

// Forces a reported position into the 8-bit, 1-based range: 0 becomes 1 and 300 becomes 255.
std::uint8_t Cell(std::uint16_t position) {
    return static_cast<std::uint8_t>(std::clamp<std::uint16_t>(position, 1, 255));
}

}  // namespace

void Decoder::Add(std::string_view bytes, std::vector<InputEvent>& out) {
    for (char byte : bytes)
        tokenizer_.Add(static_cast<std::uint8_t>(byte), tokens_);
    Translate(out);
}

void Decoder::Timeout(int elapsed_ms, std::vector<InputEvent>& out) {
    tokenizer_.Timeout(elapsed_ms, tokens_);
    Translate(out);
}

void Decoder::Translate(std::vector<InputEvent>& out) {
    for (const Token& token : tokens_) {
        if (const auto* key = std::get_if<KeyToken>(&token)) {
            if (auto word = BiosKey(*key)) {
                out.push_back({InputEvent::Kind::Key, *word});
            } else {
                out.push_back({InputEvent::Kind::Break});
            }
            continue;
        }
        const auto& mouse = std::get<MouseToken>(token);
        if (mouse.action == MouseToken::Action::WheelUp ||
            mouse.action == MouseToken::Action::WheelDown) {
            const KeyToken arrow{
                .kind = KeyToken::Kind::Named,
                .key = mouse.action == MouseToken::Action::WheelUp ? NamedKey::Up : NamedKey::Down};
            out.insert(out.end(), kKeysPerWheelStep, {InputEvent::Kind::Key, *BiosKey(arrow)});
            continue;
        }
        InputEvent event{InputEvent::Kind::Mouse};
        switch (mouse.action) {
            case MouseToken::Action::Press:
                buttons_ |= kButtonBits[mouse.button];
                break;
            case MouseToken::Action::Release:
                buttons_ = mouse.button == 3 ? 0 : buttons_ & ~kButtonBits[mouse.button];
                event.release = true;
                break;
            case MouseToken::Action::Motion:
            case MouseToken::Action::WheelUp:
            case MouseToken::Action::WheelDown:
                break;
        }
        event.buttons = buttons_;
        event.col = Cell(mouse.col);
        event.row = Cell(mouse.row);
        out.push_back(event);
    }
    tokens_.clear();
}

int EscDelayFromEnvironment() {
    const char* text = std::getenv("ESCDELAY");
    int value = 0;
    if (text == nullptr) return kDefaultEscDelayMs;
    const char* end = text + std::strlen(text);
    auto [ptr, ec] = std::from_chars(text, end, value);
    // The whole text must be a number from 0 to 10000, so "25ms" falls back to the default because
    // ptr stops before end.
    if (ec != std::errc() || ptr != end || value < 0 || value > 10000) return kDefaultEscDelayMs;
    return value;
}

}  // namespace vellmora::platform::terminal
