/*
 * Recognises a VHD by its footer and builds the layout that maps disk offsets to places in the
 * image file. ReadVhdLayout finds a footer, turns away disks that cannot be used, and gives a
 * fixed disk to FlatLayout and a dynamic one to ReadDynamic, which checks the header and block
 * table before it makes a DynamicVhd. That object keeps the table and the end footer's place in
 * memory, and its reads and writes go through them. Writing to an unallocated block first appends
 * the block to the file, which moves the footer, so the table and end_ must stay in step with the
 * file.
 */
#include "platform/image/vhd_layout.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/host_errors.h"
#include "platform/image/flat_layout.h"

namespace vellmora::platform::image {
namespace {

constexpr std::size_t kFooterSize = 512;
constexpr std::size_t kOldFooterSize = 511;  // Virtual PC before 2004
constexpr std::size_t kDynamicHeaderSize = 1024;
constexpr std::uint64_t kSector = 512;
// The table entry of a block with no place in the file yet. Allocate refuses a place whose sector
// number would reach this value, so a real entry cannot be mistaken for it.
constexpr std::uint32_t kUnallocated = 0xFFFFFFFFu;
// 256 MiB. The limit keeps a block size within 32 bits and a block's bitmap within 64 KiB (524288
// sectors, one bit each).
constexpr std::uint32_t kLargestBlock = 256u << 20;

constexpr std::array<std::uint8_t, 8> kFooterCookie = {'c', 'o', 'n', 'e', 'c', 't', 'i', 'x'};
constexpr std::array<std::uint8_t, 8> kHeaderCookie = {'c', 'x', 's', 'p', 'a', 'r', 's', 'e'};

enum DiskType : std::uint32_t { kFixed = 2, kDynamic = 3, kDifferencing = 4 };

// Each step moves the value up a byte and adds the next one: the bytes 00 20 00 00 give 200000h, a
// block size of 2 MiB. The caller must make sure that at + size lies inside bytes, as nothing is
// checked here.
std::uint64_t BigEndian(std::span<const std::uint8_t> bytes, std::size_t at, int size) {
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

bool HasCookie(std::span<const std::uint8_t> bytes, const std::array<std::uint8_t, 8>& cookie) {
    return bytes.size() >= cookie.size() && std::equal(cookie.begin(), cookie.end(), bytes.begin());
}

// The stored checksum's offset, at, is also what VhdChecksum leaves out of the sum: 64 in a
// footer, 36 in a dynamic header.
bool ChecksumRight(std::span<const std::uint8_t> bytes, std::size_t at) {
    return BigEndian(bytes, at, 4) == VhdChecksum(bytes, at);
}

std::string ReadFailure(const ImageFile& file) {
    return host::FailedFor("cannot read " + file.Path());
}

// The footer's fields that size and describe the disk.
struct Footer {
    // Kept whole because a dynamic disk writes these same bytes again behind each block it adds.
    // After a 511-byte footer the last byte stays zero.
    std::array<std::uint8_t, kFooterSize> bytes{};
    // 0 means that only the copy at the file's start was found, so there is no end footer to
    // subtract from the file's length.
    std::size_t length = 0;  // in the file: 512, or 511
    std::uint64_t data_offset = 0;
    std::uint64_t current_size = 0;
    std::uint64_t geometry_size = 0;
    bool geometry_largest = false;
    std::uint32_t type = 0;
    bool saved_state = false;

    // Most creators take the geometry's size as the disk's; a disk past the largest geometry has
    // only the footer's.
    std::uint64_t DiskSize() const {
        // The smaller size wins below the largest geometry. At 65535 cylinders, 16 heads and 255
        // sectors the geometry stops at 136,899,993,600 bytes and can say nothing of a larger
        // disk, so current_size counts alone.
        return geometry_largest ? current_size : std::min(current_size, geometry_size);
    }
};

// The footer at the end of the file (whole or of 511 bytes), or else the copy at 0 that a dynamic
// disk begins with; false when there is none with a right checksum.
bool FindFooter(const ImageFile& file, Footer& footer, bool& has_cookie) {
    // In a file shorter than a footer the min below makes the place 0 instead of wrapping below
    // zero, and the length test in the loop then skips it.
    const std::uint64_t length = file.Length();
    has_cookie = false;
    const std::pair<std::uint64_t, std::size_t> places[] = {
        {length - std::min<std::uint64_t>(length, kFooterSize), kFooterSize},
        {length - std::min<std::uint64_t>(length, kOldFooterSize), kOldFooterSize},
        {0, kFooterSize},
    };
    // The first place with a right checksum wins, so the copy at 0 serves only when neither end
    // footer does. has_cookie stays set after a wrong checksum, which lets the caller tell a
    // damaged VHD from a file that is none.
    for (const auto& [at, size] : places) {
        if (length < size) continue;
        std::array<std::uint8_t, kFooterSize> bytes{};
        if (!file.Read(at, std::span(bytes).first(size))) return false;
        if (!HasCookie(bytes, kFooterCookie)) continue;
        has_cookie = true;
        // The sum runs over all 512 bytes even for a 511-byte footer: the array starts zeroed, so
        // the byte that was not read adds nothing.
        if (!ChecksumRight(bytes, 64)) continue;
        footer.bytes = bytes;
        // Place 0 is the copy only in a file longer than a footer. In a file of exactly 512 bytes
        // the end footer itself lies at 0 and keeps its length.
        footer.length = at == 0 && length > kFooterSize ? 0 : size;
        footer.data_offset = BigEndian(bytes, 16, 8);
        footer.current_size = BigEndian(bytes, 48, 8);
        const std::uint64_t cylinders = BigEndian(bytes, 56, 2);
        const std::uint64_t heads = bytes[58];
        const std::uint64_t sectors = bytes[59];
        footer.geometry_size = cylinders * heads * sectors * kSector;
        footer.geometry_largest = cylinders == 65535 && heads == 16 && sectors == 255;
        footer.type = static_cast<std::uint32_t>(BigEndian(bytes, 60, 4));
        footer.saved_state = bytes[84] != 0;
        return true;
    }
    return false;
}

class DynamicVhd final : public DiskLayout {
  public:
    // The disk size is cut to what the table can map, so an offset below DiskSize() always has a
    // table entry. size_ is computed from the table parameter before table_ takes it over, because
    // members are initialised in the order they are declared: keep size_ ahead of table_.
    DynamicVhd(const Footer& footer, std::uint64_t table_offset, std::uint32_t block_size,
               std::uint64_t bitmap_size, std::vector<std::uint32_t> table, std::uint64_t end)
        : footer_(footer.bytes),
          size_(std::min(footer.DiskSize(), std::uint64_t{block_size} * table.size())),
          table_offset_(table_offset),
          block_size_(block_size),
          bitmap_size_(bitmap_size),
          table_(std::move(table)),
          end_(end) {}

    DiskFormat Format() const override { return DiskFormat::DynamicVhd; }
    std::uint64_t DiskSize() const override { return size_; }

    // Goes block by block, since neighbouring blocks of the disk may lie anywhere in the file. The
    // sector bitmap is not consulted: an allocated block's data is returned as the file holds it.
    // The range must lie within DiskSize(), as the table index is not checked.
    bool Read(const ImageFile& file, std::uint64_t offset,
              std::span<std::uint8_t> dest) const override {
        while (!dest.empty()) {
            const std::size_t n = InBlock(offset, dest.size());
            const std::uint32_t entry = table_[offset / block_size_];
            if (entry == kUnallocated) {
                std::fill_n(dest.begin(), n, std::uint8_t{0});
            } else if (!file.Read(DataAt(entry, offset), dest.first(n))) {
                return false;
            }
            dest = dest.subspan(n);
            offset += n;
        }
        return true;
    }

    // Works in the same pieces as Read, but gives an unallocated block its place first, so
    // table_[block] is a real entry by the time it is used below. An empty result means success;
    // after a failure the earlier pieces remain written.
    std::string Write(ImageFile& file, std::uint64_t offset,
                      std::span<const std::uint8_t> bytes) override {
        while (!bytes.empty()) {
            const std::size_t n = InBlock(offset, bytes.size());
            const std::uint64_t block = offset / block_size_;
            if (table_[block] == kUnallocated) {
                if (std::string failed = Allocate(file, block); !failed.empty()) return failed;
            }
            // Blocks made by Allocate have all their bits set already; the marking matters for
            // blocks that came with the file, whose bitmaps may have clear bits.
            if (!MarkWritten(file, table_[block], offset % block_size_, n) ||
                !file.Write(DataAt(table_[block], offset), bytes.first(n)))
                return ReadFailure(file);
            bytes = bytes.subspan(n);
            offset += n;
        }
        return {};
    }

  private:
    // The bytes from offset to the end of its block, or size if that is less. With 2 MiB blocks,
    // 512 bytes at offset 2097000 give 152 here, and the caller's next turn takes the other 360
    // from the following block.
    std::size_t InBlock(std::uint64_t offset, std::size_t size) const {
        return static_cast<std::size_t>(
            std::min<std::uint64_t>(size, block_size_ - offset % block_size_));
    }
    // An entry points at the block's bitmap, with the data right behind it. With 2 MiB blocks and
    // a 512-byte bitmap, entry 5 and disk offset 2098152 give 5 * 512 + 512 + 1000 = 4072.
    std::uint64_t DataAt(std::uint32_t entry, std::uint64_t offset) const {
        return std::uint64_t{entry} * kSector + bitmap_size_ + offset % block_size_;
    }

    // The new block goes where the end footer was: its bitmap with every sector marked written
    // and its data all zeros (as qemu makes them), the footer after it again, then its entry.
    std::string Allocate(ImageFile& file, std::uint64_t block) {
        // end_ is a multiple of 512 from the start and grows by whole sectors, so dividing it by
        // the sector size loses nothing.
        const std::uint64_t at = end_;
        // A table entry counts sectors in 32 bits.
        if (at / kSector >= kUnallocated) return file.Path() + " is a dynamic VHD that is full";
        // The bitmap takes at least one sector. Where the footer was the file's last 512 bytes,
        // the bitmap covers it fully, data is not below old_end, and zeros is empty.
        const std::uint64_t data = at + bitmap_size_;
        const std::uint64_t old_end = file.Length();
        const std::vector<std::uint8_t> bitmap(bitmap_size_, 0xFF);
        // Whatever the file held where the data goes (only past the tables of an odd file) is
        // zeroed, as a new block's data reads.
        const std::vector<std::uint8_t> zeros(
            data < old_end ? static_cast<std::size_t>(std::min(old_end - data, block_size_)) : 0);
        end_ = data + block_size_;
        file.Grow(end_);
        const std::uint32_t entry = static_cast<std::uint32_t>(at / kSector);
        const std::array<std::uint8_t, 4> bytes = {
            static_cast<std::uint8_t>(entry >> 24), static_cast<std::uint8_t>(entry >> 16),
            static_cast<std::uint8_t>(entry >> 8), static_cast<std::uint8_t>(entry)};
        // The order matters: each write runs only if the one before it succeeded, and the table
        // entry comes last. If the bitmap, data or footer fails, the table in the file still calls
        // the block unallocated.
        if (!file.Write(at, bitmap) || !file.Write(data, zeros) || !file.Write(end_, footer_) ||
            !file.Write(table_offset_ + block * 4, bytes))
            return ReadFailure(file);
        // Only now do Read and Write see the block, once the file's own table names it.
        table_[block] = entry;
        return {};
    }

    // The sectors' bits in the block's bitmap, most significant first.
    bool MarkWritten(ImageFile& file, std::uint32_t entry, std::uint64_t within, std::size_t n) {
        const std::uint64_t first = within / kSector;
        const std::uint64_t last = (within + n - 1) / kSector;
        std::vector<std::uint8_t> bits(static_cast<std::size_t>(last / 8 - first / 8 + 1));
        const std::uint64_t at = std::uint64_t{entry} * kSector + first / 8;
        if (!file.Read(at, bits)) return false;
        for (std::uint64_t sector = first; sector <= last; ++sector)
            bits[sector / 8 - first / 8] |= static_cast<std::uint8_t>(0x80 >> (sector % 8));
        return file.Write(at, bits);
    }

    std::array<std::uint8_t, kFooterSize> footer_;
    std::uint64_t size_;
    std::uint64_t table_offset_;
    std::uint64_t block_size_;
    // In bytes, rounded up to whole sectors: 2 MiB blocks have 4096 sectors and need 512 bytes,
    // and 4 MiB blocks need 1024.
    std::uint64_t bitmap_size_;
    std::vector<std::uint32_t> table_;
    std::uint64_t end_;  // where the end footer lies
};

// The dynamic header's fields that place the block table and size the blocks.
struct DynamicHeader {
    std::uint64_t table_offset = 0;
    std::uint64_t entries = 0;
    std::uint64_t block_size = 0;
};

std::string ReadDynamicHeader(const ImageFile& file, const Footer& footer, const std::string& bad,
                              DynamicHeader& fields) {
    const std::uint64_t length = file.Length();
    std::array<std::uint8_t, kDynamicHeaderSize> header{};
    // Comparing by subtraction, after the first test has ruled out a negative result, avoids the
    // overflow that adding to a huge data_offset could cause.
    if (footer.data_offset > length || length - footer.data_offset < header.size())
        return bad + "header lies outside the file";
    if (!file.Read(footer.data_offset, header)) return ReadFailure(file);
    if (!HasCookie(header, kHeaderCookie) || !ChecksumRight(header, 36))
        return bad + "header is damaged (its cookie or checksum is wrong)";
    fields = {.table_offset = BigEndian(header, 16, 8),
              .entries = BigEndian(header, 28, 4),
              .block_size = BigEndian(header, 32, 4)};
    const std::uint64_t block_size = fields.block_size;
    // A power of two has a single bit set, so ANDing it with itself less one gives 0. With the
    // lower limit of one sector, this also makes each block a whole number of sectors.
    if (block_size < kSector || block_size > kLargestBlock || (block_size & (block_size - 1)) != 0)
        return bad + "block size " + std::to_string(block_size) + " is none a VHD can have";
    return {};
}

std::string ReadDynamic(const ImageFile& file, const Footer& footer,
                        std::unique_ptr<DiskLayout>& layout) {
    const std::string bad = file.Path() + " is a dynamic VHD whose ";
    DynamicHeader header;
    if (std::string fault = ReadDynamicHeader(file, footer, bad, header); !fault.empty())
        return fault;
    const auto [table_offset, entries, block_size] = header;
    const std::uint64_t length = file.Length();
    // Dividing the room left instead of multiplying entries bounds the table by the file's length,
    // and so bounds the two vectors allocated from it below.
    if (table_offset > length || (length - table_offset) / 4 < entries)
        return bad + "block table lies outside the file";
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(entries * 4));
    if (!file.Read(table_offset, raw)) return ReadFailure(file);
    // A block's bitmap: a bit for each sector, in whole sectors.
    const std::uint64_t bitmap = ((block_size / kSector + 7) / 8 + kSector - 1) / kSector * kSector;
    // Cannot wrap below zero: the 1024-byte header was found to fit inside the file.
    const std::uint64_t footer_at = length - kFooterSize;
    // What the blocks may not share with each other: the footer's copy, the header and the table,
    // since a write into one would change another.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> taken = {
        {0, kFooterSize},
        {footer.data_offset, footer.data_offset + kDynamicHeaderSize},
        {table_offset, table_offset + entries * 4},
    };
    std::vector<std::uint32_t> table(static_cast<std::size_t>(entries));
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<std::uint32_t>(BigEndian(raw, i * 4, 4));
        if (table[i] == kUnallocated) continue;
        const std::uint64_t start = std::uint64_t{table[i]} * kSector;
        // Bitmap and data together must end at or before the end footer; a block that ends exactly
        // there is accepted.
        if (start > footer_at || footer_at - start < bitmap + block_size)
            return bad + "block table points outside the file";
        taken.emplace_back(start, start + bitmap + block_size);
    }
    // Once sorted by start, comparing neighbours is enough to find any overlap, and ranges that
    // merely touch pass. It also means that the last range has the furthest end, which the place
    // for new blocks relies on.
    std::sort(taken.begin(), taken.end());
    for (std::size_t i = 1; i < taken.size(); ++i)
        if (taken[i].first < taken[i - 1].second)
            return bad + "blocks overlap each other or its tables";
    // A new block goes after all of them, where the end footer lies in a file made as VHDs are.
    const std::uint64_t last = std::max(footer_at, taken.back().second);
    // Rounded up because table entries can only name whole sectors: 5000 becomes 5120.
    const std::uint64_t end = (last + kSector - 1) / kSector * kSector;
    layout =
        std::make_unique<DynamicVhd>(footer, table_offset, static_cast<std::uint32_t>(block_size),
                                     bitmap, std::move(table), end);
    return {};
}

}  // namespace

// The sum cannot overflow for these structures, as even 1024 bytes of FFh add up to 261120. If the
// counted bytes sum to 1000h, the result is FFFFEFFFh.
std::uint32_t VhdChecksum(std::span<const std::uint8_t> bytes, std::size_t checksum_at) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (i < checksum_at || i >= checksum_at + 4) sum += bytes[i];
    return ~sum;
}

bool ReadVhdLayout(const ImageFile& file, std::unique_ptr<DiskLayout>& layout,
                   std::string& reason) {
    Footer footer;
    bool has_cookie = false;
    if (!FindFooter(file, footer, has_cookie)) {
        if (has_cookie)
            reason = file.Path() + " is a VHD whose footer is damaged (its checksum is wrong)";
        // A cookie without a right checksum still claims the file as a VHD, so the caller gets the
        // reason and not a plain "no VHD here".
        return has_cookie;
    }
    // Tested before the disk type, so it holds for every kind of VHD.
    if (footer.saved_state) {
        reason = file.Path() +
                 " is a VHD with a virtual machine suspended on it (its saved state is set): "
                 "resume that machine and shut it down first";
        return true;
    }
    switch (footer.type) {
        case kFixed: {
            // All that precedes the footer is the disk's data. The copy at 0 (length 0) cannot
            // serve a fixed disk, whose own first sector belongs there, so it is refused along
            // with a file holding less than its footer says.
            const std::uint64_t data = file.Length() - footer.length;
            if (footer.length == 0 || footer.DiskSize() > data) {
                reason = file.Path() + " is a fixed VHD cut short: its footer says " +
                         std::to_string(footer.DiskSize()) + " bytes, and it holds " +
                         std::to_string(data);
                return true;
            }
            layout = std::make_unique<FlatLayout>(DiskFormat::FixedVhd, footer.DiskSize());
            return true;
        }
        case kDynamic:
            // ReadDynamic sets layout only as its last step, so an empty reason and a filled
            // layout go together.
            reason = ReadDynamic(file, footer, layout);
            return true;
        case kDifferencing:
            reason = file.Path() +
                     " is a differencing VHD, whose disk is only whole with its parent: merge "
                     "them into one first (qemu-img convert -O raw " +
                     file.Path() + " dos.img)";
            return true;
        default:
            reason = file.Path() + " is a VHD of a kind with no use here (disk type " +
                     std::to_string(footer.type) + ")";
            return true;
    }
}

}  // namespace vellmora::platform::image
