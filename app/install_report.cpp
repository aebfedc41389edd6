#include "app/install_report.h"

#include <string_view>

#include "app/failure_report.h"
#include "app/install.h"
#include "app/state.h"
#include "platform/dosfile.h"
#include "platform/file_failure.h"
#include "platform/restart.h"
#include "platform/strings.h"

namespace vellmora::app {
namespace {

// The exit code by which a run ended with Ctrl-Break is told from other exits.
constexpr int kBreakExitCode = 255;

std::string Line(const std::string& text) {
    return "vellmora: " + text + "\n";
}

// Why the installer did not take a configuration file, as the drive answers an open for reading
// and writing now: a read-only mount and a file without its write bit are there all the same.
// Empty when the file is there and could be taken; missing says whether it is not there at all.
std::string NotTaken(const std::string& dos_name, bool& missing) {
    missing = false;
    platform::DosFile file;
    if (file.Open(dos_name, platform::Access::ReadWrite) == 0) return {};
    const std::optional<platform::FileFailure>& failure = platform::LastFileFailure();
    missing = !failure || failure->error == platform::kFileNotFound ||
              failure->error == platform::kPathNotFound;
    if (!failure || failure->error == platform::kFileNotFound) return "not there";
    if (failure->error == platform::kPathNotFound) return "not there (" + failure->reason + ")";
    return "there, but it cannot be opened for reading and writing: " + failure->reason;
}

std::string LookedFor(const std::string& dos_name) {
    bool missing = false;
    const std::string why = NotTaken(dos_name, missing);
    return Line("looked for " + ShownName(dos_name) + " as " +
                ShownPath(platform::HostPath(dos_name)) + ": " + (why.empty() ? "there" : why));
}

// A base name typed with the extension ("CLEAN.BAT") names the files CLEAN.BAT.BAT and
// CLEAN.BAT.SYS; the pair meant is the one without it, when there is one.
std::string ExtensionHint(const std::string& base_name) {
    if (base_name.size() < 5) return {};
    const std::string_view extension = std::string_view(base_name).substr(base_name.size() - 4);
    if (platform::CompareUpcase(extension, ".BAT") != 0 &&
        platform::CompareUpcase(extension, ".SYS") != 0)
        return {};
    const std::string meant = base_name.substr(0, base_name.size() - 4);
    if (!FileExists(meant + ".BAT") && !FileExists(meant + ".SYS")) return {};
    return Line("hint: the base name is " + ShownName(meant) + ", without " +
                std::string(extension) + " (vellmora " + ShownName(meant) + ")");
}

std::string Replacement(bool replaced, const char* root_file, const std::string& source) {
    if (!replaced) {
        bool missing = false;
        const std::string why = NotTaken(source, missing);
        const std::string name = ShownName(source);
        return Line(std::string(root_file) + " was left as it was (" +
                    (missing || why.empty() ? "no " + name : name + " is " + why) + ")");
    }
    return Line(std::string(root_file) + " is now a copy of " + ShownName(source) + " (" +
                ShownPath(platform::HostPath(source)) + ")");
}

// Where VELLMORA_BACKUP's copy of the old start-up files went, so that the way back is in view.
std::string KeptIn(const Installation& installed) {
    if (installed.BackupFolder.empty()) return {};
    return Line("the old start-up files are in " + installed.BackupFolder);
}

std::string NextStep() {
    const std::string root = platform::HostPath("\\");
    // A mounted drive has to be released before it moves to the PC; otherwise the root is taken
    // for an emulator's folder.
    if (platform::DriveIsMountPoint())
        return Line("next: unmount the drive (umount " + root +
                    "), put it back in the PC and start the PC");
    return Line("next: start the emulator on " + root +
                " again (VELLMORA_RESTART can do it: vellmora-dosbox starts DOSBox)");
}

// Which start-up files an installation that ended early replaced: as a rule none, since the pair
// goes in whole or not at all; one only when it could not be put back.
std::string Replaced(const Installation& installed) {
    if (!installed.AutoexecReplaced && !installed.ConfigReplaced)
        return "no start-up file was replaced";
    auto told = [](bool replaced, const char* root_file) {
        return std::string(root_file) + (replaced ? " was replaced" : " was not");
    };
    return told(installed.AutoexecReplaced, "\\AUTOEXEC.BAT") + ", " +
           told(installed.ConfigReplaced, "\\CONFIG.SYS");
}

}  // namespace

std::string InstallReport(const platform::Outcome& outcome, const std::string& restart_command) {
    const Installation& installed = State.Installed;
    const std::string bat = installed.BaseName + ".BAT", sys = installed.BaseName + ".SYS";
    if (outcome.kind == platform::Outcome::Kind::Restart) {
        const std::string kind = outcome.reset_flag == platform::kWarmBootFlag ? "warm" : "cold";
        std::string report = Replacement(installed.AutoexecReplaced, "\\AUTOEXEC.BAT", bat) +
                             Replacement(installed.ConfigReplaced, "\\CONFIG.SYS", sys) +
                             KeptIn(installed);
        if (!restart_command.empty())
            return report + Line(kind + " restart: VELLMORA_RESTART runs " + restart_command);
        return report + Line(kind + " restart") + NextStep();
    }
    if (outcome.exit_code == kBreakExitCode) return Line("Ctrl-Break: " + Replaced(installed));
    if (installed.BaseName.empty()) return {};
    if (!State.ConfigFilesFound)
        return LookedFor(bat) + LookedFor(sys) + ExtensionHint(installed.BaseName);
    if (outcome.run_error) {
        const std::string replaced = Replaced(installed);
        const bool none = !installed.AutoexecReplaced && !installed.ConfigReplaced;
        return Line(none ? replaced + ": \\AUTOEXEC.BAT and \\CONFIG.SYS are as they were"
                         : replaced) +
               KeptIn(installed);
    }
    return {};
}

}  // namespace vellmora::app
