#pragma once

// Private to the platform: the one way a run waits for another to give back what it writes, a
// drive root's lock file or a disk image, so that both wait and give up alike.

#include <chrono>
#include <functional>
#include <string>

namespace vellmora::platform {

enum class LockWait { Had, TimedOut, Failed /* errno says why */ };

// Takes an open file description lock on the whole of fd. While another holds it, waits up to
// patience, calling waiting once when the wait begins (the machine's screen is shown then); a
// Ctrl-Break ends the wait as it ends the program.
LockWait WaitForLock(int fd, std::chrono::milliseconds patience,
                     const std::function<void()>& waiting);

// What a user is told when the wait gave up.
std::string NotDoneWithin(std::chrono::milliseconds patience);

// Takes the same lock only if it is free now: false with errno EAGAIN while another holds it. A
// file open only for reading takes a shared lock, which is enough to tell whether a writer holds
// it.
bool LockNow(int fd);
void Unlock(int fd);

// Whether a lock on only a part of the file stands in the way of ours: no run of ours takes such
// a lock, but an emulator may (QEMU locks a few bytes of every image it runs on).
bool HeldInPart(int fd);

}  // namespace vellmora::platform
