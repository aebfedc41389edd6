#pragma once

// A FAT disk image for one test, made and judged by the tools others use on such images
// (sfdisk, mkfs.fat, mtools, fsck.fat), never by the program's own FAT code: what a test sees of
// the image is what those readers make of it.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace vellmora::testing {

struct FatImageRecipe {
    int fat_bits = 16;              // 12, 16 or 32
    std::uint32_t size_kib = 4096;  // of the image
    std::uint32_t at_sector = 0;    // the volume's first sector; 0 for an unpartitioned image
    std::string mkfs_options;       // more for mkfs.fat ("-s 1", "-a")
};

class FatImage {
  public:
    explicit FatImage(const FatImageRecipe& recipe);
    ~FatImage();
    FatImage(const FatImage&) = delete;
    FatImage& operator=(const FatImage&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::uint64_t VolumeOffset() const { return std::uint64_t{recipe_.at_sector} * 512; }

    // Puts a file on the volume with mcopy, its modification time set first ("/GAMES/A.BAT").
    void Put(std::string_view dos_path, std::string_view bytes, std::time_t when) const;
    void MakeFolder(std::string_view dos_path) const;
    // mattrib's attribute letters (+r, +h).
    void Attrib(std::string_view dos_path, std::string_view change) const;

    // The bytes of a file as mtype shows them; "" with found false when mtools finds none.
    std::string Type(std::string_view dos_path, bool* found = nullptr) const;
    // The modification time mtools gives a file (copied out with mcopy -m).
    std::time_t Modified(std::string_view dos_path) const;
    // The names of a folder as mdir -b lists them, blank-separated and sorted.
    std::string Names(std::string_view dos_path) const;
    // fsck.fat -n on the volume: its exit status, its words in output.
    int Fsck(std::string* output = nullptr) const;
    // The image's bytes, whole.
    std::string Bytes() const;

  private:
    std::string Volume() const;  // mtools' name for it: IMAGE@@OFFSET

    FatImageRecipe recipe_;
    std::filesystem::path folder_;
    std::filesystem::path path_;
};

// Runs a shell command; its exit status, and its standard output in output.
int Shell(const std::string& command, std::string* output = nullptr);

}  // namespace vellmora::testing
