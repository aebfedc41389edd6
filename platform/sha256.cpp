#include "platform/sha256.h"

#include <dlfcn.h>

#include <stdexcept>

namespace vellmora::platform {
namespace {

// Debian's libcrypto (the libssl3 package), the one the .deb depends on.
constexpr char kLibrary[] = "libcrypto.so.3";

// Its plain SHA-256 calls, kept in the library's ABI for all of its version 3: its EVP interface
// would first set up the library's providers, which took 2 MiB more of the run's peak memory
// (measured) for the same digest by the same code.
struct Crypto {
    int (*init)(void* state) = nullptr;
    int (*update)(void* state, const void* bytes, std::size_t size) = nullptr;
    int (*final)(unsigned char* digest, void* state) = nullptr;
    std::string problem;
};

template <typename Function>
bool Find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

Crypto Load() {
    Crypto crypto;
    void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    const bool found = library != nullptr && Find(library, "SHA256_Init", crypto.init) &&
                       Find(library, "SHA256_Update", crypto.update) &&
                       Find(library, "SHA256_Final", crypto.final);
    if (!found) {
        const char* reason = dlerror();
        crypto.problem = std::string(
                             "the digests (SHA-256) come from the host's crypto library, "
                             "which cannot be loaded (install libssl3): ") +
                         (reason != nullptr ? reason : kLibrary);
    }
    return crypto;
}

const Crypto& Library() {
    static const Crypto crypto = Load();
    return crypto;
}

}  // namespace

std::string DigestProblem() {
    return Library().problem;
}

Sha256::Sha256() {
    if (!DigestProblem().empty()) throw std::runtime_error(DigestProblem());
    Library().init(state_.data());
}

void Sha256::Add(std::string_view bytes) {
    Library().update(state_.data(), bytes.data(), bytes.size());
    size_ += bytes.size();
}

std::string Sha256::Hex() const {
    Sha256 rest = *this;  // the digest so far, leaving this one open for more
    unsigned char digest[32];
    Library().final(digest, rest.state_.data());
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : digest) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

std::string Sha256Hex(std::string_view bytes) {
    Sha256 digest;
    digest.Add(bytes);
    return digest.Hex();
}

}  // namespace vellmora::platform
