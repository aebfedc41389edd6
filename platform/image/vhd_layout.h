#pragma once

// Private to the image drive: the VHDs of Virtual PC, 86Box and DOSBox-X. A fixed VHD is the disk
// followed by a 512-byte footer (511 bytes from Virtual PC before 2004); a dynamic one maps the
// disk in blocks through a table, a block taking its place at the end of the file, where the footer
// was, when it is first written. The footer and the dynamic header are never changed, so their
// checksums stay right; a dynamic disk's end footer moves with each new block, and its copy at 0
// stays.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/image/disk_layout.h"

namespace vellmora::platform::image {

// The layout of a file that ends in a VHD footer (or, for a dynamic disk, begins with its copy),
// into layout; false when the file holds none, and then reason stays empty. A VHD that cannot be
// used gives true with the reason.
bool ReadVhdLayout(const ImageFile& file, std::unique_ptr<DiskLayout>& layout, std::string& reason);

// The checksum of a footer or dynamic header: the ones' complement of the sum of its bytes, the
// checksum's own four bytes taken as zero.
std::uint32_t VhdChecksum(std::span<const std::uint8_t> bytes, std::size_t checksum_at);

}  // namespace vellmora::platform::image
