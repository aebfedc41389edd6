/*
 * Carries out the command lines that end without opening the menu. RunHostOption matches the first
 * word together with the number of words after it, passes the work to a helper and returns that
 * helper's exit code; an empty optional means the words are no host option and the run goes on.
 * LeavesDriveAlone answers an earlier question about the same words, before a disk image is
 * opened, so an option added to one may need an entry in the other. Refusals go through Fail,
 * which makes the exit code 1.
 */
#include "app/host_options.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "app/backup.h"
#include "app/catalog_list.h"
#include "app/check.h"
#include "app/restore.h"
#include "platform/dosfile.h"
#include "platform/image_names.h"

namespace vellmora::app {
namespace {

constexpr char kUsage[] =
    "Usage: vellmora [/C]                 the menu of configurations\n"
    "       vellmora BASENAME [/C]        install BASENAME.BAT and BASENAME.SYS at once\n"
    "       vellmora --check [BASENAME]   check the catalogue and its pairs (or one pair)\n"
    "       vellmora --list               the catalogue, the installed pair marked\n"
    "       vellmora --restore [FOLDER]   put the latest (or the named) backup back\n"
    "       vellmora --restore --list     the backups, newest first\n"
    "       vellmora --help | /? | --version\n"
    "\n"
    "Run it in the folder that holds VELLMORA.CFG and the BASENAME.BAT / BASENAME.SYS pairs, on\n"
    "a DOS drive: a mounted CF card or disk image, or an emulator's C: folder. A choice becomes\n"
    "the drive's \\AUTOEXEC.BAT and \\CONFIG.SYS, then the machine restarts (cold with /C).\n"
    "In the menu: Enter installs, F1 edits the highlighted pair, Esc leaves.\n"
    "\n"
    "VELLMORA_DRIVE    the folder that stands for the drive root\n"
    "VELLMORA_RESTART  the command run in place of the restart, given \"warm\" or \"cold\"\n"
    "VELLMORA_BACKUP   a folder for backups of the start-up files and their journal\n"
    "NO_COLOR          the monochrome screen\n"
    "ESCDELAY          milliseconds to wait for the rest of a key after Esc\n"
    "\n"
    "See vellmora(1).\n";

// Returns the exit code so that a caller can report and leave in one statement, whether it returns
// an int or an optional.
int Fail(const std::string& message) {
    std::fprintf(stderr, "vellmora: %s\n", message.c_str());
    return 1;
}

// The drive is needed to read the catalogue and the pairs, or to list the backups.
std::optional<int> DriveRefused() {
    if (std::string problem = platform::DriveProblem(); !problem.empty()) return Fail(problem);
    return std::nullopt;
}

// Checks the backup setting but not the drive, in keeping with LeavesDriveAlone, which lets this
// listing run without one.
int ListBackupsOption() {
    if (std::string problem = BackupSettingProblem(); !problem.empty()) return Fail(problem);
    std::string listing;
    if (std::string failure = ListBackups(listing); !failure.empty()) return Fail(failure);
    std::fputs(listing.c_str(), stdout);
    // Output is buffered, so a write error (a full disk, say) may show only at the flush; it then
    // turns the exit code into 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int Restore(std::string_view which) {
    if (std::string problem = platform::DriveProblem(); !problem.empty()) return Fail(problem);
    if (std::string problem = BackupSettingProblem(); !problem.empty()) return Fail(problem);
    // A warning goes to standard error and does not stop the restore, unlike the two problems
    // above.
    if (const std::string warning = platform::DriveWarning(); !warning.empty())
        std::fprintf(stderr, "vellmora: warning: %s\n", warning.c_str());
    std::string report;
    const std::string failure = RestoreBackup(which, report);
    // Printed before failure is looked at, so whatever the report holds is shown for a failed
    // restore too; the flush puts it ahead of Fail's line when both streams share a terminal.
    std::fputs(report.c_str(), stdout);
    std::fflush(stdout);
    return failure.empty() ? 0 : Fail(failure);
}

// The restart's emulator asks how to mount the image's volume that the restart was told
// (VELLMORA_IMAGE, VELLMORA_IMAGE_VOLUME), so that it reads no partition table of its own.
int DosboxMount(const std::string& image, std::string_view volume) {
    platform::VolumeChoice choice;
    // An empty volume skips the parsing and leaves choice at its defaults.
    if (!volume.empty() && !platform::ReadVolumeName(volume, choice))
        return Fail("VELLMORA_IMAGE_VOLUME is neither a partition's number nor @@BYTES: " +
                    std::string(volume));
    std::string line;
    if (std::string reason = platform::DosboxMountLine(image, choice, line); !reason.empty())
        return Fail(reason);
    std::printf("%s\n", line.c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

// Judges the first word alone except for --restore, which needs exactly "--list" after it. "--help
// x" therefore gives true here, and RunHostOption then refuses it for its extra word.
bool LeavesDriveAlone(std::span<char* const> arguments) {
    if (arguments.empty()) return false;
    const std::string_view option = arguments[0];
    return option == "--help" || option == "/?" || option == "--version" ||
           option == "--dosbox-mount" ||
           (option == "--restore" && arguments.size() == 2 &&
            std::string_view(arguments[1]) == "--list");
}

std::optional<int> RunHostOption(std::span<char* const> arguments,
                                 const std::function<std::string()>& start_problem) {
    if (arguments.empty()) return std::nullopt;
    // DOS's own way to ask a program for its help; no DOS name can hold a "?".
    const std::string_view option =
        std::string_view(arguments[0]) == "/?" ? "--help" : std::string_view(arguments[0]);
    if (!option.starts_with("--")) return std::nullopt;
    const std::size_t extra = arguments.size() - 1;
    if ((option == "--help" || option == "--version") && extra == 0) {
        std::fputs(option == "--help" ? kUsage : "vellmora " VELLMORA_VERSION "\n", stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // The one option that calls start_problem; its result is handed to RunCheck instead of ending
    // the run here.
    if (option == "--check" && extra <= 1)
        return RunCheck(extra == 1 ? arguments[1] : "", start_problem());
    if (option == "--list" && extra == 0) {
        if (const std::optional<int> refused = DriveRefused()) return refused;
        return ListCatalog();
    }
    // Must stand before the general --restore test, which would otherwise take "--list" as the
    // name of a backup folder.
    if (option == "--restore" && extra == 1 && std::string_view(arguments[1]) == "--list")
        return ListBackupsOption();
    if (option == "--restore" && extra <= 1) return Restore(extra == 1 ? arguments[1] : "");
    if (option == "--dosbox-mount" && (extra == 1 || extra == 2))
        return DosboxMount(arguments[1], extra == 2 ? arguments[2] : "");
    // Reached with no image or with more than two words, since the test above took the valid
    // counts.
    if (option == "--dosbox-mount")
        return Fail("--dosbox-mount takes an image and its volume (see vellmora(1))");
    // A known option gets this far only with too many words, as "--check A B" does with extra at
    // 2. The message quotes arguments[0], so "/?" appears as it was typed.
    if (option == "--help" || option == "--version" || option == "--restore" ||
        option == "--check" || option == "--list")
        return Fail("too many arguments for " + std::string(arguments[0]) +
                    " (see vellmora --help)");
    return Fail("unknown option " + std::string(option) + " (see vellmora --help)");
}

}  // namespace vellmora::app
