/*
 * Opens a base name's .BAT and .SYS in turn, scans their text for the drivers and programs they
 * start, and appends each problem to the caller's list of findings. CheckPair drives it: Take
 * reads a file, CheckText looks at its end mark and at the names that SysReferences or
 * BatReferences pull out, and OnDrive tries to open each name. Nothing is written to the files.
 * The two Take results are compared last, since what to say about a missing file depends on its
 * partner.
 */
#include "app/pair_check.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/dosfile.h"
#include "platform/file_failure.h"
#include "platform/strings.h"

namespace vellmora::app {
namespace {

// More than any start-up file holds; a larger one is read this far.
constexpr std::uint32_t kLongestText = 16 * 1024 * 1024;

// The keywords of CONFIG.SYS that name a file, longer ones first where one begins another.
constexpr std::array<std::string_view, 5> kSysKeywords = {"DEVICEHIGH", "DEVICE", "INSTALLHIGH",
                                                          "INSTALL", "SHELL"};
// What DOS tries, in its order, for a program named without its extension.
constexpr std::array<std::string_view, 3> kProgramExtensions = {".COM", ".EXE", ".BAT"};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    return s;
}

// A prefix test without regard to case. It does not look at what follows the word, so callers must
// check that themselves.
bool StartsWithWord(std::string_view line, std::string_view word) {
    return line.size() >= word.size() &&
           platform::CompareUpcase(line.substr(0, word.size()), word) == 0;
}

// The words of a command's rest: separated by blanks and "=", a switch ("/X") ending a word.
std::vector<std::string_view> Words(std::string_view rest) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < rest.size()) {
        // A comma is skipped only before a word; inside one it stays, so "/L:1,2 C:\A.EXE" gives
        // "/L:1,2" and "C:\A.EXE".
        while (at < rest.size() && (IsBlank(rest[at]) || rest[at] == '=' || rest[at] == ','))
            ++at;
        const std::size_t start = at;
        // Stepping over a leading "/" keeps the loop below from stopping at once on the switch's
        // own slash. A later slash does end the word: "A.SYS/V" gives "A.SYS" and "/V".
        if (at < rest.size() && rest[at] == '/') ++at;
        while (at < rest.size() && !IsBlank(rest[at]) && rest[at] != '=' && rest[at] != '/')
            ++at;
        if (at > start) words.push_back(rest.substr(start, at - start));
    }
    return words;
}

bool HasDrive(std::string_view name) {
    // At least one character must follow the colon, so a bare "C:", which only changes the drive,
    // does not count.
    return name.size() > 2 && name[1] == ':' &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// Calls each(line number, line) for the lines of text as an editor counts them.
template <typename Each>
void ForEachLine(std::string_view text, Each each) {
    std::size_t number = 1;
    for (std::size_t at = 0; at < text.size(); ++number) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        each(number, line);
        // Steps past the newline. Text that ends in one yields no extra empty line, and without
        // one this lands beyond the size and ends the loop.
        at = end + 1;
    }
}

// The file is there as DOS would find it at boot, where a name without a folder is in the root.
bool OnDrive(const std::string& name, bool program) {
    const std::string path = HasDrive(name) || name.starts_with('\\') ? name : "\\" + name;
    const std::size_t leaf = path.find_last_of("\\:");
    // The search for a dot starts at the last separator, so the one in "\A.B\PROG" belongs to the
    // folder and PROG still counts as having no extension.
    const bool has_extension =
        path.find('.', leaf == std::string::npos ? 0 : leaf) != std::string::npos;
    std::vector<std::string> tried{path};
    // A driver's name is tried only as written; a program without an extension is tried only with
    // the three added, never bare.
    if (program && !has_extension) {
        tried.clear();
        for (const std::string_view extension : kProgramExtensions)
            tried.push_back(path + std::string(extension));
    }
    return std::any_of(tried.begin(), tried.end(), [](const std::string& candidate) {
        platform::DosFile file;
        return file.Open(candidate, platform::Access::ReadOnly) == 0;
    });
}

// A driver or program a start-up file names: its line (counted as an editor counts them), the
// name as written and what names it ("DEVICE=", "started by LH").
struct Reference {
    std::size_t line;
    std::string name;
    std::string by;
};

enum class Taken : std::uint8_t { Yes, Missing, Refused };

// The file as the installer takes it: there, opened for reading and writing, and its bytes.
Taken Take(const std::string& name, std::string& bytes, std::vector<Finding>& findings) {
    platform::DosFile file;
    // Asking for write access makes a file that can be read but not written fail here, which a
    // read-only open would not show.
    if (file.Open(name, platform::Access::ReadWrite) != 0) {
        const std::optional<platform::FileFailure>& failure = platform::LastFileFailure();
        if (!failure || failure->error == platform::kFileNotFound ||
            failure->error == platform::kPathNotFound)
            return Taken::Missing;
        findings.push_back({name, 0,
                            failure->step + ": " + failure->reason +
                                "; the installer and the editor take it for missing"});
        return Taken::Refused;
    }
    // CheckPair passes the same string for both files, and the loop below appends; without this
    // the .SYS text would follow the .BAT text.
    bytes.clear();
    std::array<char, 65536> block;
    // done starts at 1 only to enter the loop; a read of 0 bytes then marks the end of the file.
    for (std::uint32_t done = 1; done > 0 && bytes.size() < kLongestText;) {
        if (file.Read(block.data(), block.size(), done) != 0) break;
        bytes.append(block.data(), done);
    }
    return Taken::Yes;
}

std::size_t LineAt(std::string_view text, std::size_t at) {
    return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + at, '\n'));
}

std::vector<Reference> SysReferences(std::string_view text);
std::vector<Reference> BatReferences(std::string_view text);

void CheckText(const std::string& name, const char* root_file, const std::string& bytes, bool batch,
               std::vector<Finding>& findings) {
    // Without a 1Ah, end is npos and the whole file is the text. A file that begins with one has
    // empty text, and can give both findings below.
    const std::size_t end = bytes.find('\x1A');
    const std::string_view text = std::string_view(bytes).substr(0, end);
    if (text.empty())
        findings.push_back(
            {name, 0,
             "the file's text is empty: installing it leaves an empty " + std::string(root_file)});
    // A 1Ah as the very last byte cuts nothing off and is not reported. In a file of 100 bytes
    // with the mark at offset 59, 100 - 59 - 1 = 40 bytes are left out.
    if (end != std::string::npos && end + 1 < bytes.size())
        findings.push_back({name, LineAt(bytes, end),
                            "a 1Ah (Ctrl-Z) ends the text here: the copy leaves out the " +
                                std::to_string(bytes.size() - end - 1) + " bytes after it"});
    for (const Reference& ref : batch ? BatReferences(text) : SysReferences(text)) {
        if (OnDrive(ref.name, batch)) continue;
        // For a name without a backslash, npos + 1 wraps to 0 and the whole name is searched for a
        // dot.
        const bool bare =
            batch && ref.name.find('.', ref.name.find_last_of('\\') + 1) == std::string::npos;
        findings.push_back({name, ref.line,
                            ref.name + " is not on the drive (" + ref.by +
                                (bare ? "; nor as .COM, .EXE or .BAT" : "") + ")"});
    }
}

std::vector<Reference> SysReferences(std::string_view text) {
    std::vector<Reference> found;
    std::string block;
    ForEachLine(text, [&](std::size_t number, std::string_view line) {
        line = TrimLeft(line);
        if (line.starts_with('[')) {
            // The header stays in force for the lines after it, until the next one, and is quoted
            // in their findings, as in "DEVICE= in [common]".
            block = std::string(line.substr(0, line.find(']') + 1));
            return;
        }
        for (const std::string_view keyword : kSysKeywords) {
            if (!StartsWithWord(line, keyword)) continue;
            std::string_view rest = line.substr(keyword.size());
            // DEVICE?= asks before it loads; the name is the same.
            if (rest.starts_with('?')) rest.remove_prefix(1);
            // The keyword must end here, or the line is some other command that merely begins with
            // the same letters.
            if (!rest.empty() && !IsBlank(rest.front()) && rest.front() != '=' &&
                rest.front() != '/')
                break;
            const std::vector<std::string_view> words = Words(rest);
            for (std::size_t i = 0; i < words.size(); ++i) {
                // DEVICEHIGH's own switches and SIZE= come before the name.
                if (words[i].starts_with('/')) continue;
                // Words splits at "=", so "SIZE=20 C:\A.SYS" arrives as "SIZE", "20", "C:\A.SYS";
                // the extra step passes over the number. A file called SIZE.SYS is longer than 4
                // and is kept as a name.
                if (StartsWithWord(words[i], "SIZE") && words[i].size() == 4) {
                    ++i;
                    continue;
                }
                std::string by = std::string(keyword) + "=";
                if (!block.empty()) by += " in " + block;
                found.push_back({number, std::string(words[i]), by});
                break;
            }
            break;
        }
    });
    return found;
}

std::vector<Reference> BatReferences(std::string_view text) {
    std::vector<Reference> found;
    ForEachLine(text, [&](std::size_t number, std::string_view line) {
        line = TrimLeft(line);
        if (line.starts_with('@')) line = TrimLeft(line.substr(1));
        const std::vector<std::string_view> words = Words(line);
        if (words.empty() || line.starts_with(':')) return;
        const bool loadhigh = platform::CompareUpcase(words[0], "LH") == 0 ||
                              platform::CompareUpcase(words[0], "LOADHIGH") == 0;
        if (!loadhigh) {
            // Only the first word is looked at, so the path in "SET TEMP=C:\TMP" is not taken for
            // a program. The length test leaves out a lone "C:\".
            if (HasDrive(words[0]) && words[0].size() > 3)
                found.push_back({number, std::string(words[0]), "started by its path"});
            return;
        }
        // The first word that is no switch is the program; those after it are its arguments, so
        // the loop ends there whether or not it was recorded.
        for (std::size_t i = 1; i < words.size(); ++i) {
            if (words[i].starts_with('/')) continue;
            // A bare name is found on the PATH, which the check does not follow.
            if (words[i].find_first_of("\\:") != std::string_view::npos)
                found.push_back(
                    {number, std::string(words[i]), "started by " + std::string(words[0])});
            break;
        }
    });
    return found;
}

}  // namespace

void CheckPair(std::string_view base_name, const std::string& file, std::size_t line,
               std::vector<Finding>& findings) {
    const std::string bat = std::string(base_name) + ".BAT", sys = std::string(base_name) + ".SYS";
    std::string bytes;
    const Taken bat_taken = Take(bat, bytes, findings);
    if (bat_taken == Taken::Yes) CheckText(bat, "\\AUTOEXEC.BAT", bytes, true, findings);
    const Taken sys_taken = Take(sys, bytes, findings);
    if (sys_taken == Taken::Yes) CheckText(sys, "\\CONFIG.SYS", bytes, false, findings);
    // These findings concern the pair as a whole, so they carry the caller's file and line instead
    // of the .BAT's or .SYS's own.
    const auto say = [&](const std::string& message) { findings.push_back({file, line, message}); };
    const std::string base(base_name);
    // Missing and Refused count alike here. When just one file is Refused and the other was read,
    // no branch speaks, because Take has already reported it.
    if (bat_taken != Taken::Yes && sys_taken != Taken::Yes)
        say("neither " + bat + " nor " + sys + " can be installed: choosing " + base +
            " says \"Configuration files not found.\"");
    else if (bat_taken == Taken::Missing)
        say(bat + " is not there: " + base + " installs " + sys +
            " alone and leaves \\AUTOEXEC.BAT as it is");
    else if (sys_taken == Taken::Missing)
        say(sys + " is not there: " + base + " installs " + bat +
            " alone and leaves \\CONFIG.SYS as it is");
}

}  // namespace vellmora::app
