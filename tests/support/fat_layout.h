#pragma once

// The tests' own reading of a FAT volume, from its boot sector's fields, for what mtools does not
// show: where the FATs, the fixed root folder and each cluster lie, which clusters are free; and
// the bytes of a damaged volume put in place. It never calls the program's code.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "tests/support/fat_image.h"
#include "tests/support/temp_drive.h"

namespace vellmora::testing {

// The test's own reading of a volume's layout, from the boot sector's fields: where the FATs, the
// fixed root folder and each cluster lie, and which clusters are free.
struct TestLayout {
    std::uint64_t base = 0;  // the volume's offset in the image
    unsigned bytes_per_sector = 0, sectors_per_cluster = 0, reserved = 0, fats = 0;
    unsigned root_entries = 0, fat_sectors = 0, fsinfo = 0, bits = 16;
    std::uint64_t clusters = 0;

    static unsigned U16(const std::string& b, std::uint64_t at) {
        return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
    }
    static std::uint32_t U32(const std::string& b, std::uint64_t at) {
        return U16(b, at) | static_cast<std::uint32_t>(U16(b, at + 2)) << 16;
    }

    TestLayout(const std::string& image, std::uint64_t at) : base(at) {
        bytes_per_sector = U16(image, at + 11);
        sectors_per_cluster = static_cast<unsigned char>(image[at + 13]);
        reserved = U16(image, at + 14);
        fats = static_cast<unsigned char>(image[at + 16]);
        root_entries = U16(image, at + 17);
        const std::uint32_t total = U16(image, at + 19) ? U16(image, at + 19) : U32(image, at + 32);
        fat_sectors = U16(image, at + 22) ? U16(image, at + 22) : U32(image, at + 36);
        if (U16(image, at + 22) == 0) fsinfo = U16(image, at + 48);
        clusters = (total - DataSector()) / sectors_per_cluster;
        bits = clusters < 4085 ? 12 : clusters < 65525 ? 16 : 32;
    }
    std::uint64_t DataSector() const {
        return reserved + fats * fat_sectors +
               (root_entries * 32 + bytes_per_sector - 1) / bytes_per_sector;
    }
    std::uint64_t Byte(std::uint64_t sector) const { return base + sector * bytes_per_sector; }
    std::uint64_t FatByte(int copy) const {
        return Byte(reserved + std::uint64_t(copy) * fat_sectors);
    }
    std::uint32_t Entry(const std::string& image, std::uint32_t n) const {
        const std::uint64_t fat = FatByte(0);
        if (bits == 12) {
            const unsigned word = U16(image, fat + n + n / 2);
            return n % 2 ? word >> 4 : word & 0xFFF;
        }
        return bits == 16 ? U16(image, fat + n * 2) : U32(image, fat + n * 4) & 0x0FFFFFFF;
    }
    std::uint64_t ClusterByte(std::uint32_t n) const {
        return Byte(DataSector() + std::uint64_t(n - 2) * sectors_per_cluster);
    }
};

// Bytes put into the image at an offset, as a damaged volume would have them.
inline void Patch(const FatImage& image, std::uint64_t at, const std::string& bytes) {
    std::string all = image.Bytes();
    all.replace(at, bytes.size(), bytes);
    WriteFile(image.path(), all);
}

inline std::string Le16(unsigned value) {
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF)};
}

// Where a root entry of a FAT12/16 volume lies, by its 11-byte name.
inline std::uint64_t RootEntry(const std::string& image, const TestLayout& layout,
                               const char* name) {
    const std::uint64_t root = layout.Byte(layout.reserved + layout.fats * layout.fat_sectors);
    for (std::uint64_t at = root; at < layout.Byte(layout.DataSector()); at += 32) {
        if (image.compare(at, 11, name) == 0) return at;
    }
    throw std::runtime_error(std::string("no root entry ") + name);
}

}  // namespace vellmora::testing
