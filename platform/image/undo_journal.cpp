/*
 * Turns an undo journal into bytes and back. Encoding builds the records first, because the header
 * carries their length and CRC. Decoding goes the other way, trusting nothing before its check:
 * magic, header CRC, length, records' CRC, then each record's bounds. Its result tells a whole
 * journal from a torn one and from a file that is something else.
 */
#include "platform/image/undo_journal.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vellmora::platform::image {
namespace {

// The header, little-endian: magic (8), device (8), inode (8), length before (8), record count
// (4), the records' bytes (8), their CRC (4), then the CRC of the 48 bytes before it (4). Each
// record: offset (8), length (4), the old bytes, the new bytes of that length.
constexpr std::array<std::uint8_t, 8> kMagic = {'V', 'L', 'M', 'U', 'N', 'D', 'O', '2'};
constexpr std::size_t kHeaderSize = 52;
constexpr std::size_t kRecordHead = 12;

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

// The CRC-32 of zip and PNG: a torn write or a stray sector fails it; nobody forges a journal.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::uint8_t byte : bytes)
        c = kCrcTable[(c ^ byte) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Lowest byte first: 0x1234 in 2 bytes goes out as 0x34, 0x12. Get reverses this from the highest
// byte down, and its caller must have checked that the bytes are there.
void Put(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint64_t Get(std::span<const std::uint8_t> in, std::size_t at, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | in[at + static_cast<std::size_t>(i)];
    return value;
}

}  // namespace

std::vector<std::uint8_t> EncodeJournal(const UndoJournal& journal) {
    std::vector<std::uint8_t> records;
    for (const UndoRecord& record : journal.records) {
        Put(records, record.offset, 8);
        Put(records, record.old.size(), 4);
        records.insert(records.end(), record.old.begin(), record.old.end());
        records.insert(records.end(), record.now.begin(), record.now.end());
    }
    std::vector<std::uint8_t> out(kMagic.begin(), kMagic.end());
    Put(out, journal.image.device, 8);
    Put(out, journal.image.inode, 8);
    Put(out, journal.image.length, 8);
    Put(out, journal.records.size(), 4);
    Put(out, records.size(), 8);
    Put(out, Crc32(records), 4);
    // At this point out holds exactly the 48 bytes that this CRC covers, so it must come after
    // every other header field and before the records.
    Put(out, Crc32(out), 4);
    out.insert(out.end(), records.begin(), records.end());
    return out;
}

JournalFile DecodeJournal(std::span<const std::uint8_t> bytes, UndoJournal& journal) {
    // Compares as many bytes as there are, so a file cut off within the magic, or an empty one,
    // passes here and is found torn by the size test below.
    const std::size_t magic = std::min(bytes.size(), kMagic.size());
    if (!std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(magic),
                    kMagic.begin())) {
        // A file whose data never reached the disk reads as zeros.
        const bool blank = std::all_of(bytes.begin(), bytes.end(), [](auto b) { return b == 0; });
        return blank ? JournalFile::Torn : JournalFile::Foreign;
    }
    if (bytes.size() < kHeaderSize ||
        Get(bytes, kHeaderSize - 4, 4) != Crc32(bytes.first(kHeaderSize - 4)))
        return JournalFile::Torn;
    const std::uint64_t count = Get(bytes, 32, 4);
    const std::uint64_t length = Get(bytes, 36, 8);
    if (length != bytes.size() - kHeaderSize) return JournalFile::Torn;
    const std::span<const std::uint8_t> records = bytes.subspan(kHeaderSize);
    if (Get(bytes, 44, 4) != Crc32(records)) return JournalFile::Torn;

    UndoJournal read{.image = {.device = Get(bytes, 8, 8),
                               .inode = Get(bytes, 16, 8),
                               .length = Get(bytes, 24, 8)},
                     .records = {}};
    std::size_t at = 0;
    for (std::uint64_t n = 0; n < count; ++n) {
        // at never passes records.size(), so the subtraction cannot wrap.
        if (records.size() - at < kRecordHead) return JournalFile::Torn;
        const std::uint64_t offset = Get(records, at, 8);
        const std::size_t size = Get(records, at + 8, 4);
        at += kRecordHead;
        // Old and new bytes both have to fit. Halving the rest avoids doubling size: with 1023
        // bytes left, 511 < 512 rejects a record of 512.
        if ((records.size() - at) / 2 < size) return JournalFile::Torn;
        const auto old = records.subspan(at, size);
        const auto now = records.subspan(at + size, size);
        read.records.push_back(
            {.offset = offset, .old = {old.begin(), old.end()}, .now = {now.begin(), now.end()}});
        at += 2 * size;
    }
    // The count must use up the records exactly; bytes left over mean torn.
    if (at != records.size()) return JournalFile::Torn;
    // Assigned once everything has passed, so any other result leaves the caller's journal as it
    // was.
    journal = std::move(read);
    return JournalFile::Whole;
}

}  // namespace vellmora::platform::image
