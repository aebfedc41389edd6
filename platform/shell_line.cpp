#include "platform/shell_line.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "platform/shell_lexer.h"

namespace vellmora::platform {
namespace {

using shell::IsName;
using shell::IsRedirection;
using shell::Lexer;
using shell::Token;

// A compound command being read, and the stage of it that the words now read are in.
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

// What a reserved word does where a command may start: it opens a compound command in its first
// stage, moves the innermost one from a stage to the next, or closes it; a stray one is read
// only by a for or a case.
struct Reserved {
    std::string_view word;
    enum class Does : std::uint8_t { Open, Next, Close, Stray } does;
    Frame::Kind kind;
    Frame::Stage from, to;
};

using Does = Reserved::Does;
using Kind = Frame::Kind;
using Stage = Frame::Stage;

constexpr Reserved kReserved[] = {
    {"{", Does::Open, Kind::Group, Stage::Body, Stage::Body},
    {"}", Does::Close, Kind::Group, Stage::Body, Stage::Body},
    {"if", Does::Open, Kind::If, Stage::Condition, Stage::Condition},
    {"then", Does::Next, Kind::If, Stage::Condition, Stage::Body},
    {"elif", Does::Next, Kind::If, Stage::Body, Stage::Condition},
    {"else", Does::Next, Kind::If, Stage::Body, Stage::Else},
    {"fi", Does::Close, Kind::If, Stage::Body, Stage::Body},
    {"while", Does::Open, Kind::Loop, Stage::Condition, Stage::Condition},
    {"until", Does::Open, Kind::Loop, Stage::Condition, Stage::Condition},
    {"do", Does::Next, Kind::Loop, Stage::Condition, Stage::Body},
    {"done", Does::Close, Kind::Loop, Stage::Body, Stage::Body},  // or a for
    {"for", Does::Open, Kind::For, Stage::Name, Stage::Name},
    {"case", Does::Open, Kind::Case, Stage::Word, Stage::Word},
    {"in", Does::Stray, Kind::For, Stage::Body, Stage::Body},
    {"esac", Does::Stray, Kind::Case, Stage::Body, Stage::Body},
};

// The grammar over the tokens: simple commands, the compound commands around them, and where
// a command may start, which is where a reserved word is one.
class Reader {
  public:
    explicit Reader(std::string_view text) : lexer_(text) {}
    ShellLine Read();

  private:
    void Take(const Token& token);
    void TakeWord(const Token& token);
    bool TakeFrameWord(const Token& token);
    bool TakeReservedWord(const std::string& word);
    void TakeNegation();
    void TakeOperator(const Token& token);
    void TakeRedirection(const Token& token);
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
    // In a for or a case where it reads its own words (a name, the words, a pattern).
    bool ReadsOwnWords() {
        const Frame* top = Top();
        return top != nullptr && top->stage != Stage::Condition && top->stage != Stage::Body &&
               top->stage != Stage::Else;
    }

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
    if (word == "!") {
        TakeNegation();
        return true;
    }
    const auto reserved = std::ranges::find(kReserved, word, &Reserved::word);
    if (reserved == std::end(kReserved)) return false;
    // A function's body is a command, which of the reserved words only an opening one starts.
    bool read = !function_body_ || reserved->does == Does::Open;
    if (read) {
        switch (reserved->does) {
            case Does::Open:
                Open(reserved->kind, reserved->to);
                // A for's name and a case's word come first.
                command_start_ = reserved->kind != Kind::For && reserved->kind != Kind::Case;
                break;
            case Does::Next:
                read = Next(reserved->kind, reserved->from, reserved->to);
                break;
            case Does::Close:
                read = Close(Top() != nullptr && Top()->kind == Kind::For ? Kind::For
                                                                          : reserved->kind);
                break;
            case Does::Stray:
                read = false;
                break;
        }
    }
    if (!read) Unexpected(word);
    return true;
}

// "!" stands only where a pipeline starts, once, and not as a function's body.
void Reader::TakeNegation() {
    if (function_body_ ||
        (line_.ends_in == LineEnd::Operator && (line_.last == "!" || line_.last == "|")))
        Unexpected("!");
    can_separate_ = false;
    line_.ends_in = LineEnd::Operator;
    line_.last = "!";
}

// The words that a for or a case reads itself; false for a word of a command.
bool Reader::TakeFrameWord(const Token& token) {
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
        simple_->words.push_back(shell::AsArgument(token));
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
        if (line_end && !(line_.ends_in == LineEnd::Operator && line_.last == "!")) return;
        return Unexpected(op);
    }
    line_.ends_in = line_end ? LineEnd::LineBreak : LineEnd::Operator;
    line_.last = op;
    command_start_ = true;
    can_separate_ = after_compound_ = false;
}

// A redirection; its file (or a here-document's delimiter) is the next word.
void Reader::TakeRedirection(const Token& token) {
    const std::string& op = token.op;
    if (ReadsOwnWords()) return Unexpected(op);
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
}

void Reader::TakeOperator(const Token& token) {
    const std::string& op = token.op;
    if (redirection_) return Unexpected(op);
    if (IsRedirection(op)) return TakeRedirection(token);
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
