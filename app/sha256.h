#pragma once

// SHA-256 (FIPS 180-4), for the journal of the backups: the digest of what an installation wrote,
// taken from the bytes as they pass, so that no file is read twice or held whole.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vellmora::app {

class Sha256 {
  public:
    using State = std::array<std::uint32_t, 8>;

    void Add(std::string_view bytes);
    // The digest of everything added so far, as 64 lower-case hexadecimal digits (as sha256sum
    // prints it); more may be added after.
    std::string Hex() const;
    std::uint64_t Size() const { return size_; }

  private:
    State state_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::array<std::uint8_t, 64> block_{};  // bytes of a block not yet complete
    std::size_t pending_ = 0;
    std::uint64_t size_ = 0;
};

// Whether the digests are taken by the processor's SHA instructions, which this one has (x86-64);
// tests turn it off to take the portable way.
bool& Sha256UsesShaInstructions();

// The digest of bytes alone.
std::string Sha256Hex(std::string_view bytes);

}  // namespace vellmora::app
