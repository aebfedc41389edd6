/*
 * Compares host names, splits paths and searches folders without keeping state between calls;
 * CaseVariant relies on SameIgnoringCase to judge each directory entry.
 */
#include "platform/host_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

namespace vellmora::platform::host {
namespace {

char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return AsciiUpper(x) == AsciiUpper(y);
           });
}

// The views point into the caller's path, which must outlive them.
std::vector<std::string_view> Components(std::string_view path, const char* separators) {
    std::vector<std::string_view> components;
    std::size_t i = 0;
    while ((i = path.find_first_not_of(separators, i)) != std::string_view::npos) {
        // For the last component find_first_of gives npos, cut here to the path's length: "A/BC"
        // yields 0 to 1, then 2 to 4.
        const std::size_t end = std::min(path.size(), path.find_first_of(separators, i));
        components.push_back(path.substr(i, end - i));
        i = end;
    }
    return components;
}
std::optional<std::string> CaseVariant(const std::string& folder, std::string_view name) {
    DIR* dir = opendir(folder.c_str());
    // A folder that cannot be opened looks the same as one without a match.
    if (!dir) return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view candidate = entry->d_name;
        // readdir has no fixed order, so the smallest match is kept: "README" beats "Readme".
        if (SameIgnoringCase(candidate, name) && (!found || candidate < *found))
            found = std::string(candidate);
    }
    closedir(dir);
    return found;
}
bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Within(std::string_view path, std::string_view folder) {
    // "/" already ends in the separator that the test below looks for after the folder.
    if (folder == "/") return !path.empty() && path.front() == '/';
    // "/dos" holds "/dos/a" but not "/dosx".
    return path.substr(0, folder.size()) == folder &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}
}  // namespace vellmora::platform::host
