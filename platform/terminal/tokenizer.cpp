#include "platform/terminal/tokenizer.h"

#include <array>
#include <string_view>

#include "platform/terminal/cp437.h"

namespace vellmora::platform::terminal {
namespace {

constexpr std::size_t kMaxSequence = 32;
constexpr std::string_view kPasteEnd = "\x1b[201~";
constexpr std::uint32_t kPauseCodePoint = 57362;  // the Pause key in the CSI u key numbering

// Up to four numeric parameters of a sequence ("1;5" gives 1 and 5); an empty or missing one is 0.
// Sub-parameters after ':' are skipped.
struct Params {
    std::array<std::uint32_t, 4> p{};
    std::size_t count = 0;
};

Params ParseParams(std::string_view seq) {
    Params params;
    params.count = seq.empty() ? 0 : 1;
    bool sub = false;
    for (char c : seq) {
        if (c == ';') {
            sub = false;
            if (params.count < params.p.size()) ++params.count;
        } else if (c == ':') {
            sub = true;
        } else if (c >= '0' && c <= '9' && !sub && params.count <= params.p.size()) {
            std::uint32_t& v = params.p[params.count - 1];
            if (v < 1'000'000) v = v * 10 + static_cast<std::uint32_t>(c - '0');
        }
    }
    return params;
}

// xterm's modifier parameter: 1 + (Shift 1, Alt 2, Ctrl 4, Meta 8); Meta is not a PC key.
std::uint8_t Modifiers(std::uint32_t param) {
    return param > 1 ? static_cast<std::uint8_t>((param - 1) & (kShift | kAlt | kCtrl)) : 0;
}

bool DigitsOnly(std::string_view seq) {
    if (seq.empty()) return false;
    for (char c : seq) {
        if ((c < '0' || c > '9') && c != ';') return false;
    }
    return true;
}

// The keys of the "CSI n ~" family, by n (1 and 7 are Home in different terminals, 4 and 8 End;
// 11-15 are the function keys of rxvt and older xterms).
bool TildeKey(std::uint32_t n, Key& key) {
    switch (n) {
        case 1:
        case 7:
            key = Key::Home;
            return true;
        case 2:
            key = Key::Ins;
            return true;
        case 3:
            key = Key::Del;
            return true;
        case 4:
        case 8:
            key = Key::End;
            return true;
        case 5:
            key = Key::PgUp;
            return true;
        case 6:
            key = Key::PgDn;
            return true;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            key = static_cast<Key>(static_cast<int>(Key::F1) + static_cast<int>(n - 11));
            return true;
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            key = static_cast<Key>(static_cast<int>(Key::F6) + static_cast<int>(n - 17));
            return true;
        case 23:
            key = Key::F11;
            return true;
        case 24:
            key = Key::F12;
            return true;
        default:
            return false;
    }
}

// The final byte of a cursor-style sequence (CSI or SS3) as a key.
bool LetterKey(std::uint8_t final_byte, Key& key) {
    switch (final_byte) {
        case 'A':
            key = Key::Up;
            return true;
        case 'B':
            key = Key::Down;
            return true;
        case 'C':
            key = Key::Right;
            return true;
        case 'D':
            key = Key::Left;
            return true;
        case 'H':
            key = Key::Home;
            return true;
        case 'F':
            key = Key::End;
            return true;
        case 'P':
            key = Key::F1;
            return true;
        case 'Q':
            key = Key::F2;
            return true;
        case 'R':
            key = Key::F3;
            return true;
        case 'S':
            key = Key::F4;
            return true;
        default:
            return false;
    }
}

void Emit(std::vector<Token>& out, Key key, std::uint8_t mods, std::uint8_t ch = 0) {
    out.emplace_back(KeyToken{key, ch, mods});
}

}  // namespace

void Tokenizer::Add(std::uint8_t byte, std::vector<Token>& out) {
    switch (state_) {
        case State::Ground:
            Ground(byte, out);
            return;
        case State::Escape:
            Escape(byte, out);
            return;
        case State::Csi:
            if (seq_.empty() && byte == '[') {
                state_ = State::LinuxF;
            } else if (byte == '$' && DigitsOnly(seq_)) {
                FinishCsi(byte, out);  // rxvt's Shift forms end in '$'
            } else if (byte >= 0x20 && byte <= 0x3F) {
                if (seq_.size() < kMaxSequence)
                    seq_ += static_cast<char>(byte);
                else
                    overlong_ = true;
            } else if (byte >= 0x40 && byte <= 0x7E) {
                FinishCsi(byte, out);
            } else {
                state_ = State::Ground;
                Ground(byte, out);
            }
            return;
        case State::Ss3:
            if ((byte >= '0' && byte <= '9') || byte == ';') {
                if (seq_.size() < kMaxSequence) seq_ += static_cast<char>(byte);
            } else if (byte >= 0x40 && byte <= 0x7E) {
                state_ = State::Ground;
                FinishSs3(byte, out);
            } else {
                state_ = State::Ground;
                Ground(byte, out);
            }
            return;
        case State::LinuxF:
            state_ = State::Ground;
            if (byte >= 'A' && byte <= 'E') {
                Emit(out, static_cast<Key>(static_cast<int>(Key::F1) + (byte - 'A')), 0);
            }
            return;
        case State::X10:
            seq_ += static_cast<char>(byte);
            if (seq_.size() == 3) {
                state_ = State::Ground;
                const int b = static_cast<std::uint8_t>(seq_[0]) - 32;
                MouseToken m;
                m.col = static_cast<std::uint16_t>(static_cast<std::uint8_t>(seq_[1]) - 32);
                m.row = static_cast<std::uint16_t>(static_cast<std::uint8_t>(seq_[2]) - 32);
                if (b < 0 || (b & 64) != 0 || m.col == 0 || m.row == 0) return;  // wheel
                m.button = static_cast<std::uint8_t>(b & 3);
                if ((b & 32) != 0) {
                    m.action = MouseToken::Action::Motion;
                } else {
                    m.action =
                        m.button == 3 ? MouseToken::Action::Release : MouseToken::Action::Press;
                }
                out.emplace_back(m);
            }
            return;
        case State::String:
            if (byte == 0x07) state_ = State::Ground;
            if (byte == 0x1B) state_ = State::StringEscape;
            return;
        case State::StringEscape:
            state_ = State::Ground;
            if (byte != '\\') Escape(byte, out);
            return;
        case State::Paste:
            PasteByte(byte, out);
            return;
    }
}

void Tokenizer::Timeout(int elapsed_ms, std::vector<Token>& out) {
    if (elapsed_ms < esc_delay_ms_ || !Pending()) return;
    utf8_need_ = 0;
    const State was = state_;
    state_ = State::Ground;
    if (was == State::Escape) Emit(out, Key::Esc, 0);
    // ESC [ and ESC O alone are the Alt forms of those two characters.
    if (was == State::Csi && seq_.empty()) Emit(out, Key::Char, kAlt, '[');
    if (was == State::Ss3 && seq_.empty()) Emit(out, Key::Char, kAlt, 'O');
}

bool Tokenizer::Pending() const {
    return (state_ != State::Ground && state_ != State::Paste) || utf8_need_ > 0;
}

void Tokenizer::Ground(std::uint8_t byte, std::vector<Token>& out) {
    if (Utf8(byte, out)) return;
    if (byte == 0x1B) {
        state_ = State::Escape;
    } else if (byte < 0x20 || byte == 0x7F) {
        Control(byte, 0, out);
    } else {
        Emit(out, Key::Char, 0, byte);
    }
}

void Tokenizer::Escape(std::uint8_t byte, std::vector<Token>& out) {
    state_ = State::Ground;
    seq_.clear();
    overlong_ = false;
    if (byte == '[') {
        state_ = State::Csi;
    } else if (byte == 'O') {
        state_ = State::Ss3;
    } else if (byte == ']') {
        state_ = State::String;  // an operating system command: a reply, never a key
    } else if (byte == 0x1B) {
        Emit(out, Key::Esc, 0);
        state_ = State::Escape;
    } else if (byte < 0x20 || byte == 0x7F) {
        Control(byte, kAlt, out);
    } else if (byte < 0x80) {
        Emit(out, Key::Char, kAlt, byte);
    } else {
        Emit(out, Key::Esc, 0);
        Ground(byte, out);
    }
}

bool Tokenizer::Utf8(std::uint8_t byte, std::vector<Token>& out) {
    if (utf8_need_ > 0) {
        if ((byte & 0xC0) == 0x80) {
            utf8_cp_ = (utf8_cp_ << 6) | (byte & 0x3Fu);
            if (--utf8_need_ == 0) {
                if (auto ch = FromUnicode(utf8_cp_)) Emit(out, Key::Char, 0, *ch);
            }
            return true;
        }
        utf8_need_ = 0;  // a broken sequence is dropped; this byte starts afresh
    }
    if (byte < 0x80) return false;
    if (byte >= 0xC2 && byte <= 0xDF) {
        utf8_need_ = 1;
        utf8_cp_ = byte & 0x1Fu;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        utf8_need_ = 2;
        utf8_cp_ = byte & 0x0Fu;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        utf8_need_ = 3;
        utf8_cp_ = byte & 0x07u;
    }
    return true;  // other bytes from 80h up are no text and are dropped
}

void Tokenizer::Control(std::uint8_t byte, std::uint8_t mods, std::vector<Token>& out) {
    switch (byte) {
        case 0x00:
            Emit(out, Key::Char, mods | kCtrl, ' ');
            return;
        case 0x08:
        case 0x7F:
            Emit(out, Key::Backspace, mods);
            return;
        case 0x09:
            Emit(out, Key::Tab, mods);
            return;
        case 0x0D:
            Emit(out, Key::Enter, mods);
            return;
        case 0x1B:
            Emit(out, Key::Esc, mods);
            return;
        default:
            // 01h-1Ah are Ctrl with a letter, 1Ch-1Fh Ctrl with \ ] ^ _.
            Emit(out, Key::Char, mods | kCtrl,
                 static_cast<std::uint8_t>(byte <= 0x1A ? byte + 0x60 : byte + 0x40));
            return;
    }
}

void Tokenizer::CodePointKey(std::uint32_t cp, std::uint8_t mods, std::vector<Token>& out) {
    if (cp == kPauseCodePoint) {
        Emit(out, Key::Pause, mods);
    } else if (cp < 0x20 || cp == 0x7F) {
        Control(static_cast<std::uint8_t>(cp), mods, out);
    } else if (auto ch = FromUnicode(cp)) {
        // Such reports give the unshifted letter and Shift beside it.
        if ((mods & kShift) != 0 && *ch >= 'a' && *ch <= 'z')
            *ch = static_cast<std::uint8_t>(*ch - 0x20);
        Emit(out, Key::Char, mods, *ch);
    }
}

void Tokenizer::FinishCsi(std::uint8_t final_byte, std::vector<Token>& out) {
    state_ = State::Ground;
    if (overlong_) return;
    if (seq_.empty() && final_byte == 'M') {
        state_ = State::X10;  // three raw bytes follow
        return;
    }
    const char prefix = seq_.empty() ? '\0' : seq_[0];
    if (prefix == '<' && (final_byte == 'M' || final_byte == 'm')) {
        const Params params = ParseParams(std::string_view(seq_).substr(1));
        const std::uint32_t b = params.p[0];
        if (params.count != 3 || (b & (64 | 128)) != 0) return;  // wheel and extra buttons
        MouseToken m;
        m.button = static_cast<std::uint8_t>(b & 3);
        m.col = static_cast<std::uint16_t>(params.p[1] > 0xFFFF ? 0xFFFF : params.p[1]);
        m.row = static_cast<std::uint16_t>(params.p[2] > 0xFFFF ? 0xFFFF : params.p[2]);
        if (m.col == 0 || m.row == 0) return;
        if ((b & 32) != 0 || m.button == 3) {
            m.action = MouseToken::Action::Motion;
        } else {
            m.action = final_byte == 'M' ? MouseToken::Action::Press : MouseToken::Action::Release;
        }
        out.emplace_back(m);
        return;
    }
    // Private prefixes and intermediate bytes mark the terminal's replies.
    for (char c : seq_) {
        if (c == '<' || c == '=' || c == '>' || c == '?' || (c >= 0x20 && c <= 0x2F)) return;
    }
    const Params params = ParseParams(seq_);
    const std::uint8_t mods = Modifiers(params.p[1]);
    Key key;
    switch (final_byte) {
        case '~':
        case '^':
        case '@':
        case '$': {
            if (final_byte == '~' && params.p[0] == 200) {
                state_ = State::Paste;
                paste_match_ = 0;
                paste_cr_ = false;
                return;
            }
            if (final_byte == '~' && params.p[0] == 27 && params.count == 3) {
                CodePointKey(params.p[2], mods, out);  // xterm's modifyOtherKeys form
                return;
            }
            if (!TildeKey(params.p[0], key)) return;
            const std::uint8_t rxvt = final_byte == '^'   ? kCtrl
                                      : final_byte == '@' ? kCtrl | kShift
                                      : final_byte == '$' ? kShift
                                                          : 0;
            Emit(out, key, mods | rxvt);
            return;
        }
        case 'u':
            CodePointKey(params.p[0], mods, out);
            return;
        case 'Z':
            Emit(out, Key::Tab, mods | kShift);
            return;
        case 'a':
        case 'b':
        case 'c':
        case 'd':  // rxvt's Shift with the cursor keys
            LetterKey(static_cast<std::uint8_t>(final_byte - 0x20), key);
            Emit(out, key, kShift);
            return;
        default:
            // The first parameter of a key is 1 or absent; anything else is no key (a cursor
            // position report, say).
            if (params.p[0] <= 1 && LetterKey(final_byte, key)) Emit(out, key, mods);
            return;
    }
}

void Tokenizer::FinishSs3(std::uint8_t final_byte, std::vector<Token>& out) {
    const Params params = ParseParams(seq_);
    // Some terminals send the modifier alone ("ESC O 5 P"), others after a 1 ("ESC O 1;5 P").
    const std::uint8_t mods = Modifiers(params.count == 0 ? 0 : params.p[params.count - 1]);
    Key key;
    if (LetterKey(final_byte, key)) {
        Emit(out, key, mods);
    } else if (final_byte >= 'a' && final_byte <= 'd') {  // rxvt's Ctrl with the cursor keys
        LetterKey(static_cast<std::uint8_t>(final_byte - 0x20), key);
        Emit(out, key, kCtrl);
    } else if (final_byte == 'M') {
        Emit(out, Key::Enter, mods);
    } else if (final_byte >= 'j' && final_byte <= 'y') {
        Emit(out, Key::Char, mods, static_cast<std::uint8_t>("*+,-./0123456789"[final_byte - 'j']));
    } else if (final_byte == 'X') {
        Emit(out, Key::Char, mods, '=');
    }
}

void Tokenizer::PasteByte(std::uint8_t byte, std::vector<Token>& out) {
    if (byte == static_cast<std::uint8_t>(kPasteEnd[paste_match_])) {
        if (++paste_match_ == kPasteEnd.size()) state_ = State::Ground;
        return;
    }
    // What looked like the start of the end marker was pasted text with an ESC in it; the ESC and
    // its companions are dropped with it.
    paste_match_ = byte == 0x1B ? 1 : 0;
    if (paste_match_ == 1) return;
    const bool after_cr = paste_cr_;
    paste_cr_ = byte == 0x0D;
    if (Utf8(byte, out)) return;
    if (byte == 0x0D || (byte == 0x0A && !after_cr)) {
        Emit(out, Key::Enter, 0);
    } else if (byte == 0x09) {
        Emit(out, Key::Tab, 0);
    } else if (byte >= 0x20 && byte != 0x7F) {
        Emit(out, Key::Char, 0, byte);
    }
}

}  // namespace vellmora::platform::terminal
