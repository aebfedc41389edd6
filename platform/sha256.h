#pragma once

// SHA-256, for the journal of the backups: the digest of what an installation wrote, taken from
// the bytes as they pass, so that no file is read twice or held whole. The host's own crypto
// library takes it (with the processor's SHA instructions where there are some); it is loaded at
// the first need of it, not with the program: most runs take no digest, and loading it costs
// about as much as the whole start to the first screen.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vellmora::platform {

// Why no digest can be taken (the library is not installed, or lacks what is needed), or empty
// when digests can be taken. Loads the library the first time.
std::string DigestProblem();

// Takes digests only where DigestProblem() is empty; elsewhere its creation throws.
class Sha256 {
  public:
    Sha256();

    void Add(std::string_view bytes);
    // The digest of everything added so far, as 64 lower-case hexadecimal digits (as sha256sum
    // prints it); more may be added after.
    std::string Hex() const;
    std::uint64_t Size() const { return size_; }

  private:
    // The library's own state of a digest (its SHA256_CTX: 28 words), kept here whole so that a
    // copy is a copy of the digest so far.
    std::array<std::uint32_t, 28> state_{};
    std::uint64_t size_ = 0;
};

// The digest of bytes alone.
std::string Sha256Hex(std::string_view bytes);

}  // namespace vellmora::platform
