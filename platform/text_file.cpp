#include "platform/text_file.h"

#include <algorithm>
#include <cstring>

#include "platform/text_codes.h"

namespace vellmora::platform {
namespace {

// How many of the count bytes come before the first byte of the given value.
std::size_t Before(const std::uint8_t* bytes, std::uint8_t value, std::size_t count) {
    const auto* const found = static_cast<const std::uint8_t*>(std::memchr(bytes, value, count));
    return found ? static_cast<std::size_t>(found - bytes) : count;
}

// Up to the first 1Ah in bytes.
std::span<const std::uint8_t> TextBefore(std::span<const std::uint8_t> bytes) {
    return bytes.first(Before(bytes.data(), kEndOfText, bytes.size()));
}

}  // namespace

// Only the pointer is kept, so the memory must last until the channel is closed, as Close still
// writes from it.
void TextFile::SetBuffer(std::uint8_t* buffer, std::uint16_t size) {
    buffer_ = buffer;
    size_ = size;
}

DosError TextFile::Reset(std::string_view name) {
    if (mode_ != Mode::Closed) Close();
    return Start(file_.Open(name, Access::ReadOnly), Mode::Reading);
}

DosError TextFile::Rewrite(std::string_view name) {
    if (mode_ != Mode::Closed) Close();
    return Start(file_.Create(name), Mode::Writing);
}

DosError TextFile::RewriteThroughTemp(std::string_view name) {
    if (mode_ != Mode::Closed) Close();
    return Start(file_.CreateThroughTemp(name), Mode::Writing);
}

DosError TextFile::Start(DosError opened, Mode mode) {
    if (!buffer_ || size_ == 0) SetBuffer(own_buffer_.data(), own_buffer_.size());
    pos_ = end_ = 0;
    at_end_ = false;
    long_text_ = false;
    error_ = opened;
    // A failed open leaves the channel Closed with error_ set, so later reads find the end and
    // writes are dropped.
    mode_ = opened == 0 ? mode : Mode::Closed;
    return opened;
}

// Keeps the failure of using a channel that is not open the way the call needs it.
bool TextFile::Ready(Mode wanted) {
    if (error_ == 0 && mode_ != wanted) {
        error_ = mode_ == Mode::Closed     ? kFileNotOpen
                 : wanted == Mode::Reading ? kFileNotOpenForInput
                                           : kFileNotOpenForOutput;
    }
    return error_ == 0;
}

bool TextFile::Fill() {
    if (at_end_) return false;
    std::uint32_t done = 0;
    error_ = file_.Read(buffer_, size_, done);
    pos_ = 0;
    end_ = error_ == 0 ? static_cast<std::uint16_t>(done) : 0;
    // A failed read also ends here with nothing in the buffer, so no stale bytes are handed out.
    at_end_ = end_ == 0;
    return !at_end_;
}

// The next unread byte, or -1 at the physical end and after a failure.
int TextFile::Peek() {
    if (!Ready(Mode::Reading)) return -1;
    if (pos_ == end_ && !Fill()) return -1;
    return buffer_[pos_];
}

bool TextFile::Eof() {
    const int next = Peek();
    return next < 0 || next == kEndOfText;
}

std::uint8_t TextFile::ReadChar() {
    // The 1Ah is not consumed, so a further call returns it again.
    return Eof() ? kEndOfText : buffer_[pos_++];
}

std::uint8_t TextFile::ReadLine(char* dest, std::uint8_t max) {
    std::uint8_t n = 0;
    // The line's characters a buffered run at a time, up to its CR, a 1Ah or the buffer's end.
    while (n < max && !Eof()) {
        const std::uint8_t* run = buffer_ + pos_;
        const std::size_t room = std::min<std::size_t>(end_ - pos_, max - n);
        std::size_t k = Before(run, kCR, room);
        k = Before(run, kEndOfText, k);
        std::memcpy(dest + n, run, k);
        n = static_cast<std::uint8_t>(n + k);
        pos_ = static_cast<decltype(pos_)>(pos_ + k);
        if (k < room) break;
    }
    while (!Eof()) {
        if (buffer_[pos_++] != kCR) continue;
        if (!Eof() && buffer_[pos_] == kLF) ++pos_;
        break;
    }
    return n;
}

std::span<const std::uint8_t> TextFile::ReadBlock() {
    // When a 1Ah stopped the last block, pos_ falls short of end_, so this path is not taken past
    // the end of the text.
    if (pos_ == end_ && long_text_ && Ready(Mode::Reading)) return ReadLongBlock();
    if (Eof()) return {};
    long_text_ = end_ == size_;
    const std::span<const std::uint8_t> text = TextBefore({buffer_ + pos_, buffer_ + end_});
    pos_ = static_cast<std::uint16_t>(pos_ + text.size());
    return text;
}

// Read as Fill reads, but into the channel's own long block.
std::span<const std::uint8_t> TextFile::ReadLongBlock() {
    if (at_end_) return {};
    long_block_.resize(kLongBlock);
    std::uint32_t done = 0;
    error_ = file_.Read(long_block_.data(), kLongBlock, done);
    const std::span<const std::uint8_t> read(long_block_.data(), error_ == 0 ? done : 0);
    const std::span<const std::uint8_t> text = TextBefore(read);
    // A 1Ah found here lies outside buffer_, where pos_ cannot hold the place, so at_end_ records
    // it and the bytes behind are dropped.
    at_end_ = read.empty() || text.size() < read.size();
    return text;
}

void TextFile::WriteChar(std::uint8_t ch) {
    Write({&ch, 1});
}

void TextFile::Write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty() && Ready(Mode::Writing)) {
        // With a 128-byte buffer holding 100 bytes, 300 more go out as 28 that fill it and 272 in
        // one direct write; waiting bytes go first, which keeps the order.
        if (pos_ == 0 && bytes.size() >= size_) {
            WriteOut(bytes);
            return;
        }
        const std::size_t n = std::min<std::size_t>(bytes.size(), size_ - pos_);
        std::memcpy(buffer_ + pos_, bytes.data(), n);
        pos_ = static_cast<std::uint16_t>(pos_ + n);
        bytes = bytes.subspan(n);
        if (pos_ == size_) Flush();
    }
}

void TextFile::Flush() {
    WriteOut({buffer_, pos_});
    pos_ = 0;
}

void TextFile::WriteOut(std::span<const std::uint8_t> bytes) {
    std::uint32_t done = 0;
    const DosError written =
        bytes.empty() ? 0
                      : file_.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), done);
    if (error_ == 0) error_ = written;
}

// What the channel took before a failure is written out even so; after a failed write the buffer
// is empty.
DosError TextFile::Close() {
    if (mode_ == Mode::Writing) Flush();
    const DosError closed = file_.IsOpen() ? file_.Close() : kFileNotOpen;
    mode_ = Mode::Closed;
    pos_ = end_ = 0;
    if (error_ == 0) error_ = closed;
    return error_;
}

}  // namespace vellmora::platform
