#pragma once

// What the tests of the disk image share: a transaction's writes as data, and a whole run that
// opens an image, makes them and commits, as a run of the program does.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/image/disk_image.h"

namespace vellmora::testing {

inline std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// One write of a transaction, at a byte offset of the disk.
struct Change {
    std::uint64_t offset;
    std::string bytes;
};

// What the changes make of a disk's bytes.
inline std::string Applied(std::string disk, const std::vector<Change>& changes) {
    for (const Change& change : changes)
        disk.replace(change.offset, change.bytes.size(), change.bytes);
    return disk;
}

inline std::unique_ptr<platform::image::DiskImage> Opened(const std::filesystem::path& path) {
    std::unique_ptr<platform::image::DiskImage> image;
    EXPECT_EQ(platform::image::DiskImage::Open(path, image), "");
    return image;
}

// The whole transaction, as a run makes it: true when it committed.
inline bool Transact(const std::filesystem::path& path, const std::vector<Change>& changes) {
    std::unique_ptr<platform::image::DiskImage> image;
    if (!platform::image::DiskImage::Open(path, image).empty()) return false;
    if (!image->Begin(std::chrono::milliseconds(200), [] {}).empty()) return false;
    for (const Change& change : changes)
        if (!image->Write(change.offset, Bytes(change.bytes)).empty()) return false;
    return image->Commit().empty();
}

}  // namespace vellmora::testing
