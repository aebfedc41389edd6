#pragma once

// Text channels over DOS files, each with a buffer the caller may give.

#include <array>
#include <cstdint>
#include <string_view>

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

    void WriteChar(std::uint8_t ch);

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
    void Flush();

    DosFile file_;
    std::uint8_t* buffer_ = nullptr;
    std::uint16_t size_ = 0;
    std::uint16_t pos_ = 0;  // next byte to read, or bytes waiting to be written
    std::uint16_t end_ = 0;  // bytes in the buffer when reading
    Mode mode_ = Mode::Closed;
    bool at_end_ = false;  // the file has no more bytes to give
    DosError error_ = 0;
    std::array<std::uint8_t, 128> own_buffer_{};  // used until SetBuffer gives one
};

}  // namespace vellmora::platform
