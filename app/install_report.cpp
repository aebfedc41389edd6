/*
 * Builds the closing report from the run's outcome and from what InstallConfiguration left in
 * State. A restart is told first, then a break, then a configuration with neither file found;
 * whatever else happened gives an empty text. The replaced flags are set one by one after each
 * copy, so a run broken off between the two is told correctly. The lines are only returned, and
 * main prints them once the terminal is back.
 */
#include "app/install_report.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "app/state.h"
#include "platform/dosfile.h"
#include "platform/restart.h"

namespace vellmora::app {
namespace {

// The exit code by which a run ended with Ctrl-Break is told from other exits.
constexpr int kBreakExitCode = 255;

std::string Line(const std::string& text) {
    return "vellmora: " + text + "\n";
}

std::string LookedFor(const std::string& dos_name) {
    const std::string path = platform::HostPath(dos_name);
    struct stat status;
    // A stat that succeeds still belongs to a file that FileExists refused, so the fault lies in
    // opening it. ENOENT gets plain words and other errors the system's own text.
    const std::string found =
        stat(path.c_str(), &status) != 0
            ? (errno == ENOENT ? std::string("not there") : std::strerror(errno))
            : "there, but it cannot be opened for reading and writing";
    return Line("looked for " + dos_name + " as " + path + ": " + found);
}

std::string Replacement(bool replaced, const char* root_file, const std::string& source) {
    // The source is named in both cases: with only X.BAT present, the second line reads
    // "\CONFIG.SYS was left as it was (no X.SYS)".
    if (!replaced) return Line(std::string(root_file) + " was left as it was (no " + source + ")");
    return Line(std::string(root_file) + " is now a copy of " + source + " (" +
                platform::HostPath(source) + ")");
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

std::string AfterBreak(const Installation& installed) {
    if (!installed.AutoexecReplaced && !installed.ConfigReplaced)
        return Line("Ctrl-Break: no start-up file was replaced");
    auto told = [](bool replaced, const char* root_file) {
        return std::string(root_file) + (replaced ? " was replaced" : " was not");
    };
    return Line("Ctrl-Break: " + told(installed.AutoexecReplaced, "\\AUTOEXEC.BAT") + ", " +
                told(installed.ConfigReplaced, "\\CONFIG.SYS"));
}

}  // namespace

std::string InstallReport(const platform::Outcome& outcome, const std::string& restart_command) {
    const Installation& installed = State.Installed;
    const std::string bat = installed.BaseName + ".BAT", sys = installed.BaseName + ".SYS";
    if (outcome.kind == platform::Outcome::Kind::Restart) {
        // Any flag other than the warm one counts as cold; ColdRestart sets 0.
        const std::string kind = outcome.reset_flag == platform::kWarmBootFlag ? "warm" : "cold";
        std::string report = Replacement(installed.AutoexecReplaced, "\\AUTOEXEC.BAT", bat) +
                             Replacement(installed.ConfigReplaced, "\\CONFIG.SYS", sys);
        // With a command set, the restart is about to be carried out, so no next step is given.
        if (!restart_command.empty())
            return report + Line(kind + " restart: VELLMORA_RESTART runs " + restart_command);
        return report + Line(kind + " restart") + NextStep();
    }
    // Tested before the search result, so a break is told as a break even when no file had been
    // found.
    if (outcome.exit_code == kBreakExitCode) return AfterBreak(installed);
    // A run that failed to get the drive stops before BaseName is set, and a failed backup leaves
    // ConfigFilesFound true; both are told through State.HostMessage instead.
    if (!installed.BaseName.empty() && !State.ConfigFilesFound)
        return LookedFor(bat) + LookedFor(sys);
    return {};
}

}  // namespace vellmora::app
