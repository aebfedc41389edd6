#pragma once

// The soak's scratch drive and what each of its files may hold: the bytes it had, and every
// version that the run made of it, added as the soak sees them made.

#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "tests/support/temp_drive.h"

namespace vellmora::testing {

// A broken promise, with what the soak was doing when it found it.
struct SoakFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What the editor makes of a file it loads: the bytes before the first 1Ah, every LF without a CR
// before it widened to CR LF, then the 1Ah that ends the text. Saved unchanged, that is the file.
inline std::string LoadedText(const std::string& file) {
    const std::string bytes = file.substr(0, file.find('\x1A'));
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) text += '\r';
        text += bytes[i];
    }
    return text + '\x1A';
}

class DriveModel {
  public:
    explicit DriveModel(std::filesystem::path root) : root_(std::move(root)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root_)) {
            if (entry.is_regular_file()) versions_[Name(entry.path())].insert(ReadFile(entry));
        }
    }

    // The name as the drive's listing has it ("BOOT/GAMES.BAT").
    std::string Name(const std::filesystem::path& path) const {
        return path.lexically_relative(root_);
    }
    std::filesystem::path Path(const std::string& name) const { return root_ / name; }

    bool Known(const std::string& name) const { return versions_.count(name) != 0; }
    bool Holds(const std::string& name, const std::string& bytes) const {
        const auto known = versions_.find(name);
        return known != versions_.end() && known->second.count(bytes) != 0;
    }
    void Allow(const std::string& name, const std::string& bytes) { versions_[name].insert(bytes); }

    // Every file holds one of its versions, none has gone, and no other file has appeared (a
    // temporary file left behind).
    void Check(const std::string& when) const {
        std::set<std::string> seen;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root_)) {
            if (!entry.is_regular_file()) continue;
            const std::string name = Name(entry.path());
            seen.insert(name);
            if (versions_.count(name) == 0) throw SoakFailure(when + ": a new file " + name);
            if (!Holds(name, ReadFile(entry)))
                throw SoakFailure(when + ": " + name + " holds bytes nobody wrote");
        }
        for (const auto& [name, contents] : versions_) {
            if (seen.count(name) == 0) throw SoakFailure(when + ": " + name + " is gone");
        }
    }

  private:
    std::filesystem::path root_;
    std::map<std::string, std::set<std::string>> versions_;
};

}  // namespace vellmora::testing
