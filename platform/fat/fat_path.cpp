/*
 * Follows a DOS name through the folders of a FAT volume, one component at a time, and reports
 * what stands at its end or why the way there stopped. Each step searches the folder reached so
 * far and replaces its number with that of the next. Names that end at a folder without naming an
 * entry get an entry made up for them. Nothing on the volume is changed.
 */
#include "platform/fat/fat_path.h"

#include <algorithm>
#include <vector>

#include "platform/host_names.h"

namespace vellmora::platform::fat {
namespace {

constexpr std::size_t kNameLength = 79;

bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Built by hand because ToShortName refuses a component that begins with a dot.
ShortName DotDot() {
    ShortName name;
    name.fill(' ');
    name[0] = name[1] = '.';
    return name;
}

// The folder above folder, through its ".." entry, which holds 0 for the root.
DosError Parent(Volume& volume, std::uint32_t& folder) {
    if (folder == 0) return kPathNotFound;  // the root has none, on DOS as beneath the drive
    std::optional<FoundEntry> up;
    if (const DosError error = FindEntry(volume, folder, DotDot(), up)) return error;
    if (!up) return kPathNotFound;
    folder = up->entry.Folder(volume.Layout());
    return 0;
}

// Goes from folder into the folder component names; 0, or the DOS error that stops there.
DosError Enter(Volume& volume, std::string_view component, std::uint32_t& folder) {
    // Answered without a search, since the root holds no "." entry to find.
    if (component == ".") return 0;
    if (component == "..") return Parent(volume, folder);
    const std::optional<ShortName> name = ToShortName(component);
    if (!name) return kPathNotFound;
    std::optional<FoundEntry> found;
    if (const DosError error = FindEntry(volume, folder, *name, found)) return error;
    if (!found || !found->entry.IsFolder()) return kPathNotFound;
    folder = found->entry.Folder(volume.Layout());
    return 0;
}

}  // namespace

FatName LookUpFat(Volume& volume, std::uint32_t current, std::string_view dos_name) {
    // Without a NUL find gives npos, and the smaller value, 79, is used.
    std::string_view name = dos_name.substr(0, std::min(dos_name.find('\0'), kNameLength));
    if (name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == ':') name.remove_prefix(2);

    FatName result;
    // After the drive is skipped, "C:\GAMES" starts at the root and "C:GAMES" at current.
    result.folder = !name.empty() && (name.front() == '\\' || name.front() == '/') ? 0 : current;
    std::vector<std::string_view> components = host::Components(name, "\\/");
    // A name ending in "." or ".." names a folder: the one reached.
    if (!components.empty() && (components.back() == "." || components.back() == "..")) {
        for (const std::string_view component : components) {
            if (const DosError error = Enter(volume, component, result.folder)) {
                result.missing = error;
                return result;
            }
        }
        components.clear();
    }
    if (components.empty()) {
        result.root = result.folder == 0;
        // No entry was searched for here, so one is made from the folder's number alone. It has no
        // name, size or date, and its slot stays at sector 0, the boot sector, so it must not be
        // written back. result.folder is the folder itself here, not the one above it.
        if (!result.root) {
            FoundEntry self;
            self.entry.SetAttributes(kFolder);
            self.entry.SetFirstCluster(result.folder);
            result.found = self;
        }
        return result;
    }
    // Everything but the last component has to be a folder; the last may be a file, a folder or
    // missing.
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        if (const DosError error = Enter(volume, components[i], result.folder)) {
            result.missing = error == kFileNotFound ? kPathNotFound : error;
            return result;
        }
    }
    const std::optional<ShortName> short_name = ToShortName(components.back());
    if (!short_name) {
        result.missing = kPathNotFound;
        return result;
    }
    result.name = *short_name;
    if (const DosError error = FindEntry(volume, result.folder, *short_name, result.found)) {
        result.missing = error;
        return result;
    }
    // Only here, with the folder reached and the name valid, does a missing name count as a
    // missing file.
    if (!result.found) result.missing = kFileNotFound;
    return result;
}

}  // namespace vellmora::platform::fat
