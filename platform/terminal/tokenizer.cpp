#include "platform/terminal/tokenizer.h"

#include <optional>
#include <string_view>

#include "platform/terminal/cp437.h"
#include "platform/terminal/csi_params.h"
#include "platform/terminal/mouse_report.h"
#include "platform/text_codes.h"

namespace vellmora::platform::terminal {
namespace {

constexpr std::size_t kMaxSequence = 32;
constexpr std::string_view kPasteEnd = "\x1b[201~";
constexpr std::uint32_t kPauseCodePoint = 57362;  // the Pause key in the CSI u key numbering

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

// A row of a lookup table: a byte or number of a sequence and the key it stands for.
template <typename Code>
struct KeyRow {
    Code code;
    NamedKey key;
};

template <typename Code, std::size_t N>
std::optional<NamedKey> Find(const KeyRow<Code> (&table)[N], Code code) {
    for (const KeyRow<Code>& row : table) {
        if (row.code == code) return row.key;
    }
    return std::nullopt;
}

// The keys of the "CSI n ~" family, by n (1 and 7 are Home in different terminals, 4 and 8 End;
// 11-15 are the function keys of rxvt and older xterms).
constexpr KeyRow<std::uint32_t> kTildeKeys[] = {
    {1, NamedKey::Home}, {2, NamedKey::Ins},  {3, NamedKey::Del},  {4, NamedKey::End},
    {5, NamedKey::PgUp}, {6, NamedKey::PgDn}, {7, NamedKey::Home}, {8, NamedKey::End},
    {11, NamedKey::F1},  {12, NamedKey::F2},  {13, NamedKey::F3},  {14, NamedKey::F4},
    {15, NamedKey::F5},  {17, NamedKey::F6},  {18, NamedKey::F7},  {19, NamedKey::F8},
    {20, NamedKey::F9},  {21, NamedKey::F10}, {23, NamedKey::F11}, {24, NamedKey::F12},
};

// The final byte of a cursor-style sequence (CSI or SS3) as a key.
constexpr KeyRow<std::uint8_t> kLetterKeys[] = {
    {'A', NamedKey::Up},   {'B', NamedKey::Down}, {'C', NamedKey::Right}, {'D', NamedKey::Left},
    {'H', NamedKey::Home}, {'F', NamedKey::End},  {'P', NamedKey::F1},    {'Q', NamedKey::F2},
    {'R', NamedKey::F3},   {'S', NamedKey::F4},
};

// The Linux console's F1 to F5: "ESC [ [" and a letter.
constexpr KeyRow<std::uint8_t> kLinuxFunctionKeys[] = {
    {'A', NamedKey::F1}, {'B', NamedKey::F2}, {'C', NamedKey::F3},
    {'D', NamedKey::F4}, {'E', NamedKey::F5},
};

// The C0 controls that are keys of their own; the others are Ctrl with a character.
constexpr KeyRow<std::uint8_t> kControlKeys[] = {
    {0x08, NamedKey::Backspace}, {0x09, NamedKey::Tab},       {0x0D, NamedKey::Enter},
    {0x1B, NamedKey::Esc},       {0x7F, NamedKey::Backspace},
};

// rxvt's final bytes of the "CSI n ~" family, which carry the modifiers.
struct RxvtFinal {
    std::uint8_t final_byte, mods;
};
constexpr RxvtFinal kRxvtFinals[] = {{'~', 0}, {'^', kCtrl}, {'@', kCtrl | kShift}, {'$', kShift}};

void EmitKey(std::vector<Token>& out, NamedKey key, std::uint8_t mods) {
    out.emplace_back(KeyToken{.kind = KeyToken::Kind::Named, .key = key, .mods = mods});
}

void EmitChar(std::vector<Token>& out, std::uint8_t ch, std::uint8_t mods) {
    out.emplace_back(KeyToken{.kind = KeyToken::Kind::Char, .ch = ch, .mods = mods});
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
            CsiByte(byte, out);
            return;
        case State::Ss3:
            Ss3Byte(byte, out);
            return;
        case State::LinuxF:
            state_ = State::Ground;
            if (const auto key = Find(kLinuxFunctionKeys, byte)) EmitKey(out, *key, 0);
            return;
        case State::X10:
            seq_ += static_cast<char>(byte);
            if (seq_.size() < 3) return;
            state_ = State::Ground;
            if (const auto m = X10MouseReport(static_cast<std::uint8_t>(seq_[0]),
                                              static_cast<std::uint8_t>(seq_[1]),
                                              static_cast<std::uint8_t>(seq_[2])))
                out.emplace_back(*m);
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

void Tokenizer::CsiByte(std::uint8_t byte, std::vector<Token>& out) {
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
}

void Tokenizer::Ss3Byte(std::uint8_t byte, std::vector<Token>& out) {
    if ((byte >= '0' && byte <= '9') || byte == ';') {
        if (seq_.size() < kMaxSequence) seq_ += static_cast<char>(byte);
    } else if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::Ground;
        FinishSs3(byte, out);
    } else {
        state_ = State::Ground;
        Ground(byte, out);
    }
}

void Tokenizer::Timeout(int elapsed_ms, std::vector<Token>& out) {
    if (elapsed_ms < esc_delay_ms_ || !Pending()) return;
    utf8_need_ = 0;
    const State was = state_;
    state_ = State::Ground;
    if (was == State::Escape) EmitKey(out, NamedKey::Esc, 0);
    // ESC [ and ESC O alone are the Alt forms of those two characters.
    if (was == State::Csi && seq_.empty()) EmitChar(out, '[', kAlt);
    if (was == State::Ss3 && seq_.empty()) EmitChar(out, 'O', kAlt);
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
        EmitChar(out, byte, 0);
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
        EmitKey(out, NamedKey::Esc, 0);
        state_ = State::Escape;
    } else if (byte < 0x20 || byte == 0x7F) {
        Control(byte, kAlt, out);
    } else if (byte < 0x80) {
        EmitChar(out, byte, kAlt);
    } else {
        EmitKey(out, NamedKey::Esc, 0);
        Ground(byte, out);
    }
}

bool Tokenizer::Utf8(std::uint8_t byte, std::vector<Token>& out) {
    if (utf8_need_ > 0) {
        if ((byte & 0xC0) == 0x80) {
            utf8_cp_ = (utf8_cp_ << 6) | (byte & 0x3Fu);
            if (--utf8_need_ == 0) {
                if (auto ch = FromUnicode(utf8_cp_)) EmitChar(out, *ch, 0);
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
    if (const auto key = Find(kControlKeys, byte)) {
        EmitKey(out, *key, mods);
        return;
    }
    // 00h is Ctrl-@ (terminals send it for Ctrl-Space and Ctrl-2 too), 01h-1Ah Ctrl with a letter,
    // 1Ch-1Fh Ctrl with \ ] ^ _.
    const bool letter = byte >= 0x01 && byte <= 0x1A;
    EmitChar(out, static_cast<std::uint8_t>(letter ? byte + 0x60 : byte + 0x40), mods | kCtrl);
}

void Tokenizer::CodePointKey(std::uint32_t cp, std::uint8_t mods, std::vector<Token>& out) {
    if (cp == kPauseCodePoint) {
        out.emplace_back(KeyToken{.kind = KeyToken::Kind::Pause, .mods = mods});
    } else if (cp < 0x20 || cp == 0x7F) {
        Control(static_cast<std::uint8_t>(cp), mods, out);
    } else if (auto ch = FromUnicode(cp)) {
        // Such reports give the unshifted letter and Shift beside it.
        if ((mods & kShift) != 0 && *ch >= 'a' && *ch <= 'z')
            *ch = static_cast<std::uint8_t>(*ch - 0x20);
        EmitChar(out, *ch, mods);
    }
}

void Tokenizer::FinishCsi(std::uint8_t final_byte, std::vector<Token>& out) {
    state_ = State::Ground;
    if (overlong_) return;
    if (seq_.empty() && final_byte == 'M') {
        state_ = State::X10;  // three raw bytes follow
        return;
    }
    if (seq_.starts_with('<') && (final_byte == 'M' || final_byte == 'm')) {
        if (const auto m = SgrMouseReport(std::string_view(seq_).substr(1), final_byte))
            out.emplace_back(*m);
        return;
    }
    // Private prefixes and intermediate bytes mark the terminal's replies.
    for (char c : seq_) {
        if (c == '<' || c == '=' || c == '>' || c == '?' || (c >= 0x20 && c <= 0x2F)) return;
    }
    const Params params = ParseParams(seq_);
    const std::uint8_t mods = Modifiers(params.p[1]);
    switch (final_byte) {
        case '~':
        case '^':
        case '@':
        case '$':
            TildeKey(final_byte, params, out);
            return;
        case 'u':
            CodePointKey(params.p[0], mods, out);
            return;
        case 'Z':
            EmitKey(out, NamedKey::Tab, mods | kShift);
            return;
        case 'a':
        case 'b':
        case 'c':
        case 'd':  // rxvt's Shift with the cursor keys
            EmitKey(out, *Find(kLetterKeys, static_cast<std::uint8_t>(final_byte - 0x20)), kShift);
            return;
        default:
            // The first parameter of a key is 1 or absent; anything else is no key (a cursor
            // position report, say).
            if (const auto key = Find(kLetterKeys, final_byte); key && params.p[0] <= 1)
                EmitKey(out, *key, mods);
            return;
    }
}

void Tokenizer::TildeKey(std::uint8_t final_byte, const Params& params, std::vector<Token>& out) {
    const std::uint8_t mods = Modifiers(params.p[1]);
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
    const auto key = Find(kTildeKeys, params.p[0]);
    if (!key) return;
    std::uint8_t rxvt = 0;
    for (const RxvtFinal& row : kRxvtFinals) {
        if (row.final_byte == final_byte) rxvt = row.mods;
    }
    EmitKey(out, *key, mods | rxvt);
}

void Tokenizer::FinishSs3(std::uint8_t final_byte, std::vector<Token>& out) {
    const Params params = ParseParams(seq_);
    // Some terminals send the modifier alone ("ESC O 5 P"), others after a 1 ("ESC O 1;5 P").
    const std::uint8_t mods = Modifiers(params.count == 0 ? 0 : params.p[params.count - 1]);
    if (const auto key = Find(kLetterKeys, final_byte)) {
        EmitKey(out, *key, mods);
    } else if (final_byte >= 'a' && final_byte <= 'd') {  // rxvt's Ctrl with the cursor keys
        EmitKey(out, *Find(kLetterKeys, static_cast<std::uint8_t>(final_byte - 0x20)), kCtrl);
    } else if (final_byte == 'M') {
        EmitKey(out, NamedKey::Enter, mods);
    } else if (final_byte >= 'j' && final_byte <= 'y') {
        EmitChar(out, static_cast<std::uint8_t>("*+,-./0123456789"[final_byte - 'j']), mods);
    } else if (final_byte == 'X') {
        EmitChar(out, '=', mods);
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
    paste_cr_ = byte == kCR;
    if (Utf8(byte, out)) return;
    if (byte == kCR || (byte == kLF && !after_cr)) {
        EmitKey(out, NamedKey::Enter, 0);
    } else if (byte == 0x09) {
        EmitKey(out, NamedKey::Tab, 0);
    } else if (byte >= 0x20 && byte != 0x7F) {
        EmitChar(out, byte, 0);
    }
}

}  // namespace vellmora::platform::terminal
