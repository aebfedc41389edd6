/*
 * Computes SHA-256 digests of data that arrives in pieces of any size. Add compresses whole
 * 64-byte blocks straight from the caller's bytes and carries the remainder over in block_, while
 * Hex pads a copy of the state, so the running digest stays open. Both go through Compress, which
 * takes the processor's SHA instructions or the portable rounds according to one process-wide
 * flag. The two ways read and leave the state in the same word order, so the flag may change even
 * between two calls of Add.
 */
#include "app/sha256.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace vellmora::app {
namespace {

constexpr std::array<std::uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

using State = Sha256::State;

void CompressOne(State& state, const std::uint8_t* block) {
    std::array<std::uint32_t, 64> w{};
    for (int i = 0; i < 16; ++i) {
        w[i] = std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
               std::uint32_t{block[4 * i + 2]} << 8 | block[4 * i + 3];
    }
    for (int i = 16; i < 64; ++i) {
        const std::uint32_t s0 =
            std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 =
            std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // These are copies: state must keep its old value through the rounds, because it is added back
    // at the end.
    auto [a, b, c, d, e, f, g, h] = state;
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t t1 = h + (std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25)) +
                                 ((e & f) ^ (~e & g)) + kRoundConstants[i] + w[i];
        const std::uint32_t t2 =
            (std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // The order matters: each letter is read before it is overwritten, so e takes d before d
        // takes c, and a changes last.
        h = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
    }
    const State add = {a, b, c, d, e, f, g, h};
    for (int i = 0; i < 8; ++i)
        state[i] += add[i];
}

#if defined(__x86_64__)
// The same rounds by the processor's SHA instructions, four at a time: the state is kept as the
// instructions take it (ABEF and CDGH), and each message word group is extended as the rounds
// reach it.
__attribute__((target("sha,sse4.1,ssse3"))) void CompressByShaInstructions(
    State& state, const std::uint8_t* blocks, std::size_t count) {
    // Reverses the bytes within each 32-bit lane, since the message words are big-endian: 61 62 63
    // 80 in memory becomes 61626380h.
    const __m128i byte_order = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
    // The names list the lanes from highest to lowest, so dcba has a in its lowest lane. Swapping
    // within pairs and reversing bring the halves ab, cd, ef and gh together for the two joins
    // below.
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
    for (; count > 0; --count, blocks += 64) {
        const __m128i abef_before = abef, cdgh_before = cdgh;
        __m128i w[4];
        for (int g = 0; g < 16; ++g) {
            __m128i& words = w[g % 4];
            if (g < 4) {
                words = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * g)), byte_order);
            }
            __m128i message = _mm_add_epi32(
                words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kRoundConstants[4 * g])));
            // Two rounds give the new ABEF, and the old ABEF becomes the new CDGH. The variables
            // therefore trade roles here and trade back in the second call, so the names are right
            // again after four rounds.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
            if (g >= 3 && g <= 14) {
                __m128i& next = w[(g + 1) % 4];
                // w is a ring of the last four groups. The slot after this one already holds
                // w[i-16] + s0 from msg1; this adds w[i-7], and msg2 adds s1. Group g-1 must still
                // be unaltered here, which is why msg1 overwrites it only at the end of the pass.
                next = _mm_add_epi32(next, _mm_alignr_epi8(words, w[(g + 3) % 4], 4));
                next = _mm_sha256msg2_epu32(next, words);
            }
            // The round instruction uses only the two low words, so the upper two are moved down
            // for the second call.
            message = _mm_shuffle_epi32(message, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
            if (g >= 1 && g <= 12) w[(g + 3) % 4] = _mm_sha256msg1_epu32(w[(g + 3) % 4], words);
        }
        abef = _mm_add_epi32(abef, abef_before);
        cdgh = _mm_add_epi32(cdgh, cdgh_before);
    }
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), _mm_alignr_epi8(dchg, feba, 8));
}
#endif

// A count of 0 leaves the state as it was; Add relies on this when less than a block remains.
void Compress(State& state, const std::uint8_t* blocks, std::size_t count) {
#if defined(__x86_64__)
    if (Sha256UsesShaInstructions()) {
        CompressByShaInstructions(state, blocks, count);
        return;
    }
#endif
    for (; count > 0; --count, blocks += 64)
        CompressOne(state, blocks);
}

}  // namespace

bool& Sha256UsesShaInstructions() {
    static bool uses = [] {
#if defined(__x86_64__)
        // CPUID: SSSE3 and SSE4.1 in leaf 1 (ECX bits 9 and 19), SHA in leaf 7 (EBX bit 29).
        unsigned a = 0, b = 0, c = 0, d = 0;
        // Leaf 1 is tested first because the second query overwrites c.
        if (!__get_cpuid(1, &a, &b, &c, &d) || !(c >> 9 & 1) || !(c >> 19 & 1)) return false;
        return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b >> 29 & 1);
#else
        return false;
#endif
    }();
    return uses;
}

void Sha256::Add(std::string_view bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t size = bytes.size();
    size_ += size;
    if (pending_ > 0) {
        // With 36 bytes pending and 50 arriving, 28 complete the block and 22 go on to the code
        // below.
        const std::size_t taken = std::min(size, block_.size() - pending_);
        std::copy_n(data, taken, block_.begin() + static_cast<std::ptrdiff_t>(pending_));
        pending_ += taken;
        data += taken;
        size -= taken;
        if (pending_ < block_.size()) return;
        Compress(state_, block_.data(), 1);
        pending_ = 0;
    }
    const std::size_t blocks = size / block_.size();
    Compress(state_, data, blocks);
    data += blocks * block_.size();
    size -= blocks * block_.size();
    std::copy_n(data, size, block_.begin());
    // Always below 64 here, so block_ never holds a full block between calls.
    pending_ = size;
}

std::string Sha256::Hex() const {
    // The rest, a 1 bit, zeros, and the length in bits as 64 bits: one block or two.
    State state = state_;
    std::array<std::uint8_t, 128> tail{};
    std::copy_n(block_.begin(), pending_, tail.begin());
    tail[pending_] = 0x80;
    // The 80h byte and the length need 9 bytes: 55 pending bytes just fit one block, 56 need a
    // second.
    const std::size_t tail_size = pending_ < 56 ? 64 : 128;
    const std::uint64_t bits = size_ * 8;
    for (int i = 0; i < 8; ++i)
        tail[tail_size - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    Compress(state, tail.data(), tail_size / 64);

    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (int i = 0; i < 32; ++i) {
        // Most significant byte first: i = 5 takes state[1] shifted right by 16.
        const auto byte = static_cast<std::uint8_t>(state[i / 4] >> (24 - 8 * (i % 4)));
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

}  // namespace vellmora::app
