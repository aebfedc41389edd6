#pragma once

// Text channels over DOS files, each with a buffer the caller may give.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/dos_types.h"
#include "platform/dosfile.h"

namespace vellmora::platform {

// A text channel over a caller's buffer. Reading ends at the physical end of the file and at the
// first 1Ah byte; CR and LF pass unchanged and writing adds no 1Ah. The first failure is kept
// (Error) and makes later reads and writes do nothing; Close reports it.
class TextFile {
  public:
    TextFile() = default;
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // The buffer serves the channels opened after this; without one (or with size 0) the channel
    // uses a small buffer of its own.
    void SetBuffer(std::uint8_t* buffer, std::uint16_t size);

    // Both close a channel that is still open first, and start a channel's life: Error is 0 again,
    // or the open's failure.
    DosError Reset(std::string_view name);               // open for reading, read-only access
    DosError Rewrite(std::string_view name);             // as DosFile::Create
    DosError RewriteThroughTemp(std::string_view name);  // as DosFile::CreateThroughTemp

    // True at the physical end of the file or when the next unread byte is 1Ah.
    bool Eof();
    // The next byte; 1Ah at the end of the text.
    std::uint8_t ReadChar();
    // Reads one line into dest of at most max characters: the characters up to, not including,
    // the next CR or 1Ah or the end, stopping after max; then skips the rest of the line up to and
    // including its CR and one LF directly behind it. At a 1Ah or the end nothing is skipped.
    // Returns the number of characters stored.
    std::uint8_t ReadLine(char* dest, std::uint8_t max);
    template <typename Bounded>
    void ReadLine(Bounded& field) {
        char line[255];
        field.assign({line, ReadLine(line, static_cast<std::uint8_t>(Bounded::capacity))});
    }

    // The unread text up to the next 1Ah, a block at a time, for copying: what the buffer holds,
    // after a block is read in when it holds none; it counts as read. Empty at the end of the text
    // and after a failure; valid until the channel reads again. A text that fills the buffer goes
    // on in blocks of kLongBlock bytes of the channel's own, so that a long file takes few calls,
    // while one that does not is read exactly as ReadChar reads it.
    std::span<const std::uint8_t> ReadBlock();
    static constexpr std::uint32_t kLongBlock = 1024 * 1024;

    void WriteChar(std::uint8_t ch);
    // As WriteChar for each byte, the same bytes written and the same failure kept; a buffer's
    // worth or more that meets an empty buffer is written straight from bytes, in one call.
    void Write(std::span<const std::uint8_t> bytes);

    DosError GetTime(DosDateTime& stamp) { return file_.GetTime(stamp); }
    DosError SetTime(DosDateTime stamp) { return file_.SetTime(stamp); }

    // Writes out what the buffer still holds, closes, and returns the first failure of the
    // channel's life (a read or write failure kept from before, or the close's own).
    DosError Close();
    DosError Error() const { return error_; }

  private:
    enum class Mode : std::uint8_t { Closed, Reading, Writing };
    DosError Start(DosError opened, Mode mode);
    bool Ready(Mode wanted);
    int Peek();
    bool Fill();
    std::span<const std::uint8_t> ReadLongBlock();
    void Flush();
    void WriteOut(std::span<const std::uint8_t> bytes);

    DosFile file_;
    std::uint8_t* buffer_ = nullptr;
    std::uint16_t size_ = 0;
    std::uint16_t pos_ = 0;  // next byte to read, or bytes waiting to be written
    std::uint16_t end_ = 0;  // bytes in the buffer when reading
    Mode mode_ = Mode::Closed;
    bool at_end_ = false;                   // the file has no more bytes to give
    bool long_text_ = false;                // a block of the text has filled the buffer
    std::vector<std::uint8_t> long_block_;  // where ReadBlock reads on then
    DosError error_ = 0;
    std::array<std::uint8_t, 128> own_buffer_{};  // used until SetBuffer gives one
};

}  // namespace vellmora::platform
