#include "app/check.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "app/catalog.h"
#include "app/failure_report.h"
#include "app/install.h"
#include "app/pair_check.h"
#include "app/state.h"
#include "platform/dosfile.h"
#include "platform/file_failure.h"

namespace vellmora::app {
namespace {

// More than any catalogue of 100 entries holds; a larger one is read this far.
constexpr std::uint32_t kLongestCatalogue = 64 * 1024 * 1024;

// The fields of an entry, in their order, with the most each keeps and who shows that much.
struct Field {
    const char* name;
    std::size_t keeps;
    const char* shown;
};
constexpr Field kFields[] = {
    {"the base name", 8, "the program takes its first 8 for the file names"},
    {"the title", 40, "the menu shows its first 40"},
    {"the description", 80, "the bottom row shows its first 80"},
};

// Reads the catalogue's lines as the program does (a line ends at CR and one LF behind it, the
// text at the first 1Ah), counting them as an editor counts them for the findings.
class CatalogueReader {
  public:
    explicit CatalogueReader(std::string_view text) : text_(text) {}

    bool AtEnd() const { return at_ == text_.size(); }
    std::size_t Line() const { return line_; }

    std::string_view ReadLine() {
        const std::size_t cr = std::min(text_.find('\r', at_), text_.size());
        const std::string_view line = text_.substr(at_, cr - at_);
        std::size_t next = cr == text_.size() ? cr : cr + 1;
        if (next < text_.size() && text_[next] == '\n') ++next;
        line_ += static_cast<std::size_t>(
            std::count(text_.begin() + static_cast<std::ptrdiff_t>(at_),
                       text_.begin() + static_cast<std::ptrdiff_t>(next), '\n'));
        at_ = next;
        return line;
    }

  private:
    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t line_ = 1;
};

std::size_t LineAt(std::string_view text, std::size_t at) {
    return 1 + static_cast<std::size_t>(
                   std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// The first LF with no CR before it, or npos.
std::size_t LoneLineFeed(std::string_view text) {
    for (std::size_t at = text.find('\n'); at != std::string_view::npos;
         at = text.find('\n', at + 1))
        if (at == 0 || text[at - 1] != '\r') return at;
    return std::string_view::npos;
}

bool ReadWhole(std::string_view name, std::string& bytes) {
    platform::DosFile file;
    if (file.Open(name, platform::Access::ReadOnly) != 0) return false;
    std::array<char, 65536> block;
    for (std::uint32_t done = 1; done > 0 && bytes.size() < kLongestCatalogue;) {
        if (file.Read(block.data(), block.size(), done) != 0) return false;
        bytes.append(block.data(), done);
    }
    return true;
}

// The findings on the catalogue's file, each at a line of it.
struct CatalogueFindings {
    std::vector<Finding>& all;
    void operator()(std::size_t line, const std::string& message) const {
        all.push_back({kCatalogName, line, message});
    }
};

// What keeps lines from being read as written: bytes behind a 1Ah, a line that ends in LF alone.
void CheckLineEnds(const std::string& bytes, std::string_view text, std::size_t end,
                   const CatalogueFindings& find) {
    if (end != std::string::npos && end + 1 < bytes.size())
        find(LineAt(bytes, end), "a 1Ah (Ctrl-Z) ends the catalogue here: the " +
                                     std::to_string(bytes.size() - end - 1) +
                                     " bytes after it are not read");
    const std::size_t lone = LoneLineFeed(text);
    if (lone != std::string_view::npos)
        find(LineAt(text, lone),
             "the line ends in LF alone, as Linux editors write it, but a catalogue's line ends "
             "at CR: this line and the ones after it run together (convert the file with "
             "unix2dos, or save it in an editor's DOS mode)");
}

// Entry n, read on from the reader: its fields' lengths, then its pair.
void CheckEntry(CatalogueReader& reader, std::uint16_t n, const CatalogueFindings& find) {
    const std::size_t entry_line = reader.Line();
    std::string_view base_name;
    for (const Field& field : kFields) {
        const std::size_t line = reader.Line();
        const std::string_view value = reader.ReadLine();
        if (&field == &kFields[0]) base_name = value.substr(0, field.keeps);
        // A line that runs into the next ones is the LF's finding, said once.
        if (value.size() > field.keeps && value.find('\n') == std::string_view::npos)
            find(line, std::string(field.name) + " is " + std::to_string(value.size()) +
                           " characters long; " + field.shown);
    }
    if (base_name.find('\n') != std::string_view::npos) return;
    if (base_name.empty())
        find(entry_line, "entry " + std::to_string(n + 1) +
                             " has an empty base name (an empty line too many?): it " +
                             "installs nothing");
    else
        CheckPair(base_name, kCatalogName, entry_line, find.all);
}

void CheckCatalogue(std::vector<Finding>& findings) {
    const CatalogueFindings find{findings};
    std::string bytes;
    if (!ReadWhole(kCatalogName, bytes)) {
        if (const auto& failure = platform::LastFileFailure())
            find(0, failure->step + ": " + failure->reason);
        return;
    }
    const std::size_t end = bytes.find('\x1A');
    const std::string_view text = std::string_view(bytes).substr(0, end);
    CheckLineEnds(bytes, text, end, find);

    CatalogueReader reader(text);
    std::uint16_t n = 0;
    for (; !reader.AtEnd() && n < kMaxCatalogEntries; ++n)
        CheckEntry(reader, n, find);
    if (n == 0) find(1, "the catalogue holds no entries: the menu ends at once");
    if (!reader.AtEnd())
        find(reader.Line(), "the catalogue holds more than " + std::to_string(kMaxCatalogEntries) +
                                " entries: this one and those after it are not read");
}

}  // namespace

int RunCheck(std::string_view base_name, const std::string& start_problem) {
    // Without a drive every name is missing: nothing more to read.
    if (!start_problem.empty()) {
        std::printf("vellmora: %s\n", start_problem.c_str());
        return 1;
    }
    std::vector<Finding> findings;
    std::string report;
    if (!base_name.empty()) {
        CheckPair(base_name, std::string(base_name), 0, findings);
    } else if (!FileExists(kCatalogName)) {
        State.CatalogMissing = true;
        report = FailureReport({});
    } else {
        CheckCatalogue(findings);
    }
    for (const Finding& f : findings) {
        report +=
            f.file + (f.line > 0 ? ":" + std::to_string(f.line) : "") + ": " + f.message + "\n";
    }
    std::fputs(report.c_str(), stdout);
    if (std::fflush(stdout) != 0) return 1;
    return report.empty() ? 0 : 1;
}

}  // namespace vellmora::app
