#include "app/shell_word.h"

#include <cstdlib>
#include <optional>

namespace vellmora::app {
namespace {

constexpr std::string_view kOperators = ";&|<>()\n";
constexpr std::string_view kSpecialParameters = "@*#?-$!0123456789(";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsNameCharacter(char c, bool first) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    return letter || (!first && c >= '0' && c <= '9');
}

std::string Environment(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    return value != nullptr ? value : "";
}

// The text that a "$" at text[i] stands for, with i moved past it; nothing when it is a
// substitution that only the run can give. A "$" that starts no expansion stands for itself.
std::optional<std::string> Expand(std::string_view text, std::size_t& i) {
    std::size_t start = i + 1;
    const bool braced = start < text.size() && text[start] == '{';
    if (braced) ++start;
    std::size_t end = start;
    while (end < text.size() && IsNameCharacter(text[end], end == start))
        ++end;
    if (end == start) {
        if (braced ||
            (start < text.size() && kSpecialParameters.find(text[start]) != std::string_view::npos))
            return std::nullopt;
        ++i;
        return "$";
    }
    if (braced) {
        if (end == text.size() || text[end] != '}') return std::nullopt;  // ${NAME:-...} and more
        i = end + 1;
    } else {
        i = end;
    }
    return Environment(text.substr(start, end - start));
}

struct Word {
    std::string text;
    bool assignment = false;
};

// One word being read, character by character, each step moving i on.
struct WordReading {
    std::string_view text;
    std::size_t& i;
    const std::size_t start;
    Word word{};
    bool plain_name = true;  // all so far were name characters outside quotes: "=" assigns
    char quote = 0;

    void SingleQuoted(char c) {
        if (c == '\'')
            quote = 0;
        else
            word.text += c;
        ++i;
    }

    // Within double quotes a backslash escapes only $ ` " and itself.
    void DoubleQuoted(char c) {
        if (c == '"') {
            quote = 0;
        } else if (c == '\\' && i + 1 < text.size() &&
                   std::string_view("$`\"\\").find(text[i + 1]) != std::string_view::npos) {
            word.text += text[++i];
        } else {
            word.text += c;
        }
        ++i;
    }

    void Unquoted(char c) {
        if (c == '\\') {
            if (i + 1 < text.size()) word.text += text[i + 1];
            i += 2;
            plain_name = false;
        } else if (c == '\'' || c == '"') {
            quote = c;
            plain_name = false;
            ++i;
        } else if (c == '~' && i == start &&
                   (i + 1 == text.size() || text[i + 1] == '/' || IsBlank(text[i + 1]))) {
            word.text += Environment("HOME");
            plain_name = false;
            ++i;
        } else {
            if (c == '=' && plain_name && !word.text.empty() && !word.assignment)
                word.assignment = true;
            else if (!IsNameCharacter(c, word.text.empty()))
                plain_name = false;
            word.text += c;
            ++i;
        }
    }
};

// Reads the word that starts at text[i], leaving i behind it; nothing when a substitution makes
// it, which only the run can give.
std::optional<Word> ReadWord(std::string_view text, std::size_t& i) {
    WordReading reading{.text = text, .i = i, .start = i};
    while (i < text.size()) {
        const char c = text[i];
        if (reading.quote == '\'') {
            reading.SingleQuoted(c);
            continue;
        }
        if (reading.quote == 0 && (IsBlank(c) || kOperators.find(c) != std::string_view::npos))
            break;
        if (c == '`') return std::nullopt;
        if (c == '$') {
            const std::optional<std::string> value = Expand(text, i);
            if (!value) return std::nullopt;
            reading.word.text += *value;
            reading.plain_name = false;
        } else if (reading.quote == '"') {
            reading.DoubleQuoted(c);
        } else {
            reading.Unquoted(c);
        }
    }
    return reading.word;
}

}  // namespace

CommandWord FirstCommandWord(std::string_view command) {
    std::size_t i = 0;
    while (true) {
        while (i < command.size() && IsBlank(command[i]))
            ++i;
        if (i == command.size() || kOperators.find(command[i]) != std::string_view::npos)
            return {CommandWord::Kind::None, {}};
        const std::optional<Word> word = ReadWord(command, i);
        if (!word) return {CommandWord::Kind::Substitution, {}};
        if (!word->assignment) return {CommandWord::Kind::Word, word->text};
    }
}

}  // namespace vellmora::app
