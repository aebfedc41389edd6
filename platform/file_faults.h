#pragma once

// Private to the file layer, and set only by tests: faults put into the host calls beneath DosFile
// and the host files of the backups, so that a test can make the n-th open, create, read, write,
// flush, close or rename fail as a host fails it (an errno), move fewer bytes than it was asked to,
// or be interrupted by a signal. While no plan is set, which outside tests is always, a host call
// costs one pointer test.

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vellmora::platform::faults {

// The host calls that a plan counts, each kind on its own.
enum class Call : std::uint8_t {
    Open,    // an existing file opened
    Create,  // a file made: in place, or a replacement's folder opened and its temporary file made
    Read,
    Write,
    Flush,   // a replacement's data to the disk, then its folder after the rename
    Close,   // a file's close (the descriptor is given back even when it fails, as on Linux)
    Rename,  // a replacement's unnamed temporary file given a name, then its final one
};
inline constexpr std::size_t kCallKinds = 7;

struct Fault {
    Call call;
    std::uint32_t nth = 1;    // the n-th call of its kind since the plan was set, from 1
    int error = 0;            // the call does nothing and fails with this errno;
    std::int32_t moved = -1;  // or a read or write moves at most this many bytes (0: none);
    int signal = 0;           // or this signal is raised just before the call is made
};

// Faults in force while the object lives; one plan at a time.
class Plan {
  public:
    explicit Plan(std::vector<Fault> faults = {});
    ~Plan();
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;

    // Whether every fault met its call.
    bool AllFired() const;

    // The plan stands for a FAT driver that reports success for a modification time set alone,
    // with the access time left as it is, but keeps neither (as the FUSE driver fusefat does).
    bool drops_lone_modification_time = false;

    // For the file layer, before the host call: counts it, raises a fault's signal, cuts count to
    // what it may move, and returns the errno it is to fail with (0: make the call).
    int Next(Call call, std::size_t& count);

  private:
    std::vector<Fault> faults_;
    std::vector<bool> fired_;
    std::array<std::uint32_t, kCallKinds> calls_{};
};

// The plan in force, or nullptr.
extern Plan* active;

// For the file layer: the errno a host call is to fail with (setting errno to it), or 0.
inline int Fails(Call call, std::size_t& count) {
    if (active == nullptr) [[likely]]
        return 0;
    return active->Next(call, count);
}
inline int Fails(Call call) {
    std::size_t none = 0;
    return Fails(call, none);
}

// The host calls that move bytes or end a file's use, each through the plan.
inline ssize_t Read(int fd, void* dest, std::size_t count) {
    return Fails(Call::Read, count) ? -1 : ::read(fd, dest, count);
}
inline ssize_t Write(int fd, const void* source, std::size_t count) {
    return Fails(Call::Write, count) ? -1 : ::write(fd, source, count);
}
inline int Flush(int fd) {
    return Fails(Call::Flush) ? -1 : ::fsync(fd);
}
// A file's access and modification times, set as futimens sets them.
inline int SetTimes(int fd, const timespec times[2]) {
    if (active != nullptr && active->drops_lone_modification_time &&
        times[0].tv_nsec == UTIME_OMIT && times[1].tv_nsec != UTIME_OMIT)
        return 0;
    return ::futimens(fd, times);
}
// Linux gives the descriptor back also when its close fails.
inline int Close(int fd) {
    const int error = Fails(Call::Close);
    const int closed = ::close(fd);
    if (error == 0) return closed;
    errno = error;
    return -1;
}

// Closes a descriptor given up on the way to an error, keeping that error's errno for the
// caller's message. (Not through the plan: such a close reports nothing.)
inline void CloseKeepingErrno(int fd) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

// A descriptor closed on every way out that does not hand it on, keeping errno for the caller's
// message.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) CloseKeepingErrno(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    // Closes now, through the plan: a close can be the first to report a failed write.
    bool Close() { return faults::Close(release()) == 0; }

  private:
    int fd_;
};

}  // namespace vellmora::platform::faults
