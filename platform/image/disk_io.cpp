/*
 * Moves bytes between host files and memory and makes changes durable, telling the watcher, when
 * one is set, before each changing step. Transfers are repeated until complete, since pread and
 * pwrite may move fewer bytes than asked. Failures leave errno for the caller's message.
 */
#include "platform/image/disk_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vellmora::platform::image::disk_io {

Watcher* watcher = nullptr;

namespace {

void Tell(const Event& event) {
    if (watcher != nullptr) [[unlikely]]
        watcher->Before(event);
}

}  // namespace

bool ReadAt(int fd, std::uint64_t offset, std::span<std::uint8_t> dest) {
    while (!dest.empty()) {
        const ssize_t n = pread(fd, dest.data(), dest.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // The end of the file: asking for 512 bytes at offset 300 of a 400-byte file gives 100
        // bytes, then 412 zeros.
        if (n == 0) {
            std::fill(dest.begin(), dest.end(), std::uint8_t{0});
            return true;
        }
        dest = dest.subspan(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool WriteAt(int fd, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    Tell({Step::Write, fd, offset, bytes, 0, nullptr});
    while (!bytes.empty()) {
        const ssize_t n = pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // pwrite sets no errno in this case, so one is chosen for the caller; returning also keeps
        // the loop from turning for ever without progress.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool Resize(int fd, std::uint64_t length) {
    Tell({Step::Resize, fd, 0, {}, length, nullptr});
    return ftruncate(fd, static_cast<off_t>(length)) == 0;
}

bool Flush(int fd) {
    Tell({Step::Flush, fd, 0, {}, 0, nullptr});
    return fsync(fd) == 0;
}

int Create(int folder, const char* name) {
    Tell({Step::Create, folder, 0, {}, 0, name});
    // O_EXCL makes the call fail when the name exists, even as a symbolic link, so a journal
    // already there is not overwritten.
    return openat(folder, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                  0600);
}

bool Remove(int folder, const char* name) {
    Tell({Step::Remove, folder, 0, {}, 0, name});
    return unlinkat(folder, name, 0) == 0;
}

bool FlushFolder(int folder) {
    Tell({Step::FlushFolder, folder, 0, {}, 0, nullptr});
    return fsync(folder) == 0;
}

}  // namespace vellmora::platform::image::disk_io
