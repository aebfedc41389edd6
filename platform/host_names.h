#pragma once

// Private to the DOS file layer: host names as a FAT drive compares them, and host paths taken
// apart and compared.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellmora::platform::host {

// A FAT drive folds only the ASCII letters; the national letters of a code page are bytes of a
// long name on the host and are matched exactly.
bool SameIgnoringCase(std::string_view a, std::string_view b);

// The first (in byte order) of the names in folder that differ from name only in the case of
// ASCII letters, as a FAT drive matches them.
std::optional<std::string> CaseVariant(const std::string& folder, std::string_view name);

// The components of a path between the separators given: "\\" and "/" for a DOS name, "/" alone
// for a host path (where "\\" is a character of a name). Empty ones are left out.
std::vector<std::string_view> Components(std::string_view path, const char* separators);

// True when path is folder or lies below it; both absolute and canonical.
bool Within(std::string_view path, std::string_view folder);

bool IsFolder(const std::string& path);

}  // namespace vellmora::platform::host
