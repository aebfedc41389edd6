#include "platform/shell_line.h"

#include <algorithm>
#include <iterator>
#include <optional>

namespace vellmora::platform {
namespace {

constexpr std::size_t kNone = std::string_view::npos;
constexpr std::string_view kOperatorStart = ";&|()<>\n";
// Longest first, so that the first one that matches is the one the shell reads.
constexpr std::string_view kOperators[] = {"<<-", ";;", "&&", "||", "<<", ">>", "<&", ">&", "<>",
                                           ">|",  ";",  "&",  "|",  "(",  ")",  "<",  ">",  "\n"};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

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

bool IsLoginCharacter(char c) {
    return IsNameCharacter(c, false) || c == '.' || c == '-';
}

bool IsRedirection(std::string_view op) {
    return op.find_first_of("<>") != kNone;
}

struct Token {
    enum class Kind : std::uint8_t { Word, Operator, End } kind = Kind::End;
    std::size_t begin = 0, end = 0;
    std::string op;        // an operator; a redirection with its file descriptor's digits
    ShellWord word;        // a word, or an assignment's value
    std::string plain;     // the word as written when it has no quote, escape or expansion
    bool is_plain = true;  // ... which a reserved word and a function's name must be
    std::string assigns;   // NAME of NAME=value
};

Token At(Token::Kind kind, std::size_t begin, std::size_t end) {
    Token token;
    token.kind = kind;
    token.begin = begin;
    token.end = end;
    return token;
}

// A word that reads as NAME=value where it assigns nothing, as the shell reads it there: no "~"
// of its value stands for a home folder.
ShellWord AsArgument(const Token& token);

// Appends text to the word, joined to the last part when that is text of the same quoting.
void AddText(ShellWord& word, std::string_view text, bool quoted) {
    if (!word.empty() && word.back().kind == WordPart::Kind::Text && word.back().quoted == quoted)
        word.back().text += text;
    else
        word.push_back({.kind = WordPart::Kind::Text, .text = std::string(text), .quoted = quoted});
}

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
    Token ReadWord();
    void ReadDollar(ShellWord& word, bool quoted);
    std::size_t PastParentheses(std::size_t at);
    std::size_t PastQuoted(std::size_t at);
    void PassHereDocuments();

    struct HereDocument {
        std::string delimiter;
        bool strip_tabs;
    };
    std::string_view text_;
    std::size_t i_ = 0;
    std::vector<HereDocument> here_documents_;
};

Token Lexer::Next() {
    while (i_ < text_.size()) {
        const char c = text_[i_];
        if (IsBlank(c)) {
            ++i_;
        } else if (c == '\\' && i_ + 1 < text_.size() && text_[i_ + 1] == '\n') {
            i_ += 2;
        } else if (c == '\\' && i_ + 1 == text_.size()) {
            backslash_at_end = true;
            ++i_;
        } else if (c == '#') {
            i_ = text_.find('\n', i_);
            if (i_ == kNone) {
                i_ = text_.size();
                comment_at_end = true;
            }
        } else {
            break;
        }
    }
    if (i_ == text_.size()) return At(Token::Kind::End, i_, i_);
    if (kOperatorStart.find(text_[i_]) == kNone) {
        Token word = ReadWord();
        const bool digits = word.is_plain && !word.plain.empty() &&
                            word.plain.find_first_not_of("0123456789") == kNone;
        if (!digits || i_ == text_.size() || (text_[i_] != '<' && text_[i_] != '>')) return word;
        Token redirection = Next();  // the file descriptor's number belongs to its redirection
        redirection.begin = word.begin;
        redirection.op = word.plain + redirection.op;
        return redirection;
    }
    for (std::string_view op : kOperators) {
        if (text_.substr(i_, op.size()) != op) continue;
        Token token = At(Token::Kind::Operator, i_, i_ + op.size());
        token.op = std::string(op);
        i_ += op.size();
        if (op == "\n") PassHereDocuments();
        return token;
    }
    return {};  // not reached: every operator's first character begins one of them
}

void Lexer::PassHereDocuments() {
    for (const HereDocument& document : here_documents_) {
        bool ended = false;
        while (!ended && i_ < text_.size()) {
            std::size_t line_end = text_.find('\n', i_);
            if (line_end == kNone) line_end = text_.size();
            std::string_view line = text_.substr(i_, line_end - i_);
            if (document.strip_tabs)
                while (!line.empty() && line.front() == '\t')
                    line.remove_prefix(1);
            ended = line == document.delimiter;
            i_ = line_end == text_.size() ? line_end : line_end + 1;
        }
        // Ended by the last line or by nothing, the text would take in what follows the line.
        if (!ended || i_ == text_.size()) here_document_at_end = true;
    }
    here_documents_.clear();
}

// The index behind a quoted string or an escape that starts at at, outside double quotes.
std::size_t Lexer::PastQuoted(std::size_t at) {
    const char c = text_[at];
    if (c == '\\') return at + 2;
    for (std::size_t i = at + 1; i < text_.size(); ++i) {
        if (text_[i] == c) return i + 1;
        if (c != '\'' && text_[i] == '\\') ++i;
    }
    return kNone;
}

// The index behind the ")" that closes the "(" at at, or kNone.
std::size_t Lexer::PastParentheses(std::size_t at) {
    int depth = 0;
    for (std::size_t i = at; i < text_.size();) {
        const char c = text_[i];
        if (c == '\\' || c == '\'' || c == '"' || c == '`') {
            i = PastQuoted(i);
            if (i == kNone) return kNone;
            continue;
        }
        if (c == '(') ++depth;
        if (c == ')' && --depth == 0) return i + 1;
        ++i;
    }
    return kNone;
}

void Lexer::ReadDollar(ShellWord& word, bool quoted) {
    const std::size_t next = i_ + 1;
    const char c = next < text_.size() ? text_[next] : '\0';
    const auto unknown = [&](std::size_t past, const char* opened) {
        word.push_back({.kind = WordPart::Kind::Unknown, .text = {}, .quoted = quoted});
        if (past == kNone) {
            open = opened;
            past = text_.size();
        }
        i_ = past;
    };
    if (c == '(') return unknown(PastParentheses(next), "a substitution (\"$(\")");
    if (c == '{') {
        std::size_t close = next + 1;
        while (close < text_.size() && text_[close] != '}') {
            const bool escaped =
                text_[close] == '\\' || text_[close] == '\'' || text_[close] == '"';
            close = escaped ? PastQuoted(close) : close + 1;
            if (close == kNone) break;
        }
        if (close == kNone || close >= text_.size())
            return unknown(kNone, "a parameter expansion (\"${\")");
        const std::string_view name = text_.substr(next + 1, close - next - 1);
        if (!IsName(name)) return unknown(close + 1, "");
        word.push_back(
            {.kind = WordPart::Kind::Parameter, .text = std::string(name), .quoted = quoted});
        i_ = close + 1;
        return;
    }
    if (IsNameCharacter(c, true)) {
        std::size_t end = next;
        while (end < text_.size() && IsNameCharacter(text_[end], false))
            ++end;
        word.push_back({.kind = WordPart::Kind::Parameter,
                        .text = std::string(text_.substr(next, end - next)),
                        .quoted = quoted});
        i_ = end;
        return;
    }
    if (c != '\0' && std::string_view("@*#?-$!0123456789").find(c) != kNone)
        return unknown(next + 1, "");
    AddText(word, "$", quoted);
    ++i_;
}

Token Lexer::ReadWord() {
    Token token = At(Token::Kind::Word, i_, i_);
    ShellWord& word = token.word;
    bool tilde_may_start = true;  // at the word's start, or an assignment's value or its ":"
    bool name_so_far = true;      // all so far are unquoted name characters: a "=" assigns
    char quote = 0;
    while (i_ < text_.size()) {
        const char c = text_[i_];
        const bool tilde_here = tilde_may_start;
        tilde_may_start = false;
        if (quote == 0) {
            if (IsBlank(c) || kOperatorStart.find(c) != kNone) break;
            if (c == '\\') {
                token.is_plain = name_so_far = false;
                if (i_ + 1 == text_.size()) {
                    backslash_at_end = true;
                    ++i_;
                } else if (text_[i_ + 1] == '\n') {
                    i_ += 2;
                } else {
                    AddText(word, text_.substr(i_ + 1, 1), true);
                    i_ += 2;
                }
                continue;
            }
            if (c == '\'') {
                token.is_plain = name_so_far = false;
                const std::size_t close = text_.find('\'', i_ + 1);
                if (close == kNone) {
                    open = "a quote (')";
                    i_ = text_.size();
                    break;
                }
                AddText(word, text_.substr(i_ + 1, close - i_ - 1), true);
                i_ = close + 1;
                continue;
            }
            if (c == '"') {
                token.is_plain = name_so_far = false;
                if (word.empty()) AddText(word, "", true);
                quote = '"';
                ++i_;
                continue;
            }
            if (c == '~' && tilde_here) {
                std::size_t end = i_ + 1;
                while (end < text_.size() && IsLoginCharacter(text_[end]))
                    ++end;
                const bool ends = end == text_.size() || text_[end] == '/' || IsBlank(text_[end]) ||
                                  kOperatorStart.find(text_[end]) != kNone ||
                                  (!token.assigns.empty() && text_[end] == ':');
                if (ends) {
                    token.is_plain = name_so_far = false;
                    word.push_back({.kind = WordPart::Kind::Home,
                                    .text = std::string(text_.substr(i_ + 1, end - i_ - 1))});
                    i_ = end;
                    continue;
                }
            }
            if (c == '=' && name_so_far && token.assigns.empty() && !word.empty()) {
                token.assigns = word.back().text;
                word.clear();
                tilde_may_start = true;
                name_so_far = token.is_plain = false;
                ++i_;
                continue;
            }
            if (c == ':' && !token.assigns.empty()) tilde_may_start = true;
        } else {
            if (c == '"') {
                quote = 0;
                ++i_;
                continue;
            }
            if (c == '\\' && i_ + 1 < text_.size() &&
                std::string_view("$`\"\\\n").find(text_[i_ + 1]) != kNone) {
                if (text_[i_ + 1] != '\n') AddText(word, text_.substr(i_ + 1, 1), true);
                i_ += 2;
                continue;
            }
        }
        if (c == '$' || c == '`') {
            token.is_plain = name_so_far = false;
            if (c == '$') {
                ReadDollar(word, quote != 0);
            } else {
                word.push_back({.kind = WordPart::Kind::Unknown, .text = {}, .quoted = quote != 0});
                const std::size_t past = PastQuoted(i_);
                if (past == kNone) open = "a substitution (`)";
                i_ = past == kNone ? text_.size() : past;
            }
            continue;
        }
        if (!IsNameCharacter(c, word.empty())) name_so_far = false;
        AddText(word, text_.substr(i_, 1), quote != 0);
        ++i_;
    }
    if (quote != 0) open = "a quote (\")";
    token.end = i_;
    if (token.is_plain && !word.empty()) token.plain = word.front().text;
    return token;
}

// The grammar over the tokens: simple commands, the compound commands around them, and where
// a command may start, which is where a reserved word is one.
class Reader {
  public:
    explicit Reader(std::string_view text) : lexer_(text) {}
    ShellLine Read();

  private:
    struct Frame {
        enum class Kind : std::uint8_t { Subshell, Group, If, Loop, For, Case } kind;
        enum class Stage : std::uint8_t {
            Condition,
            Body,
            Else,
            Name,
            AfterName,
            Words,
            Do,
            Word,
            In,
            Pattern
        } stage = Stage::Body;
        int commands = 0;      // in the stage's list so far
        bool pattern = false;  // a case pattern has a word
    };

    void Take(const Token& token);
    void TakeWord(const Token& token);
    bool TakeFrameWord(const Token& token);
    bool TakeReservedWord(const std::string& word);
    void TakeOperator(const Token& token);
    void TakeSeparator(const Token& token);
    void StartSimple(std::size_t begin) {
        simple_.emplace();
        simple_->begin = begin;
        simple_->subshells = subshells_;
    }
    void EndSimple();
    void CountCommand() {
        if (!frames_.empty()) ++frames_.back().commands;
    }
    void Open(Frame::Kind kind, Frame::Stage stage);
    bool Close(Frame::Kind kind);
    bool Next(Frame::Kind kind, Frame::Stage from, Frame::Stage to);
    void Unexpected(std::string_view token) {
        if (line_.unexpected.empty()) line_.unexpected = token == "\n" ? "newline" : token;
    }
    Frame* Top() { return frames_.empty() ? nullptr : &frames_.back(); }

    Lexer lexer_;
    ShellLine line_;
    std::vector<Frame> frames_;
    std::optional<SimpleCommand> simple_;
    std::vector<int> subshells_;
    int subshells_made_ = 0;
    bool command_start_ = true;  // a command may start here, so a reserved word is one
    bool can_separate_ = false;  // a command has just ended
    bool after_compound_ = false;
    bool redirection_ = false;    // the next word is a redirection's file
    bool here_document_ = false;  // ... the delimiter of a here-document
    bool strip_tabs_ = false;
    std::optional<std::string> function_;  // a command's one word, which "()" makes a function
    bool function_paren_ = false;          // its "(" was read
    bool function_body_ = false;           // its "()" was read: its body follows
};

void Reader::Open(Frame::Kind kind, Frame::Stage stage) {
    frames_.push_back({.kind = kind, .stage = stage});
    command_start_ = true;
    can_separate_ = false;
}

// Closes the innermost compound command, which must be of kind and hold a command.
bool Reader::Close(Frame::Kind kind) {
    Frame* top = Top();
    if (top == nullptr || top->kind != kind || top->commands == 0) return false;
    if (kind == Frame::Kind::If && top->stage == Frame::Stage::Condition) return false;
    if (kind == Frame::Kind::Loop && top->stage != Frame::Stage::Body) return false;
    if (kind == Frame::Kind::Subshell) subshells_.pop_back();
    frames_.pop_back();
    CountCommand();
    command_start_ = false;
    can_separate_ = after_compound_ = true;
    line_.ends_in = LineEnd::Compound;
    return true;
}

// Moves the innermost compound command of kind from one stage, whose list holds a command, on.
bool Reader::Next(Frame::Kind kind, Frame::Stage from, Frame::Stage to) {
    Frame* top = Top();
    if (top == nullptr || top->kind != kind || top->stage != from || top->commands == 0)
        return false;
    top->stage = to;
    top->commands = 0;
    command_start_ = true;
    can_separate_ = after_compound_ = false;
    return true;
}

bool Reader::TakeReservedWord(const std::string& word) {
    using Kind = Frame::Kind;
    using Stage = Frame::Stage;
    constexpr std::string_view kOpeners[] = {"{", "if", "while", "until", "for", "case"};
    // A function's body is a command, which no other reserved word starts.
    bool read = !function_body_ || std::ranges::find(kOpeners, word) != std::end(kOpeners);
    if (!read) {
        if (word == "}" || word == "then" || word == "elif" || word == "else" || word == "fi" ||
            word == "do" || word == "done" || word == "!" || word == "in" || word == "esac") {
            Unexpected(word);
            return true;
        }
        return false;
    }
    if (word == "{") {
        Open(Kind::Group, Stage::Body);
    } else if (word == "}") {
        read = Close(Kind::Group);
    } else if (word == "if") {
        Open(Kind::If, Stage::Condition);
    } else if (word == "then") {
        read = Next(Kind::If, Stage::Condition, Stage::Body);
    } else if (word == "elif") {
        read = Next(Kind::If, Stage::Body, Stage::Condition);
    } else if (word == "else") {
        read = Next(Kind::If, Stage::Body, Stage::Else);
    } else if (word == "fi") {
        read = Close(Kind::If);
    } else if (word == "while" || word == "until") {
        Open(Kind::Loop, Stage::Condition);
    } else if (word == "do") {
        read = Next(Kind::Loop, Stage::Condition, Stage::Body);
    } else if (word == "done") {
        read = Close(Top() != nullptr && Top()->kind == Kind::For ? Kind::For : Kind::Loop);
    } else if (word == "for") {
        Open(Kind::For, Stage::Name);
        command_start_ = false;
    } else if (word == "case") {
        Open(Kind::Case, Stage::Word);
        command_start_ = false;
    } else if (word == "!") {
        // Only where a pipeline starts, and once.
        read = !(line_.ends_in == LineEnd::Operator && (line_.last == "!" || line_.last == "|"));
        can_separate_ = false;
        line_.ends_in = LineEnd::Operator;
        line_.last = word;
    } else if (word == "in" || word == "esac") {
        read = false;  // where no for or case reads them
    } else {
        return false;
    }
    if (!read) Unexpected(word);
    return true;
}

// The words that a for or a case reads itself; false for a word of a command.
bool Reader::TakeFrameWord(const Token& token) {
    using Stage = Frame::Stage;
    Frame* top = Top();
    if (top == nullptr) return false;
    const std::string& word = token.plain;
    switch (top->stage) {
        case Stage::Name:
            if (!token.is_plain || !IsName(word)) Unexpected(word);
            top->stage = Stage::AfterName;
            return true;
        case Stage::AfterName:
            if (word == "in") {
                top->stage = Stage::Words;
                return true;
            }
            [[fallthrough]];
        case Stage::Do:
            if (word != "do") Unexpected(word);
            top->stage = Stage::Body;
            top->commands = 0;
            command_start_ = true;
            return true;
        case Stage::Words:
            return true;
        case Stage::Word:
            top->stage = Stage::In;
            return true;
        case Stage::In:
            if (word != "in") Unexpected(word);
            top->stage = Stage::Pattern;
            return true;
        case Stage::Pattern:
            if (word == "esac" && !top->pattern) {
                top->commands = 1;  // a case may hold no item at all
                Close(Frame::Kind::Case);
            } else {
                top->pattern = true;
            }
            return true;
        default:
            return false;
    }
}

void Reader::TakeWord(const Token& token) {
    if (redirection_) {
        if (here_document_) {
            std::string delimiter;
            for (const WordPart& part : token.word)
                delimiter += part.text;
            lexer_.AddHereDocument(delimiter, strip_tabs_);
        }
        redirection_ = here_document_ = false;
        can_separate_ = true;
        line_.ends_in = after_compound_ ? LineEnd::Compound : LineEnd::Word;
        return;
    }
    if (TakeFrameWord(token)) return;
    const bool first = !simple_ || (simple_->words.empty() && simple_->assignments.empty());
    if (command_start_ && first && token.is_plain) {
        if (token.plain == "esac" && Top() != nullptr && Top()->kind == Frame::Kind::Case) {
            EndSimple();
            ++Top()->commands;
            Close(Frame::Kind::Case);
            return;
        }
        if (TakeReservedWord(token.plain)) return;
    }
    if (after_compound_) return Unexpected(token.plain.empty() ? "a word" : token.plain);
    if (!simple_) StartSimple(token.begin);
    if (!token.assigns.empty() && simple_->words.empty())
        simple_->assignments.push_back({.name = token.assigns, .value = token.word});
    else if (!token.assigns.empty())
        simple_->words.push_back(AsArgument(token));
    else
        simple_->words.push_back(token.word);
    if (simple_->words.size() == 1 && simple_->begin == token.begin && token.is_plain &&
        IsName(token.plain))
        function_ = token.plain;
    else
        function_.reset();
    simple_->end = token.end;
    command_start_ = false;
    can_separate_ = true;
    line_.ends_in = LineEnd::Word;
}

void Reader::EndSimple() {
    if (!simple_) return;
    line_.commands.push_back(std::move(*simple_));
    simple_.reset();
    CountCommand();
}

void Reader::TakeSeparator(const Token& token) {
    using Stage = Frame::Stage;
    const std::string& op = token.op;
    const bool line_end = op == "\n";
    Frame* top = Top();
    if (top != nullptr && (top->stage == Stage::AfterName || top->stage == Stage::Words)) {
        top->stage = Stage::Do;
        return;
    }
    // Line ends that the shell passes over: before a for's "do", in a case before its items.
    if (line_end && top != nullptr &&
        (top->stage == Stage::Do || top->stage == Stage::In || top->stage == Stage::Pattern))
        return;
    EndSimple();
    if (op == ";;") {
        if (top == nullptr || top->kind != Frame::Kind::Case || top->stage != Stage::Body)
            return Unexpected(op);
        top->stage = Stage::Pattern;
        top->pattern = false;
    } else if (!can_separate_) {
        // A blank line, or one behind "&&", "||" or "|", which still wait for their command.
        if (line_end && line_.last != "!") return;
        return Unexpected(op);
    }
    line_.ends_in = line_end ? LineEnd::LineBreak : LineEnd::Operator;
    line_.last = op;
    command_start_ = true;
    can_separate_ = after_compound_ = false;
}

void Reader::TakeOperator(const Token& token) {
    const std::string& op = token.op;
    if (redirection_) return Unexpected(op);
    if (IsRedirection(op)) {
        if (!after_compound_ && !simple_) StartSimple(token.begin);
        if (simple_) {
            simple_->end = token.end;
            simple_->redirected = true;
        }
        redirection_ = true;
        here_document_ = op.ends_with("<<") || op.ends_with("<<-");
        strip_tabs_ = op.ends_with("<<-");
        command_start_ = false;
        line_.ends_in = LineEnd::Redirection;
        line_.last = op.substr(op.find_first_of("<>"));
        return;
    }
    Frame* top = Top();
    const bool in_pattern =
        top != nullptr && top->kind == Frame::Kind::Case && top->stage == Frame::Stage::Pattern;
    if (op == "(") {
        if (function_ && simple_ && simple_->words.size() == 1 && simple_->assignments.empty()) {
            function_paren_ = true;  // a function's name: ")" must follow
            return;
        }
        if (in_pattern && !top->pattern) return;
        if (!command_start_ || simple_) return Unexpected(op);
        subshells_.push_back(++subshells_made_);
        return Open(Frame::Kind::Subshell, Frame::Stage::Body);
    }
    if (in_pattern && op == "|") {
        if (!top->pattern) Unexpected(op);
        top->pattern = false;
        return;
    }
    if (op == ")") {
        if (in_pattern) {
            if (!top->pattern) return Unexpected(op);
            top->stage = Frame::Stage::Body;
            top->commands = 0;
            command_start_ = true;
            can_separate_ = false;
            return;
        }
        EndSimple();
        if (!Close(Frame::Kind::Subshell)) Unexpected(op);
        return;
    }
    TakeSeparator(token);
}

void Reader::Take(const Token& token) {
    if (function_paren_) {
        function_paren_ = false;
        if (token.kind != Token::Kind::Operator || token.op != ")") return Unexpected("(");
        line_.functions.push_back(*function_);
        function_.reset();
        simple_.reset();
        command_start_ = function_body_ = true;
        can_separate_ = false;
        return;
    }
    if (token.kind == Token::Kind::Word)
        TakeWord(token);
    else
        TakeOperator(token);
    if (token.op != "\n") function_body_ = false;
}

ShellLine Reader::Read() {
    for (Token token = lexer_.Next(); token.kind != Token::Kind::End; token = lexer_.Next()) {
        Take(token);
        if (!line_.unexpected.empty() || !lexer_.open.empty()) break;
    }
    if (function_paren_) Unexpected("(");
    EndSimple();
    line_.open = lexer_.open;
    const bool read = line_.open.empty() && line_.unexpected.empty();
    if (read && function_body_) line_.open = "a function without its body";
    if (read && !function_body_ && !frames_.empty()) {
        static constexpr const char* kOpened[] = {"a subshell (\"(\")", "a group (\"{\")",
                                                  "an \"if\"",          "a loop",
                                                  "a \"for\"",          "a \"case\""};
        line_.open = kOpened[static_cast<int>(frames_.back().kind)];
    }
    if (lexer_.comment_at_end) line_.ends_in = LineEnd::Comment;
    if (lexer_.backslash_at_end) line_.ends_in = LineEnd::Backslash;
    if (lexer_.here_document_at_end || lexer_.HereDocumentOpen())
        line_.ends_in = LineEnd::HereDocument;
    return line_;
}

}  // namespace

ShellLine ReadShellLine(std::string_view line) {
    return Reader(line).Read();
}

}  // namespace vellmora::platform
