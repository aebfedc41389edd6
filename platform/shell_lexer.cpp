/*
 * Cuts shell text into words, operators and an end token, without expanding anything. Next passes
 * blanks and comments, then matches an operator or lets ReadWord gather a word, whose steps share
 * one Reading and move the common position i_ forward. A word becomes a list of parts (text, home
 * directory, parameter, or something only a run can tell), each step adding its own. A newline
 * operator also skips the here-documents waiting in here_documents_. Where the text stops inside
 * an unfinished construct, a flag or open records it, as text appended there would be read as part
 * of that construct.
 */
#include "platform/shell_lexer.h"

#include <algorithm>
#include <utility>

namespace vellmora::platform::shell {
namespace {

// These characters end an unquoted word and start an operator. Each needs a one-character entry in
// kOperators, because Next uses the match it finds there without testing that there is one.
constexpr std::string_view kOperatorStart = ";&|()<>\n";
// Longest first, so that the first one that matches is the one the shell reads.
constexpr std::string_view kOperators[] = {"<<-", ";;", "&&", "||", "<<", ">>", "<&", ">&", "<>",
                                           ">|",  ";",  "&",  "|",  "(",  ")",  "<",  ">",  "\n"};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool EndsWord(char c) {
    return IsBlank(c) || kOperatorStart.find(c) != kNone;
}

bool IsLoginCharacter(char c) {
    return IsNameCharacter(c, false) || c == '.' || c == '-';
}

// begin and end are indices into the text, end being the one behind the token.
Token At(Token::Kind kind, std::size_t begin, std::size_t end) {
    Token token;
    token.kind = kind;
    token.begin = begin;
    token.end = end;
    return token;
}

// Appends text to the word, joined to the last part when that is text of the same quoting.
void AddText(ShellWord& word, std::string_view text, bool quoted) {
    // Text of another quoting starts a new part: ab"c d" gives ab unquoted and "c d" quoted. Empty
    // text still adds a part when there is none to join.
    if (!word.empty() && word.back().kind == WordPart::Kind::Text && word.back().quoted == quoted)
        word.back().text += text;
    else
        word.push_back({.kind = WordPart::Kind::Text, .text = std::string(text), .quoted = quoted});
}

}  // namespace

bool IsNameCharacter(char c, bool first) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    return letter || (!first && c >= '0' && c <= '9');
}

bool IsName(std::string_view text) {
    if (text.empty()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!IsNameCharacter(text[i], i == 0)) return false;
    return true;
}

// Holds for an operator with a descriptor in front too, such as "2>", as Next puts the digits into
// op.
bool IsRedirection(std::string_view op) {
    return op.find_first_of("<>") != kNone;
}

// Turns an assignment token back into the word it was written as, for a place where it is an
// ordinary argument. A "~" in the value then stands for itself: dir=~/x becomes the single text
// dir=~/x instead of a home part and "/x". Expects a token whose assigns is set.
ShellWord AsArgument(const Token& token) {
    ShellWord word;
    AddText(word, token.assigns + "=", false);
    for (const WordPart& part : token.word) {
        if (part.kind == WordPart::Kind::Home)
            AddText(word, "~" + part.text, false);
        else if (part.kind == WordPart::Kind::Text)
            AddText(word, part.text, part.quoted);
        else
            word.push_back(part);
    }
    return word;
}

// Runs only between tokens, so a "#" seen here starts a comment, while the one in a#b is read as
// text by Unquoted.
void Lexer::PassBlanks() {
    while (i_ < text_.size()) {
        const char c = text_[i_];
        if (IsBlank(c)) {
            ++i_;
        } else if (c == '\\' && i_ + 1 < text_.size() && text_[i_ + 1] == '\n') {
            // A backslash before a line end joins the two lines, so no newline operator comes of
            // it.
            i_ += 2;
        } else if (c == '\\' && i_ + 1 == text_.size()) {
            backslash_at_end = true;
            ++i_;
        } else if (c == '#') {
            // Stops at the line end, not behind it: the newline is still to be read as an
            // operator.
            i_ = text_.find('\n', i_);
            if (i_ == kNone) {
                i_ = text_.size();
                comment_at_end = true;
            }
        } else {
            return;
        }
    }
}

Token Lexer::Next() {
    PassBlanks();
    // The position does not move, so further calls give the end token again.
    if (i_ == text_.size()) return At(Token::Kind::End, i_, i_);
    if (kOperatorStart.find(text_[i_]) == kNone) {
        Token word = ReadWord();
        // Only unquoted digits directly before "<" or ">" are a descriptor: "2>&1" gives the
        // operator "2>&" and the word "1", while in "2 >f" the 2 is a word. The call of Next below
        // starts on the operator, so it goes no deeper.
        const bool digits = word.is_plain && !word.plain.empty() &&
                            word.plain.find_first_not_of("0123456789") == kNone;
        if (!digits || i_ == text_.size() || (text_[i_] != '<' && text_[i_] != '>')) return word;
        Token redirection = Next();  // the file descriptor's number belongs to its redirection
        redirection.begin = word.begin;
        redirection.op = word.plain + redirection.op;
        return redirection;
    }
    // Every character that starts an operator starts one of them.
    const std::string_view op = *std::ranges::find_if(kOperators, [&](std::string_view candidate) {
        return text_.substr(i_, candidate.size()) == candidate;
    });
    Token token = At(Token::Kind::Operator, i_, i_ + op.size());
    token.op = std::string(op);
    i_ += op.size();
    // The bodies start on the line after the operators that announced them, so they are passed
    // only once i_ is behind the newline. The token's own end leaves them out.
    if (op == "\n") PassHereDocuments();
    return token;
}

// Takes the bodies in the order of the list, one behind the other. For the delimiter EOF and the
// lines "a", "EOF", "ls", the position ends at "ls".
void Lexer::PassHereDocuments() {
    for (const HereDocument& document : here_documents_) {
        bool ended = false;
        while (!ended && i_ < text_.size()) {
            std::size_t line_end = text_.find('\n', i_);
            if (line_end == kNone) line_end = text_.size();
            std::string_view line = text_.substr(i_, line_end - i_);
            // Leading tabs are dropped for the comparison, leading spaces are not; the line must
            // then equal the delimiter as a whole.
            if (document.strip_tabs)
                while (!line.empty() && line.front() == '\t')
                    line.remove_prefix(1);
            ended = line == document.delimiter;
            i_ = line_end == text_.size() ? line_end : line_end + 1;
        }
        // Ended by the last line or by nothing, the text would take in what follows the line.
        if (!ended || i_ == text_.size()) here_document_at_end = true;
    }
    // Without this the next newline would skip lines for the same documents again.
    here_documents_.clear();
}

// The index behind a quoted string or an escape that starts at at, outside double quotes.
std::size_t Lexer::PastQuoted(std::size_t at) const {
    const char c = text_[at];
    // For a backslash that ends the text this is one more than the text's size; the callers' loops
    // compare with "<" and so end there.
    if (c == '\\') return at + 2;
    for (std::size_t i = at + 1; i < text_.size(); ++i) {
        if (text_[i] == c) return i + 1;
        // A backslash hides the next character within double quotes and backquotes; within single
        // quotes it is an ordinary character.
        if (c != '\'' && text_[i] == '\\') ++i;
    }
    return kNone;
}

// The index behind the ")" that closes the "(" at at, or kNone.
std::size_t Lexer::PastParentheses(std::size_t at) const {
    int depth = 0;
    for (std::size_t i = at; i < text_.size();) {
        const char c = text_[i];
        // Quoted stretches are passed whole, so that the ")" in (a ")" b) does not count.
        if (c == '\\' || c == '\'' || c == '"' || c == '`') {
            i = PastQuoted(i);
            if (i == kNone) return kNone;
            continue;
        }
        if (c == '(') ++depth;
        // Since at is a "(", depth is at least 1 at the first ")". In (a (b) c) it runs 1, 2, 1, 0
        // and the last ")" closes.
        if (c == ')' && --depth == 0) return i + 1;
        ++i;
    }
    return kNone;
}

// The index of the "}" that closes the "${" whose "{" is at at, or kNone.
std::size_t Lexer::PastBrace(std::size_t at) const {
    std::size_t close = at + 1;
    while (close < text_.size() && text_[close] != '}') {
        const bool quoted = text_[close] == '\\' || text_[close] == '\'' || text_[close] == '"';
        close = quoted ? PastQuoted(close) : close + 1;
        if (close == kNone) return kNone;
    }
    return close < text_.size() ? close : kNone;
}

// A part that only the run makes, ending before past; kNone leaves it open.
void Lexer::Unknown(ShellWord& word, bool quoted, std::size_t past, const char* opened) {
    word.push_back({.kind = WordPart::Kind::Unknown, .text = {}, .quoted = quoted});
    // Moving to the end of the text stops all further reading of the word; open keeps what was
    // left unclosed.
    if (past == kNone) {
        open = opened;
        past = text_.size();
    }
    i_ = past;
}

void Lexer::ReadDollar(ShellWord& word, bool quoted) {
    const std::size_t next = i_ + 1;
    const char c = next < text_.size() ? text_[next] : '\0';
    if (c == '(') return Unknown(word, quoted, PastParentheses(next), "a substitution (\"$(\")");
    std::size_t end = next;
    std::string_view name;
    if (c == '{') {
        end = PastBrace(next);
        if (end == kNone) return Unknown(word, quoted, kNone, "a parameter expansion (\"${\")");
        // For "${HOME}" at index 0, next is 1 and the brace closes at 6, so the name is the 4
        // characters from index 2, and reading goes on at 7.
        name = text_.substr(next + 1, end - next - 1);
        ++end;
        if (!IsName(name)) return Unknown(word, quoted, end, "");  // ${1}, ${X:-...} and more
    } else if (IsNameCharacter(c, true)) {
        while (end < text_.size() && IsNameCharacter(text_[end], false))
            ++end;
        name = text_.substr(next, end - next);
    } else if (c != '\0' && std::string_view("@*#?-$!0123456789").find(c) != kNone) {
        // These names are one character long: "$10" is the parameter 1 followed by the text "0".
        return Unknown(word, quoted, next + 1, "");
    } else {
        AddText(word, "$", quoted);  // a "$" that starts no expansion stands for itself
        ++i_;
        return;
    }
    word.push_back(
        {.kind = WordPart::Kind::Parameter, .text = std::string(name), .quoted = quoted});
    i_ = end;
}

struct Lexer::Reading {
    Token token;
    bool tilde_may_start = true;  // at the word's start, or an assignment's value or its ":"
    bool name_so_far = true;      // all so far are unquoted name characters: a "=" assigns
    bool in_quotes = false;       // double quotes

    // Called for any quoting, escape or expansion, and once a "=" has assigned. Afterwards the
    // word has no plain text, and a later "=" is ordinary text, as in "a"=b.
    void Unplain() { token.is_plain = name_so_far = false; }
};

Token Lexer::ReadWord() {
    Reading reading{.token = At(Token::Kind::Word, i_, i_)};
    // Each step either moves i_ forward or returns false, so the loop ends.
    while (i_ < text_.size() && (reading.in_quotes ? DoubleQuoted(reading) : Unquoted(reading))) {
    }
    // Set last, so for a substitution left open inside double quotes the outer quote is the one
    // reported.
    if (reading.in_quotes) open = "a quote (\")";
    Token& token = reading.token;
    token.end = i_;
    // A plain word is all unquoted text, which AddText joins, so its first part is the whole of
    // it.
    if (token.is_plain && !token.word.empty()) token.plain = token.word.front().text;
    // token is a reference, so without the move the return would copy it.
    return std::move(token);
}

// Reads what starts at the position, outside quotes; false at the word's end.
bool Lexer::Unquoted(Reading& reading) {
    const char c = text_[i_];
    // The permission lasts for one character; only "=" and ":" below grant it anew.
    const bool tilde_here = std::exchange(reading.tilde_may_start, false);
    ShellWord& word = reading.token.word;
    switch (c) {
        case '\\':
            return Escaped(reading);
        case '\'':
            return SingleQuoted(reading);
        case '"':
            reading.Unplain();
            // Makes "" a word with an empty quoted text rather than a word without parts.
            if (word.empty()) AddText(word, "", true);
            reading.in_quotes = true;
            ++i_;
            return true;
        case '$':
        case '`':
            return Expansion(reading, false);
        case '~':
            if (tilde_here && Tilde(reading)) return true;
            break;
        case '=':
            // Only the first "=" after a valid name assigns: the name moves to assigns and word
            // starts afresh for the value. PATH=~/bin:~/x gives assigns PATH and the parts home,
            // "/bin:", home, "/x"; a=b=c gives the value "b=c".
            if (reading.name_so_far && reading.token.assigns.empty() && !word.empty()) {
                reading.token.assigns = word.back().text;
                word.clear();
                reading.Unplain();
                reading.tilde_may_start = true;
                ++i_;
                return true;
            }
            break;
        case ':':
            // Outside an assignment a "~" behind a ":" stays text.
            reading.tilde_may_start = !reading.token.assigns.empty();
            break;
        default:
            if (EndsWord(c)) return false;
    }
    // A digit does not count as a name character at the word's start, so 1a=b is read as text and
    // assigns nothing.
    if (!IsNameCharacter(c, word.empty())) reading.name_so_far = false;
    AddText(word, text_.substr(i_, 1), false);
    ++i_;
    return true;
}

// Within double quotes a backslash escapes only $ ` " \ and a line end.
bool Lexer::DoubleQuoted(Reading& reading) {
    const char c = text_[i_];
    if (c == '"') {
        // The closing quote does not end the word: "a"b is one word of two parts.
        reading.in_quotes = false;
        ++i_;
    } else if (c == '$' || c == '`') {
        return Expansion(reading, true);
    } else if (c == '\\' && i_ + 1 < text_.size() &&
               std::string_view("$`\"\\\n").find(text_[i_ + 1]) != kNone) {
        // An escaped line end vanishes. Before any other character the backslash falls to the last
        // branch and is kept, so "\a" stays two characters.
        if (text_[i_ + 1] != '\n') AddText(reading.token.word, text_.substr(i_ + 1, 1), true);
        i_ += 2;
    } else {
        AddText(reading.token.word, text_.substr(i_, 1), true);
        ++i_;
    }
    return true;
}

bool Lexer::Escaped(Reading& reading) {
    reading.Unplain();
    if (i_ + 1 == text_.size()) {
        backslash_at_end = true;
        ++i_;
        return false;
    }
    // The character goes in as quoted text, which keeps it apart from unquoted text around it. An
    // escaped line end adds nothing and the word goes on in the next line.
    if (text_[i_ + 1] != '\n') AddText(reading.token.word, text_.substr(i_ + 1, 1), true);
    i_ += 2;
    return true;
}

bool Lexer::SingleQuoted(Reading& reading) {
    reading.Unplain();
    // Nothing is an escape within single quotes, so the next one closes.
    const std::size_t close = text_.find('\'', i_ + 1);
    if (close == kNone) {
        open = "a quote (')";
        i_ = text_.size();
        return false;
    }
    AddText(reading.token.word, text_.substr(i_ + 1, close - i_ - 1), true);
    i_ = close + 1;
    return true;
}

// A "~" and the login name behind it, when a "/" or the word's end follows them (or a ":" in an
// assignment's value); false for a "~" that stands for itself.
bool Lexer::Tilde(Reading& reading) {
    std::size_t end = i_ + 1;
    while (end < text_.size() && IsLoginCharacter(text_[end]))
        ++end;
    const bool ends = end == text_.size() || text_[end] == '/' || EndsWord(text_[end]) ||
                      (!reading.token.assigns.empty() && text_[end] == ':');
    // i_ has not moved, so Unquoted goes on to add the "~" as text.
    if (!ends) return false;
    reading.Unplain();
    reading.token.word.push_back(
        {.kind = WordPart::Kind::Home, .text = std::string(text_.substr(i_ + 1, end - i_ - 1))});
    // The "/" is left for the next step: ~bob/x gives a home part "bob" and the text "/x", and a
    // bare "~" a home part with empty text.
    i_ = end;
    return true;
}

bool Lexer::Expansion(Reading& reading, bool quoted) {
    reading.Unplain();
    if (text_[i_] == '$')
        ReadDollar(reading.token.word, quoted);
    else
        Unknown(reading.token.word, quoted, PastQuoted(i_), "a substitution (`)");
    // True even when the expansion was left open, as i_ is then at the text's end and ReadWord's
    // loop stops by itself.
    return true;
}

}  // namespace vellmora::platform::shell
