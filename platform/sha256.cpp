#include "platform/sha256.h"

#include <dlfcn.h>

#include <stdexcept>

namespace vellmora::platform {
namespace {

// Debian's libcrypto (the libssl3 package), the one the .deb depends on.
constexpr char kLibrary[] = "libcrypto.so.3";

// The few calls of its digest interface that a SHA-256 takes; its contexts are opaque.
struct Crypto {
    void* (*new_context)() = nullptr;
    void (*free_context)(void*) = nullptr;
    const void* (*sha256)() = nullptr;
    int (*init)(void*, const void*, void*) = nullptr;
    int (*update)(void*, const void*, std::size_t) = nullptr;
    int (*final)(void*, unsigned char*, unsigned int*) = nullptr;
    int (*copy)(void*, const void*) = nullptr;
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
    const bool found = library != nullptr && Find(library, "EVP_MD_CTX_new", crypto.new_context) &&
                       Find(library, "EVP_MD_CTX_free", crypto.free_context) &&
                       Find(library, "EVP_sha256", crypto.sha256) &&
                       Find(library, "EVP_DigestInit_ex", crypto.init) &&
                       Find(library, "EVP_DigestUpdate", crypto.update) &&
                       Find(library, "EVP_DigestFinal_ex", crypto.final) &&
                       Find(library, "EVP_MD_CTX_copy_ex", crypto.copy);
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

// A context of the library's, from a library that is there.
void* NewContext() {
    const Crypto& crypto = Library();
    if (!crypto.problem.empty()) throw std::runtime_error(crypto.problem);
    void* context = crypto.new_context();
    if (context == nullptr) throw std::bad_alloc();
    return context;
}

}  // namespace

struct Sha256::Context {};

void Sha256::Free::operator()(Context* context) const {
    Library().free_context(context);
}

std::string DigestProblem() {
    return Library().problem;
}

Sha256::Sha256() : context_(static_cast<Context*>(NewContext())) {
    if (Library().init(context_.get(), Library().sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 cannot be started");
}

Sha256::Sha256(const Sha256& other)
    : context_(static_cast<Context*>(NewContext())), size_(other.size_) {
    if (Library().copy(context_.get(), other.context_.get()) != 1)
        throw std::runtime_error("SHA-256 cannot be copied");
}

Sha256& Sha256::operator=(const Sha256& other) {
    if (this != &other) *this = Sha256(other);
    return *this;
}

void Sha256::Add(std::string_view bytes) {
    if (Library().update(context_.get(), bytes.data(), bytes.size()) != 1)
        throw std::runtime_error("SHA-256 cannot take the bytes");
    size_ += bytes.size();
}

std::string Sha256::Hex() const {
    const Sha256 rest = *this;  // the digest so far, leaving this one open for more
    unsigned char digest[32];
    unsigned int length = 0;
    if (Library().final(rest.context_.get(), digest, &length) != 1 || length != sizeof digest)
        throw std::runtime_error("SHA-256 cannot be finished");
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
