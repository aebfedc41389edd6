// The shell command line read as sh reads it: each case gives its simple commands, written as
// [word] for each word and NAME:=[value] for each assignment, "/" between commands; a part of a
// word that the run makes is written $NAME ("$NAME" when quoted), ~user or ?, and a command in a
// subshell carries the numbers of its subshells, as (1).

#include "platform/shell_line.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/host_process.h"

namespace vellmora::platform {
namespace {

// Gives a word in the notation of the expected strings. The braces of ${NAME} are not kept and
// adjacent text parts run together, so apart from a parameter's quotes the result shows what a
// word amounts to, not how it was quoted.
std::string Written(const ShellWord& word) {
    std::string text = "[";
    for (const WordPart& part : word) {
        switch (part.kind) {
            case WordPart::Kind::Text:
                text += part.text;
                break;
            case WordPart::Kind::Parameter:
                // Quoting is kept for parameters because it decides whether the shell may split
                // the value into several words.
                text += part.quoted ? "\"$" + part.text + "\"" : "$" + part.text;
                break;
            case WordPart::Kind::Home:
                // The part's text is the user's name, empty for one's own home: ~root/go gives
                // "~root" and then "/go".
                text += "~" + part.text;
                break;
            case WordPart::Kind::Unknown:
                text += "?";
                break;
        }
    }
    return text + "]";
}

// Joins the commands in reading order, each with its assignments first, then its words, then its
// subshell numbers, outermost first: b in "(a; (b)); (c)" is written [b](1)(2).
std::string Written(const ShellLine& line) {
    std::string text;
    for (const SimpleCommand& command : line.commands) {
        if (!text.empty()) text += " / ";
        for (const Assignment& assignment : command.assignments)
            text += assignment.name + ":=" + Written(assignment.value);
        for (const ShellWord& word : command.words)
            text += Written(word);
        for (int subshell : command.subshells)
            text += "(" + std::to_string(subshell) + ")";
    }
    // Functions come after the commands with a leading blank, so "f()" without a body and without
    // commands gives " defines f".
    for (const std::string& name : line.functions)
        text += " defines " + name;
    return text;
}

// One line with what the reader should say of it. An empty trouble, the default, stands for a line
// that was read to its end with nothing left open.
struct Case {
    const char* what;
    const char* line;
    const char* commands;
    LineEnd ends_in;
    const char* trouble = "";  // "open: ..." or "unexpected: ..."
};

void Check(const Case& c) {
    const ShellLine line = ReadShellLine(c.line);
    EXPECT_EQ(Written(line), c.commands) << c.what << ": " << c.line;
    EXPECT_EQ(line.ends_in, c.ends_in) << c.what << ": " << c.line;
    // What is open takes precedence: if a line had both, the text would name the open construct,
    // as one string is compared.
    const std::string trouble = !line.open.empty()         ? "open: " + line.open
                                : !line.unexpected.empty() ? "unexpected: " + line.unexpected
                                                           : "";
    EXPECT_EQ(trouble, c.trouble) << c.what << ": " << c.line;
}

using E = LineEnd;

TEST(ShellLine, ReadsWordsAsTheShellDoes) {
    // In double quotes \" gives a quote, while \a keeps its backslash. A tilde counts at the start
    // of a word and, in an assignment's value, after a colon too; a quoted name or one that begins
    // with a digit makes no assignment.
    const Case cases[] = {
        {"plain words", "  reboot.sh --fast", "[reboot.sh][--fast]", E::Word},
        {"single quotes", "'/home/me/DOS Tools/r.sh' -x", "[/home/me/DOS Tools/r.sh][-x]", E::Word},
        {"an escaped blank", "/home/me/DOS\\ Tools/r.sh", "[/home/me/DOS Tools/r.sh]", E::Word},
        {"escapes in double quotes", "\"/x/\\\"q\\\" \\a\"", "[/x/\"q\" \\a]", E::Word},
        {"quotes join a word", "re'boot'\"\".sh", "[reboot.sh]", E::Word},
        {"an empty quoted word", "echo ''", "[echo][]", E::Word},
        {"a line continuation", "re\\\nboot", "[reboot]", E::Word},
        {"parameters", "$TOOLS/r.sh \"${TOOLS}\"x", "[$TOOLS/r.sh][\"$TOOLS\"x]", E::Word},
        {"a lone dollar", "cost$ x", "[cost$][x]", E::Word},
        {"what only the run gives", "$(which r) `w` $1 ${X:-r} $((1+2))", "[?][?][?][?][?]",
         E::Word},
        {"a substitution holds a ) in quotes", "$(echo ')') x", "[?][x]", E::Word},
        {"the home folders", "~/bin/r ~root/go ~ a~", "[~/bin/r][~root/go][~][a~]", E::Word},
        {"a quoted tilde", "'~'/bin \"~\"", "[~/bin][~]", E::Word},
        {"assignments, then words", "A='x y' B=2 cmd C=3", "A:=[x y]B:=[2][cmd][C=3]", E::Word},
        {"no assignment", "'A=1' cmd 1A=1", "[A=1][cmd][1A=1]", E::Word},
        {"no assignment after the first word", "cmd P=~/b", "[cmd][P=~/b]", E::Word},
        {"a tilde in an assignment", "PATH=~/bin:~me/b:$PATH r", "PATH:=[~/bin:~me/b:$PATH][r]",
         E::Word},
        {"assignments only", "A=1", "A:=[1]", E::Word},
        {"an operator in quotes", "echo ';' \\; '#'", "[echo][;][;][#]", E::Word},
        {"a # inside a word", "echo a#b", "[echo][a#b]", E::Word},
    };
    for (const Case& c : cases)
        Check(c);
}

TEST(ShellLine, FindsEverySimpleCommand) {
    // The words of a for list, a case's subject and its patterns are not commands and do not
    // appear. Redirections take their file name and a leading descriptor number with them, and a
    // here-document takes its lines up to the delimiter, so "E x" does not end one opened with E.
    const Case cases[] = {
        {"a list", "/bin/true; missing &  x && y || z | w",
         "[/bin/true] / [missing] / [x] / [y] / [z] / [w]", E::Word},
        {"across a line end", "/bin/true\nmissing", "[/bin/true] / [missing]", E::Word},
        {"blank lines and a comment", "\n\n a # note\n\nb", "[a] / [b]", E::Word},
        {"redirections are no words", "2>/dev/null a >log b <in 3>&1", "[a][b]", E::Word},
        {"only a redirection", ">log", "", E::Word},
        {"a subshell", "(cd ~/dos && dosbox) ; x", "[cd][~/dos](1) / [dosbox](1) / [x]", E::Word},
        {"subshells, nested and after", "(a; (b)); (c)", "[a](1) / [b](1)(2) / [c](3)",
         E::Compound},
        {"a group", "{ a; b; }", "[a] / [b]", E::Compound},
        {"a function", "f() { missing; }; f", "[missing] / [f] defines f", E::Word},
        {"if", "if a; then b; elif c; then d; else e; fi", "[a] / [b] / [c] / [d] / [e]",
         E::Compound},
        {"loops", "while a; do b; done; until c\ndo d\ndone", "[a] / [b] / [c] / [d]", E::Compound},
        {"for", "for i in a b; do echo $i; done", "[echo][$i]", E::Compound},
        {"for over the arguments", "for i do x; done", "[x]", E::Compound},
        {"case", "case $1 in (w*|c) a;; *) b; esac", "[a] / [b]", E::Compound},
        {"a reserved word as argument", "echo if then fi", "[echo][if][then][fi]", E::Word},
        {"negation", "! a", "[a]", E::Word},
        {"a redirected compound", "(a) >log", "[a](1)", E::Compound},
        {"a here-document", "cat <<E\nE x\nE\nrun", "[cat] / [run]", E::Word},
        {"a here-document with tabs", "cat <<-E\n\tx\n\tE\nrun", "[cat] / [run]", E::Word},
    };
    for (const Case& c : cases)
        Check(c);
}

TEST(ShellLine, TellsWhatTheLineEndsIn) {
    // The end is judged after trailing blanks are dropped. A line end after && changes nothing,
    // since the list still waits for a command, and a comment counts if it is the last thing, not
    // when another line follows it.
    const Case cases[] = {
        {"blanks", " \t ", "", E::Nothing},
        {"nothing", "", "", E::Nothing},
        {"a semicolon", "r.sh ; ", "[r.sh]", E::Operator},
        {"an ampersand", "r.sh &", "[r.sh]", E::Operator},
        {"and", "r.sh &&", "[r.sh]", E::Operator},
        {"and, then a line end", "r.sh &&\n", "[r.sh]", E::Operator},
        {"a pipe", "r.sh |", "[r.sh]", E::Operator},
        {"a line end", "r.sh\n", "[r.sh]", E::LineBreak},
        {"a comment", "r.sh # the restart", "[r.sh]", E::Comment},
        {"only a comment", "#r.sh", "", E::Comment},
        {"a comment on an earlier line", "a # note\nb", "[a] / [b]", E::Word},
        {"a backslash", "r.sh \\", "[r.sh]", E::Backslash},
        {"a redirection", "r.sh 2> ", "[r.sh]", E::Redirection},
        {"a redirection into a file", "r.sh > log.txt", "[r.sh]", E::Word},
        {"a here-document's last line", "cat <<E\nx\nE", "[cat]", E::HereDocument},
        {"an unended here-document", "cat <<E", "[cat]", E::HereDocument},
        {"a function's call", "f() { a; }; f", "[a] / [f] defines f", E::Word},
    };
    for (const Case& c : cases)
        Check(c);
}

TEST(ShellLine, TellsWhatIsLeftOpenOrCannotBeRead) {
    // Reading stops at the first token that does not fit, so commands and ends_in describe the
    // part before it: "a && || b" keeps [a] and ends in an operator. With an open construct, what
    // was read inside it is still reported, as [true] in "if true".
    const Case cases[] = {
        {"a single quote", "r.sh 'open", "[r.sh][]", E::Word, "open: a quote (')"},
        {"a double quote", "\"/x/r.sh", "[/x/r.sh]", E::Word, "open: a quote (\")"},
        {"a backquote", "echo `date", "[echo][?]", E::Word, "open: a substitution (`)"},
        {"a substitution", "echo $(date", "[echo][?]", E::Word, "open: a substitution (\"$(\")"},
        {"a parameter", "echo ${X", "[echo][?]", E::Word, "open: a parameter expansion (\"${\")"},
        {"an if", "if true", "[true]", E::Word, "open: an \"if\""},
        {"a subshell", "(a", "[a](1)", E::Word, "open: a subshell (\"(\")"},
        {"a function's body", "f()", " defines f", E::Word, "open: a function without its body"},
        {"a ( as an argument", "echo (", "[echo]", E::Word, "unexpected: ("},
        {"a ( after an argument", "echo a (", "[echo][a]", E::Word, "unexpected: ("},
        {"a first operator", "; r.sh", "", E::Nothing, "unexpected: ;"},
        {"two operators", "a && || b", "[a]", E::Operator, "unexpected: ||"},
        {"a ;; outside a case", "a;; b", "[a]", E::Word, "unexpected: ;;"},
        {"an empty group", "{ }", "", E::Nothing, "unexpected: }"},
        {"a fi without its if", "a; fi", "[a]", E::Operator, "unexpected: fi"},
        {"then before its condition", "if then a; fi", "", E::Nothing, "unexpected: then"},
        {"a word after a close", "(a) b", "[a](1)", E::Compound, "unexpected: b"},
        {"a redirection without its file", "a > ;", "[a]", E::Redirection, "unexpected: ;"},
        {"an empty subshell", "()", "", E::Nothing, "unexpected: )"},
    };
    for (const Case& c : cases)
        Check(c);
}

// The shell itself as the oracle: lines made of words, operators and reserved words in any order,
// most of which it cannot read, get the shell's verdict ("sh -n") from the reader. A line that ends
// in an operator is left out: the shell reads "a;" and "a &", which the check refuses on its own.
TEST(ShellLine, ReadsWhatTheShellReadsAndNothingElse) {
    // The here-document and the comment bring their own line ends; without them they would swallow
    // the pieces that follow.
    const std::vector<std::string> pieces = {
        "a",           "b",    ";",        "&&", "||",   "|",    "&",    "\n", "(",
        ")",           "{",    "}",        "if", "then", "else", "elif", "fi", "while",
        "do",          "done", "for",      "in", "case", "esac", ";;",   "x)", ">f",
        "<<E\nq\nE\n", "'q'",  "\"$(a)\"", "!",  "f()",  "#c\n", "$x",   "`a`"};
    // A fixed seed gives the same lines on each run with the same standard library, so a failure
    // can be repeated.
    std::mt19937 random(29);
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1), length(1, 9);
    const std::vector<std::string> environment = host::EnvironmentWith({}, {});
    int compared = 0;
    for (int i = 0; i < 1500; ++i) {
        std::string line;
        // The length is drawn once, when the loop starts, and each round then draws one piece. The
        // blank between pieces keeps two of them from merging into another token.
        for (std::size_t n = length(random); n > 0; --n)
            line += (line.empty() ? "" : " ") + pieces[piece(random)];
        const ShellLine read = ReadShellLine(line);
        if (read.ends_in == LineEnd::Operator) continue;
        std::string errors;
        // -n makes the shell parse without executing, so the random lines, with their
        // substitutions and redirections into files, run nothing and write nothing.
        const int status =
            host::RunProgram("/bin/sh", {"sh", "-n", "-c", line}, environment, &errors);
        const bool reads = read.open.empty() && read.unexpected.empty();
        // Agreement is asked in both directions: a line the shell refuses has to leave open or
        // unexpected set, and one it reads must set neither.
        EXPECT_EQ(reads, status == 0) << line << "\nthe shell: " << errors;
        ++compared;
    }
    // The skipped lines could leave the test passing with little compared; more than a third of
    // the 1500 has to reach the shell.
    EXPECT_GT(compared, 500);
}

}  // namespace
}  // namespace vellmora::platform
