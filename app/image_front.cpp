#include "app/image_front.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/catalog.h"
#include "app/catalog_list.h"
#include "app/channels.h"
#include "app/failure_report.h"
#include "app/host_options.h"
#include "app/state.h"
#include "platform/dosfile.h"
#include "platform/image_drive.h"
#include "platform/image_names.h"
#include "platform/strings.h"

namespace vellmora::app {
namespace {

constexpr std::string_view kFrontName = "vellmora-image";
constexpr std::string_view kProgramName = "vellmora";
constexpr std::string_view kCatalogName = "VELLMORA.CFG";
constexpr std::string_view kRoot = "\\";

constexpr char kUsage[] =
    "Usage: vellmora-image [--partition N] IMAGE[@@OFFSET] [FOLDER] [vellmora's args]\n"
    "       vellmora-image --folders [--partition N] IMAGE[@@OFFSET]\n"
    "       vellmora-image --names [--partition N] IMAGE[@@OFFSET] [FOLDER]\n"
    "       vellmora-image --partitions IMAGE\n"
    "       vellmora-image --help | --version\n"
    "\n"
    "Runs vellmora on the FAT volume of a disk image, read and written in place: the\n"
    "first FAT partition of its partition table, partition N (1 to 4 the primary\n"
    "ones, 5 and up the logical drives), the volume OFFSET bytes into the image, or\n"
    "the whole image when it is an unpartitioned volume (a floppy image). FOLDER is\n"
    "the folder of the image that holds VELLMORA.CFG (by default the root's, or the\n"
    "one folder just below the root that holds it). Every change goes into the image\n"
    "through an undo journal beside it, so that an interrupted run leaves the image\n"
    "as it was. --folders lists the folders that FOLDER may name, --names the\n"
    "catalogue's base names, --partitions the FAT partitions' numbers; these never\n"
    "write the image, and list nothing for one with an undo journal. See\n"
    "vellmora-image(1).\n";

// The largest partition number that fdisk gives a logical drive.
constexpr int kLargestPartition = 255;

int Refuse(std::string_view program, const std::string& message) {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.size()), program.data(),
                 message.c_str());
    return 1;
}

int Print(const char* text) {
    std::fputs(text, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// The front's own lists, for the shell's completion. Completion hides standard error, so they
// never write the image: an image whose journal a run would roll back gets nothing.
enum class Listing : std::uint8_t { None, Folders, Names, Partitions };

// What the front's own arguments say: the image, its volume, and where vellmora's begin.
struct FrontArguments {
    std::string image;
    platform::VolumeChoice choice;
    std::size_t rest = 0;
    Listing listing = Listing::None;
};

// The options before the image; at is left on the image's word. An exit code where the options
// end the run.
std::optional<int> ReadOptions(std::span<char* const> arguments, std::size_t& at,
                               FrontArguments& front, std::optional<std::string_view>& partition) {
    for (at = 0; at < arguments.size(); ++at) {
        const std::string_view argument = arguments[at];
        if (argument == "--help") return Print(kUsage);
        if (argument == "--version") return Print("vellmora-image " VELLMORA_VERSION "\n");
        if (argument == "--folders") {
            front.listing = Listing::Folders;
        } else if (argument == "--names") {
            front.listing = Listing::Names;
        } else if (argument == "--partitions") {
            front.listing = Listing::Partitions;
        } else if (argument == "--partition") {
            if (at + 1 == arguments.size())
                return Refuse(kFrontName, "--partition needs a partition's number");
            partition = arguments[++at];
        } else if (argument.starts_with("--partition=")) {
            partition = argument.substr(argument.find('=') + 1);
        } else if (argument == "--") {
            ++at;
            break;
        } else if (argument.starts_with('-')) {
            return Refuse(kFrontName, "unknown option " + std::string(argument) +
                                          " (see vellmora-image --help)");
        } else {
            break;
        }
    }
    return std::nullopt;
}

// The words a listing takes after its image: none, or for --names a folder.
std::optional<int> CheckListing(Listing listing, std::size_t after_image, bool partition) {
    if (listing == Listing::Folders && after_image != 0)
        return Refuse(kFrontName, "--folders takes an image alone (see vellmora-image --help)");
    if (listing == Listing::Partitions && (after_image != 0 || partition))
        return Refuse(kFrontName, "--partitions takes an image alone (see vellmora-image --help)");
    if (listing == Listing::Names && after_image > 1)
        return Refuse(kFrontName,
                      "--names takes an image and a folder of it (see vellmora-image --help)");
    return std::nullopt;
}

std::optional<int> TakePartition(std::string_view partition, platform::VolumeChoice& choice) {
    int number = 0;
    const auto [end, error] =
        std::from_chars(partition.data(), partition.data() + partition.size(), number);
    if (error != std::errc() || end != partition.data() + partition.size() || number < 1 ||
        number > kLargestPartition)
        return Refuse(kFrontName,
                      "--partition takes a partition's number (1 to 4 the primary ones, 5 "
                      "and up the logical drives), not " +
                          std::string(partition));
    if (choice.has_offset) return Refuse(kFrontName, "give an offset or a partition, not both");
    choice.partition = number;
    return std::nullopt;
}

std::optional<int> ReadFrontArguments(std::span<char* const> arguments, FrontArguments& front) {
    std::size_t at = 0;
    std::optional<std::string_view> partition;
    if (std::optional<int> code = ReadOptions(arguments, at, front, partition)) return code;
    if (at == arguments.size() || *arguments[at] == '\0')
        return Refuse(kFrontName, "no IMAGE given (see vellmora-image --help)");
    if (std::optional<int> code =
            CheckListing(front.listing, arguments.size() - at - 1, partition.has_value()))
        return code;
    front.choice = platform::SplitImageName(arguments[at], front.image);
    front.rest = at + 1;
    if (partition) return TakePartition(*partition, front.choice);
    return std::nullopt;
}

std::string InFolder(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.ends_with('\\')) path += '\\';
    return path.append(name);
}

bool HoldsCatalogue(std::string_view folder) {
    platform::DosFile file;
    return file.Open(InFolder(folder, kCatalogName), platform::Access::ReadOnly) == 0;
}

// Where the catalogue stands when no FOLDER names it: in the root, or in the one folder just
// below the root that holds it.
struct CatalogueSearch {
    std::vector<std::string> folders;  // the folders found, the root as "\"

    bool Found() const { return folders.size() == 1; }
    // Why the search found no one folder, as the end of a line about the image.
    std::string Failure() const {
        if (folders.empty())
            return "no VELLMORA.CFG in the root of its volume or in a folder just below it";
        std::string names;
        for (const std::string& folder : folders)
            names += (names.empty() ? "" : " ") + ShownName(folder.substr(1));
        return "VELLMORA.CFG stands in more than one folder (" + names +
               "); name one: vellmora-image IMAGE FOLDER";
    }
};

// The folders just below the root that hold VELLMORA.CFG, as the volume names them.
std::vector<std::string> CatalogueFolders() {
    std::vector<std::string> names;
    for (const std::string& name : platform::ImageFolders(kRoot))
        if (HoldsCatalogue(InFolder(kRoot, name))) names.push_back(name);
    return names;
}

CatalogueSearch SearchCatalogue() {
    if (HoldsCatalogue(kRoot)) return {.folders = {std::string(kRoot)}};
    CatalogueSearch search;
    for (const std::string& name : CatalogueFolders())
        search.folders.push_back(InFolder(kRoot, name));
    return search;
}

// What FOLDER may name, one a line.
int ListFolders() {
    for (const std::string& name : CatalogueFolders())
        std::printf("%s\n", name.c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int ListPartitions(const std::string& image) {
    std::vector<int> numbers;
    if (const std::string failure = platform::FatPartitionNumbers(image, numbers); !failure.empty())
        return Refuse(kFrontName, failure);
    for (const int number : numbers)
        std::printf("%d\n", number);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// Whether name is a base name of the catalogue in folder, read by the catalogue's own rules.
bool IsBaseName(std::string_view folder, std::string_view name) {
    platform::TextFile& file = CatalogFile();
    if (file.Reset(InFolder(folder, kCatalogName)) != 0) return false;
    const std::uint16_t count = ReadCatalog();
    (void)file.Close();
    bool found = false;
    for (std::uint16_t n = 1; n <= count && !found; ++n)
        found = platform::CompareUpcase(State.Catalog.Entry(n).BaseName.view(), name) == 0;
    State.Catalog = {};
    return found;
}

// Whether an argument may name a FOLDER: vellmora's options and its /C switch never do.
bool MayNameFolder(std::string_view argument) {
    return !argument.empty() && !argument.starts_with('-') && argument != "/C" &&
           argument != "/c" && argument != "/?";
}

bool AsksRestore(std::span<char* const> arguments) {
    for (const char* argument : arguments)
        if (std::string_view(argument) == "--restore") return true;
    return false;
}

// Enters the catalogue's folder. The first of vellmora's arguments is FOLDER when it names a
// folder that holds VELLMORA.CFG; a folder without one is a base name when the catalogue that
// the search finds has it (C:\GAMES beside the pair GAMES), and otherwise a mistake, since both
// readings fail. A restore needs no catalogue.
std::optional<int> EnterCatalogueFolder(std::string_view program, const std::string& image,
                                        bool folder_argument, std::span<char* const>& arguments) {
    std::string folder;
    if (folder_argument && !arguments.empty() && MayNameFolder(arguments[0])) {
        const std::string_view given = arguments[0];
        const std::string named = given.starts_with('\\') || given.starts_with('/')
                                      ? std::string(given)
                                      : InFolder(kRoot, given);
        if (platform::SetImageFolder(named) == 0) {
            const std::string neither = image + ": " + std::string(given) +
                                        " is neither a folder that holds VELLMORA.CFG nor a base "
                                        "name of ";
            if (HoldsCatalogue(named)) {
                folder = named;
                arguments = arguments.subspan(1);
            } else if (const CatalogueSearch search = SearchCatalogue(); !search.Found()) {
                return Refuse(program, neither + "a catalogue: " + search.Failure());
            } else if (!IsBaseName(search.folders[0], given)) {
                return Refuse(program,
                              neither + "the catalogue in " + ShownName(search.folders[0]));
            } else {
                folder = search.folders[0];
            }
        }
    }
    if (folder.empty() && !AsksRestore(arguments)) {
        const CatalogueSearch search = SearchCatalogue();
        if (!search.Found()) return Refuse(program, image + ": " + search.Failure());
        folder = search.folders[0];
    }
    if (folder.empty()) folder = kRoot;
    if (platform::SetImageFolder(folder) != 0)
        return Refuse(program, image + ": cannot enter the folder " + ShownName(folder));
    return std::nullopt;
}

std::string_view BaseNameOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::optional<int> StartOnImage(std::string_view program_name, std::span<char* const>& arguments) {
    FrontArguments given;
    const bool front = BaseNameOf(program_name) == kFrontName;
    if (front) {
        if (const std::optional<int> code = ReadFrontArguments(arguments, given)) return code;
        arguments = arguments.subspan(given.rest);
    } else if (!platform::DriveSettingNamesImage(given.image, given.choice)) {
        return std::nullopt;
    }
    if (given.listing == Listing::Partitions) return ListPartitions(given.image);
    if (given.listing == Listing::None && LeavesDriveAlone(arguments)) return std::nullopt;
    const std::string_view program = front ? kFrontName : kProgramName;
    const platform::LeftJournal left = given.listing == Listing::None
                                           ? platform::LeftJournal::RollBack
                                           : platform::LeftJournal::Refuse;
    if (const std::string failure = platform::OpenImageDrive(given.image, given.choice, left);
        !failure.empty())
        return Refuse(program, failure);
    if (given.listing == Listing::Folders) return ListFolders();
    const std::optional<int> entered = EnterCatalogueFolder(program, given.image, front, arguments);
    if (given.listing == Listing::Names) return entered ? entered : ListBaseNames();
    return entered;
}

}  // namespace vellmora::app
