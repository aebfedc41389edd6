#pragma once

// The first stage of the terminal's input decoder: bytes as terminals send them (xterm, VTE,
// rxvt, the Linux console, tmux) become keys with modifiers and mouse reports. A pure object: it is
// fed bytes and the time that passed without a byte, and never reads a clock or the terminal.
//
// What it understands: C0 controls; UTF-8 text, kept where code page 437 has the character;
// ESC x as Alt+x; CSI and SS3 sequences with xterm's modifier parameter; the rxvt and Linux console
// forms; CSI u and xterm's modifyOtherKeys; SGR 1006 and X10 mouse reports; bracketed paste, whose
// text arrives as typed; terminal replies and strings, swallowed. A sequence it does not know is
// dropped whole, never leaking as keys. A lone ESC is the Esc key once esc_delay_ms have passed.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/keys.h"
#include "platform/terminal/mouse_report.h"

namespace vellmora::platform::terminal {

// How long a lone ESC waits for the rest of a sequence before it is the Esc key, unless ESCDELAY
// says otherwise.
inline constexpr int kDefaultEscDelayMs = 30;

// Modifier bits: xterm's modifier parameter less one, without Meta.
inline constexpr std::uint8_t kShift = 1;
inline constexpr std::uint8_t kAlt = 2;
inline constexpr std::uint8_t kCtrl = 4;

// A character typed (with modifiers where the terminal reports them), a key without a character of
// its own, or the Pause key (which is no key but Ctrl-Break).
struct KeyToken {
    enum class Kind : std::uint8_t { Char, Named, Pause } kind = Kind::Char;
    std::uint8_t ch = 0;           // Char: the CP437 character
    NamedKey key = NamedKey::Esc;  // Named
    std::uint8_t mods = 0;
    friend bool operator==(const KeyToken&, const KeyToken&) = default;
};

using Token = std::variant<KeyToken, MouseToken>;

struct Params;

class Tokenizer {
  public:
    explicit Tokenizer(int esc_delay_ms = kDefaultEscDelayMs) : esc_delay_ms_(esc_delay_ms) {}

    void Add(std::uint8_t byte, std::vector<Token>& out);
    // elapsed_ms have passed since the last byte without another one: an incomplete sequence that
    // has waited esc_delay_ms is resolved (a lone ESC becomes Esc, ESC [ becomes Alt-[).
    void Timeout(int elapsed_ms, std::vector<Token>& out);
    // An incomplete sequence waits for more bytes (so the caller should come back after the delay).
    bool Pending() const;
    int esc_delay_ms() const { return esc_delay_ms_; }

  private:
    enum class State : std::uint8_t {
        Ground,
        Escape,
        Csi,
        Ss3,
        LinuxF,
        X10,
        String,
        StringEscape,
        Paste,
    };

    void Ground(std::uint8_t byte, std::vector<Token>& out);
    void Escape(std::uint8_t byte, std::vector<Token>& out);
    bool Utf8(std::uint8_t byte, std::vector<Token>& out);
    void CodePointKey(std::uint32_t cp, std::uint8_t mods, std::vector<Token>& out);
    void Control(std::uint8_t byte, std::uint8_t mods, std::vector<Token>& out);
    void CsiByte(std::uint8_t byte, std::vector<Token>& out);
    void Ss3Byte(std::uint8_t byte, std::vector<Token>& out);
    void FinishCsi(std::uint8_t final_byte, std::vector<Token>& out);
    void TildeKey(std::uint8_t final_byte, const Params& params, std::vector<Token>& out);
    void FinishSs3(std::uint8_t final_byte, std::vector<Token>& out);
    void PasteByte(std::uint8_t byte, std::vector<Token>& out);

    int esc_delay_ms_;
    State state_ = State::Ground;
    std::string seq_;             // parameter and intermediate bytes of the sequence being read
    bool overlong_ = false;       // the sequence outgrew seq_ and is dropped at its end
    std::uint8_t utf8_need_ = 0;  // continuation bytes still expected
    char32_t utf8_cp_ = 0;
    std::size_t paste_match_ = 0;  // bytes of the paste end marker seen so far
    bool paste_cr_ = false;        // the pasted byte before was CR (CR LF is one line end)
};

}  // namespace vellmora::platform::terminal
