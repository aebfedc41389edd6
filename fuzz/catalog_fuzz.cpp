// Arbitrary bytes as VELLMORA.CFG: the catalogue loads without a crash, within the limits of its
// fields, and exactly as the line rules read the bytes.

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/catalog.h"
#include "app/state.h"
#include "platform/headless/headless.h"
#include "platform/runtime.h"

namespace {

using vellmora::app::State;

void Require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "catalogue: %s\n", what);
    std::abort();
}

struct Fields {
    std::string base_name, title, description;
    bool operator==(const Fields&) const = default;
};

// The catalogue read straight from the bytes: the text ends at the first 1Ah; a field takes up to
// its size of the characters before the next CR; the rest of the line, its CR and one LF behind
// the CR are skipped; the end is tested only before an entry.
std::vector<Fields> Expected(std::string_view bytes) {
    const std::string_view text = bytes.substr(0, bytes.find('\x1A'));
    std::size_t pos = 0;
    const auto line = [&](std::size_t size) {
        const std::size_t end = std::min(text.find('\r', pos), text.size());
        std::string field(text.substr(pos, std::min(end - pos, size)));
        pos = end;
        if (pos < text.size()) pos += text.substr(pos, 2) == "\r\n" ? 2 : 1;
        return field;
    };
    std::vector<Fields> entries;
    while (pos < text.size() && entries.size() < 100) {
        Fields f;
        f.base_name = line(8);
        f.title = line(40);
        f.description = line(80);
        entries.push_back(f);
    }
    return entries;
}

// A drive folder of its own for the whole run, removed at the end.
struct FuzzDrive {
    std::filesystem::path root;
    FuzzDrive() {
        std::string pattern = std::filesystem::temp_directory_path() / "catalog-fuzz-XXXXXX";
        Require(mkdtemp(pattern.data()) != nullptr, "no temporary drive");
        root = pattern;
        setenv("VELLMORA_DRIVE", pattern.c_str(), 1);
    }
    ~FuzzDrive() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

// The catalogue is read from the current directory, while the fuzzer's own paths (the corpus, the
// artifacts) are relative to the directory it was started in: the drive is the current directory
// only while an input runs.
class InDrive {
  public:
    InDrive() {
        static const FuzzDrive drive;
        std::filesystem::current_path(drive.root);
    }
    ~InDrive() { std::filesystem::current_path(previous_); }

  private:
    std::filesystem::path previous_ = std::filesystem::current_path();
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The checks below run back in the fuzzer's directory, where a failing input is written.
    const vellmora::platform::Outcome outcome = [&] {
        const InDrive in_drive;
        std::ofstream("VELLMORA.CFG", std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        vellmora::platform::headless::Machine machine;
        State = vellmora::app::AppState{};
        return vellmora::platform::Run(vellmora::app::LoadCatalog);
    }();
    Require(outcome.kind == vellmora::platform::Outcome::Kind::Exit && outcome.exit_code == 0,
            "the load did not end normally");

    Require(State.Catalog.Count <= 100, "more than 100 entries");
    std::vector<Fields> loaded;
    std::size_t longest = 0;
    for (std::uint16_t n = 1; n <= State.Catalog.Count; ++n) {
        const vellmora::app::ConfigEntry& e = State.Catalog.Entry(n);
        Require(e.BaseName.size() <= 8 && e.Title.size() <= 40 && e.Description.size() <= 80,
                "an overlong field");
        longest = std::max(longest, e.Title.size());
        loaded.push_back(
            {std::string(e.BaseName), std::string(e.Title), std::string(e.Description)});
    }
    Require(State.Catalog.LongestTitle == longest, "LongestTitle is not the longest title");
    Require(loaded == Expected(bytes), "entries differ from the line rules");
    return 0;
}
