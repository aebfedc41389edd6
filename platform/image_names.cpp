/*
 * Parses the text forms that name an image and its volume into a VolumeChoice, and opens images
 * for reading to answer questions about them. The parsers share one strict number reader, and
 * those that can refuse leave their outputs alone when they do. The functions that open an image
 * return the reason for a failure, or an empty string once the output is filled.
 */
#include "platform/image_names.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdlib>
#include <memory>

#include "platform/image/dosbox_mount.h"
#include "platform/image/open_volume.h"

namespace vellmora::platform {
namespace {

constexpr std::string_view kOffsetMark = "@@";

// Takes decimal digits and nothing else: "12" passes, while "", "+12", "12x" and a number beyond
// 64 bits fail. "12x" has already stored 12 when it fails, so number counts only after true.
bool ReadNumber(std::string_view digits, std::uint64_t& number) {
    if (digits.empty()) return false;
    const auto [end, error] = std::from_chars(digits.begin(), digits.end(), number);
    return error == std::errc() && end == digits.end();
}

}  // namespace

VolumeChoice SplitImageName(std::string_view name, std::string& image) {
    VolumeChoice choice;
    // The last mark decides, so "a@@b@@512" is image "a@@b" at offset 512, and "a@@b" stays whole.
    const std::size_t mark = name.rfind(kOffsetMark);
    std::uint64_t offset = 0;
    if (mark != std::string_view::npos &&
        ReadNumber(name.substr(mark + kOffsetMark.size()), offset)) {
        choice.offset = offset;
        choice.has_offset = true;
        name = name.substr(0, mark);
    }
    image = name;
    return choice;
}

bool DriveSettingNamesImage(std::string& image, VolumeChoice& choice) {
    const char* setting = std::getenv("VELLMORA_DRIVE");
    if (setting == nullptr || *setting == '\0') return false;
    std::string path;
    const VolumeChoice named = SplitImageName(setting, path);
    struct stat status;
    // The check is made on the name without its offset; with "disk.img@@512" it is disk.img that
    // must exist.
    if (stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) return false;
    image = path;
    choice = named;
    return true;
}

bool ReadVolumeName(std::string_view text, VolumeChoice& choice) {
    std::uint64_t number = 0;
    if (text.starts_with(kOffsetMark)) {
        if (!ReadNumber(text.substr(kOffsetMark.size()), number)) return false;
        choice = {.offset = number, .has_offset = true};
        return true;
    }
    // 0 is refused because VolumeChoice takes it as no partition asked; "@@0" above is still a
    // real choice, through has_offset.
    if (!ReadNumber(text, number) || number == 0 || number > 255) return false;
    choice = {.partition = static_cast<int>(number)};
    return true;
}

std::string DosboxMountLine(const std::string& path, const VolumeChoice& choice,
                            std::string& line) {
    image::OpenedVolume opened;
    if (std::string failure = image::OpenVolume(path, choice, opened, LeftJournal::Refuse);
        !failure.empty())
        return failure;
    image::DiskImage& disk = *opened.disk;
    // The reader borrows the disk, so opened has to outlive each use of it.
    const image::ReadDisk read = [&disk](std::uint64_t offset, std::span<std::uint8_t> dest) {
        return disk.Read(offset, dest);
    };
    image::DosboxMount mount;
    if (std::string failure = image::MountForDosbox(read, disk.DiskSize(), disk.Format(),
                                                    opened.place, opened.layout, mount);
        !failure.empty())
        return path + ": " + failure;
    line = std::string(1, mount.drive) + " " + mount.options;
    return {};
}

std::string FatPartitionNumbers(const std::string& path, std::vector<int>& numbers) {
    std::unique_ptr<image::DiskImage> disk;
    if (std::string failure = image::DiskImage::Open(path, disk, LeftJournal::Refuse);
        !failure.empty())
        return failure;
    // An image without FAT partitions is a success with an empty list, not a failure.
    numbers = image::FatPartitions(
        [&disk](std::uint64_t offset, std::span<std::uint8_t> dest) {
            return disk->Read(offset, dest);
        },
        disk->DiskSize());
    return {};
}

}  // namespace vellmora::platform
