/*
 * Passes a disk's offsets unchanged to the image file, and takes a file as raw when the VHD reader
 * does not claim it.
 */
#include "platform/image/flat_layout.h"

#include "platform/host_errors.h"
#include "platform/image/vhd_layout.h"

namespace vellmora::platform::image {

std::string FlatLayout::Write(ImageFile& file, std::uint64_t offset,
                              std::span<const std::uint8_t> bytes) {
    // ImageFile::Write only buffers, so its one failure is in reading the old bytes.
    if (!file.Write(offset, bytes)) return host::FailedFor("cannot read " + file.Path());
    return {};
}

std::string ReadLayout(const ImageFile& file, std::unique_ptr<DiskLayout>& layout) {
    std::string reason;
    if (ReadVhdLayout(file, layout, reason)) return reason;
    layout = std::make_unique<FlatLayout>(DiskFormat::Raw, file.Length());
    return {};
}

}  // namespace vellmora::platform::image
