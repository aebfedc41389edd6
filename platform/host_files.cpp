/*
 * Gives host files and folders to callers that want a message instead of an exception: an empty
 * string means success, and other text says what failed and why. The free functions each do one
 * whole job on a path. A HostFile is used in steps, either OpenToRead then Read, or CreateNew,
 * Write as often as needed and then Finish. A new file counts as kept only once Finish succeeds;
 * until then its destructor removes it. Most host calls that open, move bytes or flush go through
 * the fault plan, so tests can make them fail.
 */
#include "platform/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/file_faults.h"
#include "platform/host_names.h"

namespace vellmora::platform {
namespace {

using faults::Descriptor;

// The n-th name tried for a new folder: stem, then stem-2, stem-3 and so on.
std::string NthName(std::string_view stem, int n) {
    std::string name(stem);
    if (n > 1) name.append("-").append(std::to_string(n));
    return name;
}

// The smallest hole kept where the file system names no block size of its own.
constexpr std::size_t kDefaultHoleBlock = 4096;

// Neither a link in the last component followed, nor a wait in the open for a pipe or a device.
constexpr int kNeverWait = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Reads errno, so it must be called before any cleanup that could change it.
std::string Failure(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

std::string NoRegularFile(const std::string& path) {
    return "cannot take " + path + ": it is no regular file";
}

// What a refused open found: a link, or a pipe without a writer or reader, is no regular file.
std::string OpenFailure(const char* what, const std::string& path) {
    // O_NOFOLLOW turns a link in the last place into ELOOP, and O_NONBLOCK turns a pipe opened for
    // writing without a reader into ENXIO.
    if (errno == ELOOP) return "cannot take " + path + ": it is a link";
    if (errno == ENXIO) return NoRegularFile(path);
    return Failure(what, path);
}

// Goes on after a short write or a signal until all bytes are out. A write that moves nothing sets
// no errno, so it is reported as a full drive rather than tried forever.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = faults::Write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Whether every byte is zero.
bool AllZero(std::string_view bytes) {
    // Compares the bytes with themselves shifted by one: if each equals the next and the first is
    // zero, all are. For 0, 0, 5 the pairs are 0-0 and 0-5, so the answer is no.
    return bytes.empty() ||
           (bytes[0] == 0 && std::memcmp(bytes.data(), bytes.data() + 1, bytes.size() - 1) == 0);
}

// How the bytes to be appended at offset split: first those to be written (up to the first block
// of the file system that they fill with zeros), then the zero blocks that follow, to be skipped.
struct Piece {
    std::size_t data = 0;
    std::size_t hole = 0;
};
// With 4096-byte blocks, offset 1000 and 12000 zero bytes, data is 3096, which reaches the block
// boundary, and hole is 8192. The 712 bytes left come back as data in the next call, being less
// than a block.
Piece NextPiece(std::string_view bytes, std::uint64_t offset, std::size_t block) {
    Piece piece;
    // The outer remainder makes this 0, not a whole block, when offset is already on a boundary.
    piece.data = std::min<std::size_t>(bytes.size(), (block - offset % block) % block);
    while (piece.data + block <= bytes.size() && !AllZero(bytes.substr(piece.data, block)))
        piece.data += block;
    while (piece.data + piece.hole + block <= bytes.size() &&
           AllZero(bytes.substr(piece.data + piece.hole, block)))
        piece.hole += block;
    // Without a hole everything is data, the short tail included, so Write moves on with each
    // piece.
    if (piece.hole == 0) piece.data = bytes.size();
    return piece;
}

}  // namespace

bool IsHostFolder(const std::string& path) {
    return host::IsFolder(path);
}

bool IsHostLink(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool HostNameTaken(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// mkdir is itself the test whether a name is taken, so no other process can slip in between a look
// and the making. Only EEXIST leads to the next name. made gets the name without its parent.
std::string MakeNewHostFolder(const std::string& parent, std::string_view stem, std::string& made) {
    for (int n = 1;; ++n) {
        made = NthName(stem, n);
        if (!faults::Fails(faults::Call::Create) && mkdir((parent + "/" + made).c_str(), 0700) == 0)
            return {};
        if (errno != EEXIST) return Failure("cannot make a folder in", parent);
    }
}

// A flushed file can still lose its name in a crash until the folder that holds the name is
// flushed too.
std::string SyncHostFolder(const std::string& path) {
    Descriptor fd(faults::Fails(faults::Call::Open)
                      ? -1
                      : open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 || faults::Flush(fd.get()) != 0) return Failure("cannot flush", path);
    return {};
}

std::string AppendToHostFile(const std::string& path, std::string_view text) {
    Descriptor fd(faults::Fails(faults::Call::Create)
                      ? -1
                      : open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | kNeverWait, 0600));
    if (fd.get() < 0) return OpenFailure("cannot open", path);
    // Its size is the end to go back to when the write fails: a file of 100 bytes that took 40 of
    // 60 new ones is cut to 100 again.
    struct stat before {};
    if (fstat(fd.get(), &before) != 0) return Failure("cannot open", path);
    if (!S_ISREG(before.st_mode)) return NoRegularFile(path);
    // Empty text still creates a lacking file and shows whether the file can be opened for
    // writing.
    if (text.empty()) return fd.Close() ? std::string() : Failure("cannot close", path);
    if (!WriteAll(fd.get(), text) || faults::Flush(fd.get()) != 0) {
        // A part of a line would run into the next one: the file goes back to its old end.
        const std::string failure = Failure("cannot write to", path);
        (void)!ftruncate(fd.get(), before.st_size);
        return failure;
    }
    return fd.Close() ? std::string() : Failure("cannot write to", path);
}

void RemoveHostFile(const std::string& path) {
    unlink(path.c_str());
}

// lstat looks at the name itself, so a link to an empty file is left alone.
void RemoveEmptyHostFile(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
        unlink(path.c_str());
}

// rmdir refuses a folder that holds anything, so no check comes first.
void RemoveEmptyHostFolder(const std::string& path) {
    rmdir(path.c_str());
}

// Names come in the order the host gives them, unsorted. Links to folders are left out, as is an
// entry that cannot be looked at.
std::string ListHostFolders(const std::string& path, std::vector<std::string>& names) {
    names.clear();
    DIR* dir = opendir(path.c_str());
    if (!dir) return Failure("cannot read the folder", path);
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat st {};
        if (name != "." && name != ".." &&
            fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
            names.push_back(name);
    }
    closedir(dir);
    return {};
}

// Reads to the end without asking for the size, as files under /proc report 0. An error midway
// gives nullopt, not the part read so far.
std::optional<std::string> SystemFileText(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char block[4096];
    for (;;) {
        const ssize_t n = read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close(fd);
            if (n < 0) return std::nullopt;
            return text;
        }
        text.append(block, static_cast<std::size_t>(n));
    }
}

HostFile::~HostFile() {
    // Also the way out after a failed CreateNew, so a file that already had the name is not
    // deleted.
    if (fd_ < 0) return;
    faults::CloseKeepingErrno(fd_);
    if (made_) unlink(path_.c_str());
}

// A missing file is no failure: the message is empty and missing is true, so the caller must look
// at both before reading.
std::string HostFile::OpenToRead(const std::string& path, std::uint64_t limit, bool& missing) {
    path_ = path;
    fd_ = faults::Fails(faults::Call::Open) ? -1 : open(path.c_str(), O_RDONLY | kNeverWait);
    missing = fd_ < 0 && errno == ENOENT;
    if (missing) return {};
    if (fd_ < 0) return OpenFailure("cannot open", path);
    struct stat st {};
    if (fstat(fd_, &st) != 0) return Failure("cannot open", path);
    if (!S_ISREG(st.st_mode)) return NoRegularFile(path);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // A file of exactly limit bytes is still taken.
    if (size > limit) {
        return "cannot take " + path + ": it holds " + std::to_string(size) +
               " bytes, more than a start-up file can (" + std::to_string(limit) + ")";
    }
    // The open's O_NONBLOCK stays: Linux reads a regular file alike with or without it.
    stamp_ = PackLocalTime(st.st_mtime);
    return {};
}

std::string HostFile::CreateNew(const std::string& path) {
    path_ = path;
    fd_ = faults::Fails(faults::Call::Create)
              ? -1
              : open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) return Failure("cannot make", path);
    // Set only after O_EXCL has proved the file new, as it lets the destructor delete the path.
    made_ = true;
    struct stat st {};
    hole_block_ = fstat(fd_, &st) == 0 && st.st_blksize > 0
                      ? static_cast<std::size_t>(st.st_blksize)
                      : kDefaultHoleBlock;
    return {};
}

// May give fewer bytes than asked for; done of 0 with an empty message is the end of the file.
std::string HostFile::Read(void* dest, std::size_t count, std::size_t& done) {
    for (;;) {
        const ssize_t n = faults::Read(fd_, dest, count);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Failure("cannot read", path_);
        done = static_cast<std::size_t>(n);
        return {};
    }
}

// Leaves whole zero blocks as holes by seeking over them. written_ moves with the descriptor's
// position, which keeps the block boundaries right across calls of any size.
std::string HostFile::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const Piece piece = NextPiece(bytes, written_, hole_block_);
        if (!WriteAll(fd_, bytes.substr(0, piece.data))) return Failure("cannot write", path_);
        if (piece.hole > 0 && lseek(fd_, static_cast<off_t>(piece.hole), SEEK_CUR) < 0)
            return Failure("cannot write", path_);
        bytes.remove_prefix(piece.data + piece.hole);
        written_ += piece.data + piece.hole;
        ends_in_hole_ = piece.hole > 0;
    }
    return {};
}

std::string HostFile::Finish(DosDateTime stamp) {
    // Both times, as the DOS file layer sets them: some drivers drop a modification time set alone.
    const std::time_t when = UnpackLocalTime(stamp);
    const timespec times[2] = {{when, 0}, {when, 0}};
    // A seek does not lengthen a file: after 4096 data bytes and a hole of 8192 it would end at
    // 4096 instead of 12288.
    if (ends_in_hole_ && ftruncate(fd_, static_cast<off_t>(written_)) != 0)
        return Failure("cannot write", path_);
    // The times are set after the last write and truncation, which would put the current time in
    // their place.
    if (faults::Flush(fd_) != 0 || faults::SetTimes(fd_, times) != 0)
        return Failure("cannot write", path_);
    // The descriptor is gone even if its close fails, so the destructor must not see it again. It
    // then returns early, which is why a failed close removes the file here.
    const int fd = std::exchange(fd_, -1);
    if (faults::Close(fd) != 0) {
        const std::string failure = Failure("cannot write", path_);
        unlink(path_.c_str());
        return failure;
    }
    made_ = false;
    return {};
}

}  // namespace vellmora::platform
