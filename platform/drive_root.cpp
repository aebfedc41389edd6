#include "platform/drive_root.h"

#include <limits.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "platform/host_files.h"
#include "platform/host_names.h"

namespace vellmora::platform::host {

std::string ReadMountInfo() {
    return SystemFileText("/proc/self/mountinfo").value_or(std::string());
}

namespace {

constexpr std::string_view kSetDrive =
    "; set VELLMORA_DRIVE to the folder that stands for the drive root";

// The current folder, in buffer, or empty when it cannot be reached: removed, on a drive unmounted
// lazily (the kernel names such a folder "(unreachable)/..."), or with a path longer than PATH_MAX.
std::string_view CurrentFolder(char (&buffer)[PATH_MAX]) {
    if (!getcwd(buffer, sizeof buffer) || buffer[0] != '/') return {};
    return buffer;
}

// Mountinfo writes a blank, tab, line end or backslash in a path as an octal escape (\040).
std::string Unescape(std::string_view field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const std::string_view digits = field.substr(i + 1, 3);
        if (field[i] == '\\' && digits.size() == 3 &&
            digits.find_first_not_of("01234567") == std::string_view::npos) {
            text += static_cast<char>(std::stoi(std::string(digits), nullptr, 8));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

// A folder that already holds start-up files is a DOS drive whatever its file system: an
// emulator's C: folder, or a card under a driver of another name.
bool HoldsStartupFiles(const std::string& folder) {
    return CaseVariant(folder, "AUTOEXEC.BAT") || CaseVariant(folder, "CONFIG.SYS");
}

// The folder that the setting names, canonical; nothing when it names none. A setting that names
// the current folder or a folder above it, as it does when the program runs on the drive, is
// canonical as written: the kernel names the current folder by its path without links, and every
// folder on that path is one.
std::optional<std::string> SettingFolder(const char* setting, const std::string& current) {
    if (Within(current, setting)) return setting;
    char buffer[PATH_MAX];
    if (!realpath(setting, buffer) || !IsFolder(buffer)) return std::nullopt;
    return buffer;
}

}  // namespace

Mount MountOf(std::string_view mountinfo, std::string_view path) {
    Mount found;
    while (!mountinfo.empty()) {
        const std::size_t end = std::min(mountinfo.size(), mountinfo.find('\n'));
        const std::vector<std::string_view> fields = Components(mountinfo.substr(0, end), " ");
        mountinfo.remove_prefix(std::min(mountinfo.size(), end + 1));
        // id parent major:minor root point options [optional fields...] - type source options
        std::size_t dash = 6;
        while (dash < fields.size() && fields[dash] != "-")
            ++dash;
        if (dash + 1 >= fields.size()) continue;
        std::string point = Unescape(fields[4]);
        if (Within(path, point) && point.size() >= found.point.size())
            found = {std::move(point), std::string(fields[dash + 1])};
    }
    return found;
}

bool IsDosFileSystem(std::string_view type) {
    return type == "vfat" || type == "msdos" || type == "umsdos";
}

std::string NameLosingDriver(std::string_view type) {
    if (type != "fuse.fusefat") return {};
    return "fusefat, a FUSE driver that writes each name it makes as a long name over a broken "
           "short name, so that DOS finds no \\AUTOEXEC.BAT or \\CONFIG.SYS written through it; "
           "vellmora-image works on the disk image itself";
}

std::string MountWarning(std::string_view mountinfo, std::string_view root) {
    const Mount mount = MountOf(mountinfo, root);
    const std::string driver = NameLosingDriver(mount.type);
    if (driver.empty()) return {};
    return "VELLMORA_DRIVE is on " + mount.point + ", mounted by " + driver;
}

Drive FindDrive(const char* setting, const std::string& current, std::string_view mountinfo) {
    Drive drive{{}, current, {}};
    // The catalogue and the pairs are read from the current folder, so without it nothing works.
    if (current.empty()) {
        drive.problem =
            "the current folder cannot be reached (removed, on a drive unmounted, or a path "
            "longer than PATH_MAX)";
        return drive;
    }
    if (setting && *setting) {
        if (std::optional<std::string> root = SettingFolder(setting, current)) {
            drive.root = std::move(*root);
        } else {
            drive.problem = "VELLMORA_DRIVE names no folder: " + std::string(setting);
        }
        return drive;
    }
    // Without the setting the drive is the mount of the current folder, a mounted card or image,
    // but never a file system of the host's own (its "/" above all) by accident.
    const Mount mount = MountOf(mountinfo, current);
    if (mount.point.empty()) {
        drive.problem =
            "the mount point of the current folder cannot be found" + std::string(kSetDrive);
    } else if (const std::string driver = NameLosingDriver(mount.type); !driver.empty()) {
        drive.problem = "the current folder is on " + mount.point + ", mounted by " + driver;
    } else if (!IsDosFileSystem(mount.type) && !HoldsStartupFiles(mount.point)) {
        drive.problem = "the current folder is on " + mount.point + " (" + mount.type +
                        "), which is no DOS drive and holds no AUTOEXEC.BAT or CONFIG.SYS" +
                        std::string(kSetDrive);
    } else {
        drive.root = mount.point;
    }
    return drive;
}

const Drive& FindDrive() {
    const char* setting = std::getenv("VELLMORA_DRIVE");
    const std::string_view setting_text = setting ? setting : "";
    char buffer[PATH_MAX];
    const std::string_view current = CurrentFolder(buffer);
    // Every DOS name is looked up from the drive, which is found again only when the setting or the
    // current folder changed: making the setting canonical and reading the mount table would cost
    // more than the lookup itself.
    struct Found {
        bool valid = false;
        std::string setting;
        Drive drive;
    };
    static Found last;
    if (last.valid && last.setting == setting_text && last.drive.current == current)
        return last.drive;
    const std::string folder(current);
    last = {true, std::string(setting_text),
            FindDrive(setting, folder,
                      setting_text.empty() && !folder.empty() ? ReadMountInfo() : std::string())};
    return last.drive;
}

}  // namespace vellmora::platform::host

namespace vellmora::platform {

std::string DriveWarning() {
    const char* setting = std::getenv("VELLMORA_DRIVE");
    if (!setting || !*setting) return {};
    const host::Drive& drive = host::FindDrive();
    // Only a FUSE driver loses names, so the mount table is read only for a drive on FUSE.
    struct statfs fs {};
    constexpr decltype(fs.f_type) kFuseMagic = 0x65735546;
    if (drive.root.empty() || (statfs(drive.root.c_str(), &fs) == 0 && fs.f_type != kFuseMagic))
        return {};
    return host::MountWarning(host::ReadMountInfo(), drive.root);
}

bool DriveIsMountPoint() {
    const host::Drive drive = host::FindDrive();
    return !drive.root.empty() &&
           host::MountOf(host::ReadMountInfo(), drive.root).point == drive.root;
}

}  // namespace vellmora::platform
