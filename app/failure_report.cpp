#include "app/failure_report.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "app/catalog.h"
#include "app/state.h"
#include "platform/code_page.h"
#include "platform/dosfile.h"

namespace vellmora::app {
namespace {

// How far below the current folder a catalogue is looked for, and how much of the drive that may
// read: a card's root holds a handful of folders, a host folder may hold a whole tree.
constexpr int kSearchDepth = 2;
constexpr std::size_t kFoldersRead = 256;
constexpr std::size_t kEntriesRead = 1024;
constexpr std::size_t kFoldersShown = 5;

std::string Line(const std::string& text) {
    return "vellmora: " + text + "\n";
}

// The folders below the current one that hold a catalogue, as relative paths with "/", nearest
// first; at most kFoldersShown.
std::vector<std::string> FoldersWithCatalog() {
    std::vector<std::string> found;
    std::deque<std::pair<std::string, int>> waiting{{"", 0}};
    std::size_t read = 0;
    while (!waiting.empty() && read++ < kFoldersRead && found.size() < kFoldersShown) {
        const auto [folder, depth] = waiting.front();
        waiting.pop_front();
        std::vector<platform::FolderEntry> entries;
        if (platform::ListFolder(folder.empty() ? "." : folder, entries, kEntriesRead) != 0)
            continue;
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.name < b.name; });
        for (const platform::FolderEntry& entry : entries) {
            // Hidden host folders (a desktop's trash on a card) are none of DOS's.
            if (!entry.folder || entry.name.starts_with('.')) continue;
            const std::string path = folder.empty() ? entry.name : folder + "\\" + entry.name;
            platform::DosFile catalog;
            if (catalog.Open(path + "\\" + kCatalogName, platform::Access::ReadOnly) == 0 &&
                found.size() < kFoldersShown) {
                std::string shown = path;
                std::replace(shown.begin(), shown.end(), '\\', '/');
                found.push_back(shown);
            }
            if (depth + 1 < kSearchDepth) waiting.emplace_back(path, depth + 1);
        }
    }
    return found;
}

// The catalogue as the drive answers an open for reading and writing now: there but refused (no
// write bit, a read-only mount), or not there, when the folders below are searched for it.
std::string MissingCatalogReport() {
    const std::string name = kCatalogName;
    const std::string here = platform::HostPath(".");
    platform::DosFile catalog;
    if (catalog.Open(name, platform::Access::ReadWrite) == 0) return {};
    const std::optional<platform::FileFailure>& failure = platform::LastFileFailure();
    if (failure && failure->error != platform::kFileNotFound)
        return Line(name + " in " + here + ": " + failure->step + ": " + failure->reason);
    const std::string report = Line(name + ": not found in " + here);
    const std::vector<std::string> below = FoldersWithCatalog();
    if (below.empty()) return report + Line("no folder below it holds a " + name);
    std::string list;
    for (const std::string& folder : below)
        list += (list.empty() ? "" : ", ") + folder;
    return report + Line("the folders below it that hold a " + name + ": " + list +
                         " (run vellmora there: cd " + below.front() + ")");
}

// A catalogue written by a Linux editor reads as one long line, which the menu shows as a blank
// entry; the screen cannot say why, so standard error does.
std::string LoneLineFeedHint() {
    const ConfigCatalog& catalog = State.Catalog;
    for (std::uint16_t n = 1; n <= catalog.Count; ++n) {
        const std::string_view base_name = catalog.Entry(n).BaseName;
        if (base_name.find('\n') != std::string_view::npos)
            return Line(
                std::string("hint: the lines of ") + kCatalogName +
                " end in LF alone, so its entries run together: convert it with " +
                "unix2dos, or save it in an editor's DOS mode (vellmora --check says more)");
    }
    return {};
}

}  // namespace

std::string ShownName(std::string_view dos_name) {
    return platform::ScreenTextToUtf8(dos_name);
}

std::string ShownPath(std::string_view host_path) {
    return platform::ControlsToGlyphs(host_path);
}

std::string FailureText(const platform::FileFailure& failure) {
    return ShownName(failure.file) + ": " + failure.step + ": " + failure.reason;
}

void KeepLastFailure() {
    const std::optional<platform::FileFailure>& failure = platform::LastFileFailure();
    if (!failure) return;
    const std::string text = FailureText(*failure);
    std::vector<std::string>& kept = State.KeptFailures;
    if (std::find(kept.begin(), kept.end(), text) == kept.end()) kept.push_back(text);
}

std::string FailureReport(const platform::Outcome& outcome) {
    std::string report;
    for (const std::string& kept : State.KeptFailures)
        report += Line(kept);
    const std::optional<platform::FileFailure>& failure = platform::LastFileFailure();
    // A failure noted earlier (a file tested and found missing) is not the one behind the exit.
    if (outcome.run_error && failure && failure->error == outcome.exit_code)
        report += Line(FailureText(*failure));
    if (State.CatalogMissing) report += MissingCatalogReport();
    return report + LoneLineFeedHint();
}

}  // namespace vellmora::app
