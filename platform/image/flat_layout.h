#pragma once

// Private to the image drive: a disk that lies in its file byte for byte from the start: a raw
// image, a card's block device, and a fixed VHD before its footer.

#include "platform/image/disk_layout.h"

namespace vellmora::platform::image {

class FlatLayout final : public DiskLayout {
  public:
    FlatLayout(DiskFormat format, std::uint64_t size) : format_(format), size_(size) {}

    DiskFormat Format() const override { return format_; }
    std::uint64_t DiskSize() const override { return size_; }
    bool Read(const ImageFile& file, std::uint64_t offset,
              std::span<std::uint8_t> dest) const override {
        return file.Read(offset, dest);
    }
    std::string Write(ImageFile& file, std::uint64_t offset,
                      std::span<const std::uint8_t> bytes) override;

  private:
    DiskFormat format_;
    std::uint64_t size_;
};

}  // namespace vellmora::platform::image
