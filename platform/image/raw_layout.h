#pragma once

// Private to the image drive: a raw image, or a card's block device: the disk byte for byte.

#include "platform/image/disk_layout.h"

namespace vellmora::platform::image {

class RawLayout final : public DiskLayout {
  public:
    explicit RawLayout(std::uint64_t size) : size_(size) {}

    DiskFormat Format() const override { return DiskFormat::Raw; }
    std::uint64_t DiskSize() const override { return size_; }
    bool Read(const ImageFile& file, std::uint64_t offset,
              std::span<std::uint8_t> dest) const override {
        return file.Read(offset, dest);
    }
    std::string Write(ImageFile& file, std::uint64_t offset,
                      std::span<const std::uint8_t> bytes) override;

  private:
    std::uint64_t size_;
};

}  // namespace vellmora::platform::image
