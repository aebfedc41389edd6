/*
 * Turns script text into input events and feeds them to a headless machine. ParseKeyScript walks
 * the lines, strips the comment and the repeat count, and hands the bare body to ParseEvent, which
 * appends to one shared vector; a repeat then copies what was just appended. The line number
 * travels down through the helpers so that a LineError can name it. ScriptInput parses the whole
 * script before it queues the first event, so a malformed line leaves the machine as it was.
 */
#include "tests/support/key_script.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "platform/keys.h"
#include "platform/mouse.h"
#include "platform/terminal/key_table.h"
#include "tests/support/glyphs.h"

namespace vellmora::testing {
namespace {

using platform::KeyWord;
using Key = platform::NamedKey;
using platform::terminal::KeyToken;

struct Modifier {
    std::string_view prefix;
    std::uint8_t bit;
};

constexpr std::array<Modifier, 3> kModifiers = {{
    {"Shift-", platform::terminal::kShift},
    {"Ctrl-", platform::terminal::kCtrl},
    {"Alt-", platform::terminal::kAlt},
}};

struct Button {
    std::string_view name;
    std::uint8_t bit;
};

constexpr std::array<Button, 3> kButtons = {{
    {"left", platform::kLeftButton},
    {"right", platform::kRightButton},
    {"middle", platform::kMiddleButton},
}};

bool SameLetters(std::string_view a, std::string_view b) {
    // The casts are needed because std::tolower is undefined for negative values, and the bytes of
    // a UTF-8 glyph are negative where char is signed.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view Trim(std::string_view text) {
    // The carriage return counts as blank, so a script with CRLF line ends parses like one with
    // LF.
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::optional<Key> KeyCalled(std::string_view name) {
    // Tries the values from 0 up, so this relies on NamedKey running without gaps up to
    // kNamedKeyCount.
    for (std::size_t i = 0; i < platform::kNamedKeyCount; ++i) {
        const auto key = static_cast<Key>(i);
        if (SameLetters(platform::NameOf(key), name)) return key;
    }
    return std::nullopt;
}

class LineError : public std::invalid_argument {
  public:
    LineError(std::size_t line, const std::string& what)
        : std::invalid_argument("keys, line " + std::to_string(line) + ": " + what) {}
};

std::optional<KeyWord> HexWord(std::string_view word) {
    // Exactly four digits and an h: 1C0Dh gives 0x1C0D, while 0Dh is too short and goes on to be
    // looked up as a key name.
    if (word.size() != 5 || (word[4] != 'h' && word[4] != 'H')) return std::nullopt;
    if (!std::all_of(word.begin(), word.end() - 1,
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    return static_cast<KeyWord>(std::stoul(std::string(word.substr(0, 4)), nullptr, 16));
}

// A key by name or character, after any modifiers.
KeyWord NamedKey(std::string_view word, std::size_t line) {
    if (const auto hex = HexWord(word)) return *hex;
    KeyToken token;
    std::string_view rest = word;
    // Goes round again after each match, so modifiers may come in any order: Alt-Ctrl-x loses Alt-
    // in the first pass and Ctrl- in the second.
    for (bool more = true; more;) {
        more = false;
        for (const Modifier& m : kModifiers) {
            // Something must remain after the prefix. Ctrl-- is therefore Ctrl with a minus sign,
            // and a bare Ctrl- is not cut down to nothing.
            if (rest.size() > m.prefix.size() &&
                SameLetters(rest.substr(0, m.prefix.size()), m.prefix)) {
                token.mods |= m.bit;
                rest.remove_prefix(m.prefix.size());
                more = true;
            }
        }
    }
    std::string ch;
    // A failure here is not yet an error: ch stays empty and the word is tried as a key name. A
    // name such as Down converts to four bytes and so fails the one-character test too.
    try {
        ch = FromGlyphs(rest);
    } catch (const std::invalid_argument&) {
    }
    if (ch.size() == 1 || SameLetters(rest, "Space")) {
        // A character already carries its case, so Shift would be a second, possibly conflicting,
        // way to say it. Space counts as a character here.
        if ((token.mods & platform::terminal::kShift) != 0)
            throw LineError(line, "Shift with a character: write the character itself");
        token.kind = KeyToken::Kind::Char;
        token.ch = ch.size() == 1 ? static_cast<std::uint8_t>(ch[0]) : ' ';
    } else {
        const std::optional<Key> named = KeyCalled(rest);
        if (!named) throw LineError(line, "no key is called \"" + std::string(word) + "\"");
        token.kind = KeyToken::Kind::Named;
        token.key = *named;
    }
    return *platform::terminal::BiosKey(token);
}

std::uint8_t Coordinate(std::istringstream& in, std::size_t line) {
    unsigned value = 0;
    // The upper limit keeps the cast to one byte from losing bits, and a failed read, such as a
    // missing number, ends here as well.
    if (!(in >> value) || value == 0 || value > 255)
        throw LineError(line, "expected a column and a row from 1 to 255");
    return static_cast<std::uint8_t>(value);
}

// "mouse BUTTONS COL ROW" and "click BUTTONS COL ROW", after the first word.
void ParseMouse(std::string_view verb, std::string_view args, std::size_t line,
                std::vector<InputEvent>& events) {
    std::istringstream in{std::string(args)};
    std::string buttons_word;
    in >> buttons_word;
    std::uint8_t buttons = 0;
    // Only the verb mouse takes release, and it leaves buttons at 0. After click the word is
    // looked up as a button name and refused.
    if (!(verb == "mouse" && buttons_word == "release")) {
        std::istringstream names(buttons_word);
        std::string name;
        // Splits at each plus sign and joins the bits, so left+right sets both. Button names must
        // match in case, unlike key names.
        while (std::getline(names, name, '+')) {
            const auto b = std::find_if(kButtons.begin(), kButtons.end(),
                                        [&](const Button& x) { return x.name == name; });
            if (b == kButtons.end())
                throw LineError(line, "expected left, right, middle (joined by +)" +
                                          std::string(verb == "mouse" ? " or release" : "") +
                                          ", not \"" + buttons_word + "\"");
            buttons |= b->bit;
        }
    }
    const std::uint8_t col = Coordinate(in, line);
    const std::uint8_t row = Coordinate(in, line);
    std::string extra;
    if (in >> extra) throw LineError(line, "\"" + extra + "\" after the row");
    events.emplace_back(MouseEvent{buttons, col, row});
    if (verb == "click") events.emplace_back(MouseEvent{0, col, row});
}

// One line without its comment and repeat count.
void ParseEvent(std::string_view body, std::size_t line, std::vector<InputEvent>& events) {
    // body is never empty: blank lines are skipped by the caller, and cutting off a comment or a
    // count leaves at least one character.
    if (body.front() == '"') {
        const std::size_t close = body.rfind('"');
        // A close of 0 means that the opening quote is the only one; any other mismatch means that
        // something follows the last quote.
        if (close == 0 || close != body.size() - 1)
            throw LineError(line, "text runs from a quote to the line's last quote");
        std::string text;
        try {
            text = FromGlyphs(body.substr(1, close - 1));
        } catch (const std::invalid_argument& e) {
            throw LineError(line, e.what());
        }
        for (const char c : text)
            events.emplace_back(platform::CharKey(static_cast<std::uint8_t>(c)));
        return;
    }
    const std::size_t space = body.find_first_of(" \t");
    const std::string_view first = body.substr(0, space);
    // substr throws when it starts at npos, so a line of one word needs its own case.
    const std::string_view rest = space == std::string_view::npos ? "" : Trim(body.substr(space));
    if (first == "mouse" || first == "click") {
        ParseMouse(first, rest, line, events);
    } else if (!rest.empty()) {
        throw LineError(line, "one key a line: \"" + std::string(body) + "\"");
    } else if (first == "break") {
        events.emplace_back(BreakEvent{});
    } else {
        events.emplace_back(NamedKey(first, line));
    }
}

}  // namespace

std::vector<InputEvent> ParseKeyScript(std::string_view script) {
    std::vector<InputEvent> events;
    std::size_t line_no = 0;
    // The last line sets start to one past the size, which ends the loop even when the script has
    // no final newline.
    for (std::size_t start = 0; start <= script.size();) {
        std::size_t end = script.find('\n', start);
        if (end == std::string_view::npos) end = script.size();
        std::string_view line = Trim(script.substr(start, end - start));
        start = end + 1;
        ++line_no;
        if (line.empty() || line.front() == '#') continue;

        // A comment and the repeat count stand after the text's last quote.
        const std::size_t tail = line.front() == '"' ? line.rfind('"') : 0;
        for (std::size_t hash = line.find('#', tail); hash != std::string_view::npos;
             hash = line.find('#', hash + 1)) {
            // hash is at least 1 here, because a line that begins with # was skipped above. A #
            // with no blank before it, as in Ctrl-#, stays part of the key.
            if (line[hash - 1] == ' ' || line[hash - 1] == '\t') {
                line = Trim(line.substr(0, hash));
                break;
            }
        }
        std::size_t times = 1;
        // A star must stand past tail, so one inside quotes is text and one at the start of a line
        // is a key: "* * 3" types a star three times.
        if (const std::size_t star = line.rfind('*');
            star != std::string_view::npos && star > tail) {
            const std::string_view count = Trim(line.substr(star + 1));
            const std::string_view body = Trim(line.substr(0, star));
            // Without a body or a count of digits the line goes on whole, which is how Ctrl-*
            // remains a key.
            if (!body.empty() && !count.empty() &&
                std::all_of(count.begin(), count.end(),
                            [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
                times = std::stoul(std::string(count));
                line = body;
            }
        }
        const std::size_t first = events.size();
        ParseEvent(line, line_no, events);
        // The copy is needed because inserting into a vector from its own elements is not allowed:
        // growth would invalidate the source iterators.
        const std::vector<InputEvent> once(events.begin() + static_cast<std::ptrdiff_t>(first),
                                           events.end());
        for (std::size_t i = 1; i < times; ++i)
            events.insert(events.end(), once.begin(), once.end());
    }
    return events;
}

void ScriptInput(platform::headless::Machine& machine, std::string_view script) {
    for (const InputEvent& event : ParseKeyScript(script)) {
        if (const auto* key = std::get_if<KeyWord>(&event)) {
            machine.Keys({*key});
        } else if (const auto* mouse = std::get_if<MouseEvent>(&event)) {
            machine.Mouse(mouse->buttons, mouse->col, mouse->row);
        } else {
            // Whatever is neither a key nor a mouse event counts as a break, so a new InputEvent
            // alternative needs a branch of its own above.
            machine.Break();
        }
    }
}

}  // namespace vellmora::testing
