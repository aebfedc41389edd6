#include "doc/key_listing.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "keycmd/entries.h"
#include "platform/keys.h"

namespace vellmora::manual {
namespace {

using platform::KeyWord;
using platform::NamedKey;

// The buttons' keys, as the key-or-button reader delivers them when the buttons are let go.
struct ButtonKey {
    std::uint8_t scan;
    const char* name;
};
constexpr ButtonKey kButtonKeys[] = {
    {0xEF, "left button"},
    {0xEE, "right button"},
    {0xED, "both buttons"},
    {0xEC, "middle button"},
    {0xEB, "left and middle buttons"},
    {0xEA, "right and middle buttons"},
    {0xE9, "all three buttons"},
};

struct NamedWord {
    KeyWord word;
    std::string name;
};

// Every key of the PC keyboard that has a word of its own, by name: the named keys alone and with
// Shift, Ctrl or Alt, Ctrl and Alt with the letters, Alt with the number row, Ctrl-Break.
std::vector<NamedWord> KeyboardWords() {
    std::vector<NamedWord> words;
    for (std::size_t i = 0; i < platform::kNamedKeyCount; ++i) {
        const auto key = static_cast<NamedKey>(i);
        const platform::KeyWords w = platform::WordsOf(key);
        const std::string name(platform::NameOf(key));
        words.push_back({w.plain, name});
        // A modifier that changes nothing (Shift with the grey keys, Ctrl with Esc) adds no key.
        if (w.shift != w.plain) words.push_back({w.shift, "Shift-" + name});
        if (w.ctrl != w.plain) words.push_back({w.ctrl, "Ctrl-" + name});
        if (w.alt != w.plain) words.push_back({w.alt, "Alt-" + name});
    }
    for (const char c : std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZ@[\\]^_")) {
        words.push_back({platform::CtrlKey(c), std::string("Ctrl-") + c});
    }
    for (const char c : std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890")) {
        words.push_back({platform::AltKey(c), std::string("Alt-") + c});
    }
    words.push_back({platform::kCtrlBreak, "Ctrl-Break"});
    return words;
}

// The names of the first key of an entry: a character code or an extended key's scan code.
std::vector<std::string> FirstKeyNames(bool extended, std::uint8_t code) {
    if (extended) {
        for (const ButtonKey& button : kButtonKeys)
            if (button.scan == code) return {button.name};
    }
    // Made once: the listing asks for the names of every entry's keys.
    static const std::vector<NamedWord> kWords = KeyboardWords();
    std::vector<std::string> names;
    for (const NamedWord& w : kWords) {
        const bool match =
            extended ? w.word == KeyWord(code << 8) : (w.word & 0xFF) == code && code != 0;
        if (match && std::find(names.begin(), names.end(), w.name) == names.end())
            names.push_back(w.name);
    }
    if (!extended && names.empty() && code == 0x20) names.push_back("Space");
    if (!extended && names.empty() && code > 0x20 && code < 0x7F)
        names.push_back(std::string(1, static_cast<char>(code)));
    return names;
}

// The name of a sequence's later key: a folded control code is typed as its letter.
std::string LaterKeyName(bool extended, std::uint8_t code) {
    if (extended) {
        const std::vector<std::string> names = FirstKeyNames(true, code);
        return names.empty() ? "" : names.front();
    }
    if (code >= 0x01 && code <= 0x1F) return std::string(1, static_cast<char>(code + 0x40));
    if (code > 0x20 && code < 0x7F) return std::string(1, static_cast<char>(code));
    return "";
}

// Text in bold on a roff line: backslashes and minus signs kept as they are typed.
std::string Roff(std::string_view text) {
    std::string roff;
    for (const char c : text) {
        if (c == '\\')
            roff += "\\e";
        else if (c == '-')
            roff += "\\-";
        else
            roff += c;
    }
    return roff;
}

std::string Hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (const std::uint8_t b : bytes) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
        hex += 'h';
        hex += ' ';
    }
    return hex;
}

}  // namespace

std::vector<std::string> KeyNames(std::span<const std::uint8_t> key_bytes) {
    std::vector<std::string> names;
    std::size_t at = 0;
    bool first = true;
    while (at < key_bytes.size()) {
        const bool extended = key_bytes[at] == 0x00;
        if (extended && at + 1 >= key_bytes.size()) return {};
        const std::uint8_t code = key_bytes[extended ? at + 1 : at];
        at += extended ? 2 : 1;
        if (first) {
            names = FirstKeyNames(extended, code);
            first = false;
            continue;
        }
        const std::string later = LaterKeyName(extended, code);
        if (later.empty()) return {};
        for (std::string& name : names)
            name += " " + later;
    }
    return names;
}

std::string KeyListing(keycmd::KeyCommandTable table, std::span<const CommandWords> words) {
    std::vector<std::vector<std::string>> keys(words.size());
    for (std::uint16_t at = 0; keycmd::EntryAt(table, at); at = keycmd::NextEntry(table, at)) {
        const std::uint8_t length = table[at];
        const keycmd::CommandCode command = table[at + length];
        if (command == keycmd::kNoCommand) continue;
        const auto key_bytes = table.subspan(at + 1, length - 1);
        const auto row = std::find_if(words.begin(), words.end(), [&](const CommandWords& w) {
            return w.codes[0] == command || w.codes[1] == command;
        });
        if (row == words.end()) {
            throw std::runtime_error("the manual has no words for command " +
                                     std::to_string(command) + ", bound to " + Hex(key_bytes));
        }
        const std::vector<std::string> names = KeyNames(key_bytes);
        if (names.empty()) throw std::runtime_error("no key gives the key bytes " + Hex(key_bytes));
        auto& listed = keys[static_cast<std::size_t>(row - words.begin())];
        listed.insert(listed.end(), names.begin(), names.end());
    }
    std::string roff;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (keys[i].empty() || words[i].words == nullptr) continue;
        roff += ".TP\n";
        for (std::size_t k = 0; k < keys[i].size(); ++k)
            roff += (k ? "\\fR, \\fB" : "\\fB") + Roff(keys[i][k]);
        roff += "\\fR\n" + std::string(words[i].words) + "\n";
    }
    return roff;
}

}  // namespace vellmora::manual
