#include "app/catalog_list.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "app/catalog.h"
#include "app/channels.h"
#include "app/failure_report.h"
#include "app/install.h"
#include "app/state.h"
#include "platform/code_page.h"
#include "platform/file_failure.h"
#include "platform/text_file.h"

namespace vellmora::app {
namespace {

// A start-up file longer than this is no copy of any pair worth comparing.
constexpr std::size_t kLongestRootText = 16 * 1024 * 1024;

// A file's text up to its first 1Ah, as the installer copies it, but no more than limit bytes
// (one more than limit when there are); nothing when it cannot be read.
std::optional<std::string> TextOf(std::string_view name, std::size_t limit) {
    platform::TextFile& file = OutputFile();
    if (file.Reset(name) != 0) return std::nullopt;
    std::string text;
    for (auto block = file.ReadBlock(); !block.empty() && text.size() <= limit;
         block = file.ReadBlock())
        text.append(reinterpret_cast<const char*>(block.data()), block.size());
    if (file.Close() != 0) return std::nullopt;
    return text;
}

// Each of the pair's files that is there holds what its root file holds; at least one is there.
bool Installed(const ConfigEntry& entry, const std::optional<std::string>& autoexec,
               const std::optional<std::string>& config) {
    const std::string base(entry.BaseName);
    bool any = false;
    for (const auto& [extension, root] : {std::pair{".BAT", &autoexec}, {".SYS", &config}}) {
        const std::size_t limit = root->has_value() ? (*root)->size() : 0;
        const std::optional<std::string> text = TextOf(base + extension, limit);
        if (!text) continue;
        if (!root->has_value() || *text != **root) return false;
        any = true;
    }
    return any;
}

// Reads the catalogue into State.Catalog; false, with the reason on standard error, when it
// cannot be read.
bool ReadListedCatalog() {
    if (!FileExists(kCatalogName)) {
        State.CatalogMissing = true;
        std::fputs(FailureReport({}).c_str(), stderr);
        return false;
    }
    platform::TextFile& file = CatalogFile();
    if (file.Reset(kCatalogName) == 0) State.Catalog.Count = ReadCatalog();
    if (file.Close() != 0) {
        if (const auto& failure = platform::LastFileFailure())
            std::fprintf(stderr, "vellmora: %s\n", FailureText(*failure).c_str());
        return false;
    }
    return true;
}

}  // namespace

int ListCatalog() {
    if (!ReadListedCatalog()) return 1;
    const std::optional<std::string> autoexec = TextOf("\\AUTOEXEC.BAT", kLongestRootText);
    const std::optional<std::string> config = TextOf("\\CONFIG.SYS", kLongestRootText);
    std::string listing;
    for (std::uint16_t n = 1; n <= State.Catalog.Count; ++n) {
        const ConfigEntry& entry = State.Catalog.Entry(n);
        listing += platform::ScreenTextToUtf8(entry.BaseName) + '\t' +
                   platform::ScreenTextToUtf8(entry.Title) + '\t' +
                   platform::ScreenTextToUtf8(entry.Description);
        if (Installed(entry, autoexec, config)) listing += "\tinstalled";
        listing += '\n';
    }
    std::fputs(listing.c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int ListBaseNames() {
    if (!ReadListedCatalog()) return 1;
    std::string listing;
    for (std::uint16_t n = 1; n <= State.Catalog.Count; ++n)
        listing += platform::ScreenTextToUtf8(State.Catalog.Entry(n).BaseName) + '\n';
    std::fputs(listing.c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace vellmora::app
