#pragma once

// Private to the image drive: every host call that changes a disk image or its undo journal, or
// makes either durable, goes through here. A test sets a watcher that sees each step before it is
// made, so that it can end the process there as a kill does, or first take back what was not yet
// flushed as a power loss does. Without a watcher, which outside tests is always, a step costs one
// pointer test.

#include <cstdint>
#include <span>

namespace vellmora::platform::image::disk_io {

enum class Step : std::uint8_t {
    Write,        // bytes into a file at an offset
    Resize,       // a file's length set
    Flush,        // a file's bytes and length made durable
    Create,       // a new name in a folder: the journal made
    Remove,       // a name taken from a folder: the journal removed
    FlushFolder,  // a folder's names made durable
};

struct Event {
    Step step;
    int fd = -1;                          // the file; the folder for Create, Remove, FlushFolder
    std::uint64_t offset = 0;             // Write
    std::span<const std::uint8_t> bytes;  // Write
    std::uint64_t length = 0;             // Resize
    const char* name = nullptr;           // Create, Remove
};

class Watcher {
  public:
    virtual ~Watcher() = default;
    virtual void Before(const Event& event) = 0;
};

// Set only by tests.
extern Watcher* watcher;

// Each gives false with errno on failure. Reads past the end of the file give zeros.
bool ReadAt(int fd, std::uint64_t offset, std::span<std::uint8_t> dest);
bool WriteAt(int fd, std::uint64_t offset, std::span<const std::uint8_t> bytes);
bool Resize(int fd, std::uint64_t length);
bool Flush(int fd);
// A new file of this user's alone in folder, never one that is there already; -1 with errno.
int Create(int folder, const char* name);
bool Remove(int folder, const char* name);
bool FlushFolder(int folder);

}  // namespace vellmora::platform::image::disk_io
