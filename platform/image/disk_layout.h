#pragma once

// Private to the image drive: how a disk's bytes lie in its image file. A raw image or a card's
// block device is the disk itself; a VHD wraps it in a footer and, when it is dynamic, maps it in
// blocks allocated as they are first written. Every change a layout makes goes into the image
// file's transaction, so that the undo journal covers a VHD's own tables and growth as well.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/image/disk_image.h"
#include "platform/image/image_file.h"

namespace vellmora::platform::image {

class DiskLayout {
  public:
    virtual ~DiskLayout() = default;

    virtual DiskFormat Format() const = 0;
    virtual std::uint64_t DiskSize() const = 0;
    // Within the disk's size. Read gives false with errno; Write gives the reason it could not.
    virtual bool Read(const ImageFile& file, std::uint64_t offset,
                      std::span<std::uint8_t> dest) const = 0;
    virtual std::string Write(ImageFile& file, std::uint64_t offset,
                              std::span<const std::uint8_t> bytes) = 0;
};

// The layout of an image file, found by what it holds; the reason it is none we can use, or empty.
std::string ReadLayout(const ImageFile& file, std::unique_ptr<DiskLayout>& layout);

}  // namespace vellmora::platform::image
