// Hostile FAT volumes opened as the drive and written: a small FAT12 floppy whose root folder, FATs
// and boot sector, in that order, are XORed with the input (a short input damages the root first).
// Whatever the bytes, opening, checking, listing, reading every root file and replacing
// \AUTOEXEC.BAT never crash; a volume the checks let through takes the new file and gives back
// exactly its bytes.

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dosfile.h"
#include "platform/drive_lock.h"
#include "platform/fat/fat_drive.h"
#include "platform/headless/headless.h"
#include "platform/image/bytes.h"
#include "platform/image_drive.h"

namespace {

using namespace vellmora::platform;

constexpr std::size_t kSector = 512;
constexpr std::size_t kSectors = 128;  // 64 KiB: boot, 2 FATs of one sector, a root sector, data
constexpr std::size_t kFirstData = 4;

void Require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fat: %s\n", what);
    std::abort();
}

// The floppy before the input: \AUTOEXEC.BAT in cluster 2, \GAMES in cluster 3.
std::vector<std::uint8_t> Template() {
    std::vector<std::uint8_t> image(kSectors * kSector);
    const std::span<std::uint8_t> boot(image.data(), kSector);
    boot[0] = 0xEB, boot[1] = 0x3C, boot[2] = 0x90;
    image::PutLe16(boot, 11, kSector);
    boot[13] = 1;
    image::PutLe16(boot, 14, 1);
    boot[16] = 2;
    image::PutLe16(boot, 17, 16);
    image::PutLe16(boot, 19, kSectors);
    boot[21] = 0xF8;
    image::PutLe16(boot, 22, 1);
    boot[38] = 0x29;
    boot[510] = 0x55, boot[511] = 0xAA;
    for (std::size_t fat : {kSector, 2 * kSector}) {
        const std::uint8_t entries[] = {0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};  // 0, 1, 2 and 3 ends
        std::copy(std::begin(entries), std::end(entries), image.begin() + fat);
    }
    std::uint8_t* root = image.data() + 3 * kSector;
    const char autoexec[] = "AUTOEXECBAT\x20";
    std::copy(autoexec, autoexec + 12, root);
    image::PutLe16({root, 32}, 26, 2);
    image::PutLe32({root, 32}, 28, 10);
    const char games[] = "GAMES      \x10";
    std::copy(games, games + 12, root + 32);
    image::PutLe16({root + 32, 32}, 26, 3);
    const char text[] = "ECHO OLD\r\n";
    std::copy(text, text + 10, image.begin() + kFirstData * kSector);
    return image;
}

std::string Folder() {
    static const std::string folder = [] {
        std::string pattern = std::filesystem::temp_directory_path() / "fat-fuzz-XXXXXX";
        Require(mkdtemp(pattern.data()) != nullptr, "no temporary folder");
        return pattern;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes = Template();
    constexpr std::size_t kOrder[] = {3, 1, 2, 0};  // the sectors the input's bytes go to
    for (std::size_t i = 0; i < size && i < kFirstData * kSector; ++i)
        bytes[kOrder[i / kSector] * kSector + i % kSector] ^= data[i];
    const std::string path = Folder() + "/dos.img";
    {
        FILE* out = std::fopen(path.c_str(), "wb");
        Require(out != nullptr, "cannot write the image");
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }

    headless::Machine machine;
    if (OpenImageDrive(path, {}).empty() && SetImageFolder("\\GAMES") == 0 &&
        DriveProblem().empty()) {
        std::vector<FolderEntry> entries;
        ListFolder("\\", entries, 64);
        for (const FolderEntry& entry : entries) {
            DosFile file;
            if (file.Open("\\" + entry.name, Access::ReadOnly) != 0) continue;
            std::array<std::uint8_t, 4096> block;
            for (std::uint32_t done = 1; done != 0 && file.Read(block.data(), 4096, done) == 0;) {
            }
            file.Close();
        }
        const std::string text(size % 3000, 'x');
        bool written = false;
        {
            DriveLock lock;
            if (lock.Take(std::chrono::milliseconds(0), [] {}).empty()) {
                DosFile file;
                std::uint32_t done = 0;
                written =
                    file.CreateThroughTemp("\\AUTOEXEC.BAT") == 0 &&
                    file.Write(text.data(), static_cast<std::uint32_t>(text.size()), done) == 0 &&
                    file.Close() == 0;
            }
        }
        if (written) {
            DosFile file;
            Require(file.Open("\\AUTOEXEC.BAT", Access::ReadOnly) == 0, "the new file is there");
            std::string back(text.size() + 1, '\0');
            std::uint32_t done = 0;
            Require(file.Read(back.data(), static_cast<std::uint32_t>(back.size()), done) == 0,
                    "the new file reads");
            Require(back.substr(0, done) == text, "the new file holds what was written");
        }
    }
    fat::UseDrive(nullptr);
    return 0;
}
