#include "memo/files.h"

#include <cstring>

#include "memo/scan.h"
#include "platform/dosfile.h"

namespace vellmora::memo {

namespace {

using platform::Access;
using platform::DosError;
using platform::DosFile;

// An LF with no CR before it separates no lines in the memo's text format.
bool IsLoneLineFeed(const std::uint8_t* text, std::uint32_t i) {
    return text[i] == kLF && (i == 0 || text[i - 1] != kCR);
}

// How many of the size bytes come before the first byte of the given value.
std::uint32_t Before(const std::uint8_t* text, std::uint8_t value, std::uint32_t size) {
    const auto* const found = static_cast<const std::uint8_t*>(std::memchr(text, value, size));
    return found ? static_cast<std::uint32_t>(found - text) : size;
}

std::uint32_t CountLoneLineFeeds(const std::uint8_t* text, std::uint32_t size) {
    if (size == 0) return 0;
    return (text[0] == kLF) + CountSteps(text, size, [](std::uint8_t before, std::uint8_t byte) {
               return (byte == kLF) & (before != kCR);
           });
}

// Widens every lone LF of text[0, size) to CR LF in place, from the end, so that each byte moves
// only once; the buffer must hold size + lone bytes.
void WidenLoneLineFeeds(std::uint8_t* text, std::uint32_t size, std::uint32_t lone) {
    std::uint32_t to = size + lone;
    for (std::uint32_t from = size; lone > 0;) {
        --from;
        const bool widen = IsLoneLineFeed(text, from);
        text[--to] = text[from];
        if (widen) {
            text[--to] = kCR;
            --lone;
        }
    }
}

// Widens the lone LF bytes of the text loaded into buffer (which ends at its first 1Ah) to CR LF.
// False, with the buffer as it was, when the wider text would pass limit bytes.
bool WidenLineEnds(std::uint8_t* buffer, std::uint32_t loaded, std::uint32_t limit) {
    // Most texts have no lone LF at all, and their end need not be looked for. Otherwise those
    // after the end go off the count: the 1Ah there is no CR before any of them.
    std::uint32_t lone = CountLoneLineFeeds(buffer, loaded);
    if (lone == 0) return true;
    const std::uint32_t size = Before(buffer, kEndOfText, loaded);
    lone -= CountLoneLineFeeds(buffer + size, loaded - size);
    if (lone == 0) return true;
    if (size + lone > limit) return false;
    WidenLoneLineFeeds(buffer, size, lone);
    buffer[size + lone] = kEndOfText;
    return true;
}

}  // namespace

MemoFileStatus ReadMemoFile(std::uint8_t* buffer, std::uint16_t buf_size,
                            std::string_view file_name, std::int32_t& file_size) {
    file_size = 0;
    buffer[0] = kEndOfText;
    if (file_name.empty()) return MemoFileStatus::CannotOpen;

    DosFile file;
    if (const DosError error = file.Open(file_name, Access::ReadWrite); error != 0)
        return error == platform::kPathNotFound ? MemoFileStatus::BadPath
                                                : MemoFileStatus::CannotOpen;
    if (file.Size(file_size) != 0) {
        file_size = 0;
        file.Close();
        return MemoFileStatus::ReadFailed;
    }
    // A file one byte over the limit is taken when that byte is the 1Ah ending a text of the limit:
    // the editor saves a full buffer so. The byte is checked once read.
    const std::int32_t limit = std::int32_t{buf_size} - 3;
    const bool one_over = file_size == limit + 1 && file_size > 0;
    if (file_size > limit && !one_over) {
        file.Close();
        return MemoFileStatus::TooLarge;
    }

    std::uint32_t done = 0;
    const DosError read_error = file.Read(buffer, static_cast<std::uint32_t>(file_size), done);
    MemoFileStatus status = MemoFileStatus::Ok;
    if (read_error != 0 || done < static_cast<std::uint32_t>(file_size)) {
        file.Close();
        status = MemoFileStatus::ReadFailed;
    } else if (file.Close() != 0) {
        status = MemoFileStatus::CloseFailed;
    }
    if (status != MemoFileStatus::ReadFailed && one_over && buffer[file_size - 1] != kEndOfText) {
        buffer[0] = kEndOfText;
        return MemoFileStatus::TooLarge;
    }
    buffer[file_size] = kEndOfText;
    if (status != MemoFileStatus::ReadFailed &&
        !WidenLineEnds(buffer, static_cast<std::uint32_t>(file_size),
                       static_cast<std::uint32_t>(limit))) {
        buffer[0] = kEndOfText;
        return MemoFileStatus::TooLarge;
    }
    return status;
}

MemoFileStatus SaveMemoFile(MemoRecord& memo, std::string_view file_name) {
    DosFile file;
    if (file.CreateThroughTemp(file_name) != 0) return MemoFileStatus::CreateFailed;
    std::uint32_t done = 0;
    // A failed write leaves the file open: it then goes away uncommitted, and the old file stays.
    if (file.Write(memo.Buffer, memo.TextLen, done) != 0 || done < memo.TextLen)
        return MemoFileStatus::WriteFailed;
    if (file.Close() != 0) return MemoFileStatus::CloseFailed;
    memo.Modified = false;
    return MemoFileStatus::Ok;
}

}  // namespace vellmora::memo
