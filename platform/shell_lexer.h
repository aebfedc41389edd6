#pragma once

// Private to the reader of shell lines (platform/shell_line.h): the line split into words and
// operators, as the shell splits it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell_line.h"

namespace vellmora::platform::shell {

inline constexpr std::size_t kNone = std::string_view::npos;

bool IsNameCharacter(char c, bool first);
bool IsName(std::string_view text);
bool IsRedirection(std::string_view op);

struct Token {
    enum class Kind : std::uint8_t { Word, Operator, End } kind = Kind::End;
    std::size_t begin = 0, end = 0;
    std::string op;        // an operator; a redirection with its file descriptor's digits
    ShellWord word;        // a word, or an assignment's value
    std::string plain;     // the word as written when it has no quote, escape or expansion
    bool is_plain = true;  // ... which a reserved word and a function's name must be
    std::string assigns;   // NAME of NAME=value
};

// A word that reads as NAME=value where it assigns nothing, as the shell reads it there: no "~"
// of its value stands for a home folder.
ShellWord AsArgument(const Token& token);

// Splits the line into words and operators, passing over blanks, comments, line continuations
// and the text of here-documents.
class Lexer {
  public:
    explicit Lexer(std::string_view text) : text_(text) {}

    Token Next();
    // The text of a here-document follows the next line end, up to a line that is delimiter.
    void AddHereDocument(std::string delimiter, bool strip_tabs) {
        here_documents_.push_back({std::move(delimiter), strip_tabs});
    }
    bool HereDocumentOpen() const { return !here_documents_.empty(); }

    std::string open;  // what the line leaves open
    bool comment_at_end = false;
    bool backslash_at_end = false;
    bool here_document_at_end = false;

  private:
    struct Reading;  // a word being read

    void PassBlanks();
    Token ReadWord();
    bool Unquoted(Reading& reading);
    bool DoubleQuoted(Reading& reading);
    bool Escaped(Reading& reading);
    bool SingleQuoted(Reading& reading);
    bool Tilde(Reading& reading);
    bool Expansion(Reading& reading, bool quoted);
    void ReadDollar(ShellWord& word, bool quoted);
    void Unknown(ShellWord& word, bool quoted, std::size_t past, const char* opened);
    std::size_t PastParentheses(std::size_t at) const;
    std::size_t PastQuoted(std::size_t at) const;
    std::size_t PastBrace(std::size_t at) const;
    void PassHereDocuments();

    struct HereDocument {
        std::string delimiter;
        bool strip_tabs;
    };
    std::string_view text_;
    std::size_t i_ = 0;
    std::vector<HereDocument> here_documents_;
};

}  // namespace vellmora::platform::shell
