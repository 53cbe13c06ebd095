#include <oxalib/oxacrypt/digests.h>

#include <bit>
#include <cstring>

#include "kernels.h"

namespace oxacrypt {
namespace service {

template <unsigned N, oxa::os::EEndianness E>
void MerkleDamgard<N, E>::restart(const std::uint32_t (&initial)[N]) {
    std::memset(this->block_, 0, sizeof(this->block_));
    std::memcpy(this->state_, initial, sizeof(this->state_));
    count_[0] = count_[1] = 0;
}

template <unsigned N, oxa::os::EEndianness E>
void MerkleDamgard<N, E>::update(const void* data, std::uint32_t length) {
    if (length == 0) return;
    const auto* p = static_cast<const std::uint8_t*>(data);
    const std::uint32_t used = count_[0] & 63;
    count_[0] += length;
    if (count_[0] < length) ++count_[1];  // the low half wrapped

    // Complete a partly filled buffer first.
    if (used != 0) {
        const std::uint32_t room = 64 - used;
        if (length < room) {
            std::memcpy(buffer() + used, p, length);
            return;
        }
        std::memcpy(buffer() + used, p, room);
        compress(buffer(), 1);
        p += room;
        length -= room;
    }
    // Whole blocks straight from the caller's memory.
    if (length >= 64) {
        compress(p, length / 64);
        p += length & ~63u;
        length &= 63;
    }
    if (length != 0) std::memcpy(buffer(), p, length);
}

template <unsigned N, oxa::os::EEndianness E>
void MerkleDamgard<N, E>::finalize(void* out) {
    // Padding: 0x80, zeros up to 56 modulo 64, then the length in bits as 64 bits.
    const std::uint32_t used = count_[0] & 63;
    const std::uint32_t lo_bits = count_[0] << 3;
    const std::uint32_t hi_bits = (count_[1] << 3) | (count_[0] >> 29);
    std::uint8_t* buf = buffer();
    buf[used] = 0x80;
    if (used < 56) {
        std::memset(buf + used + 1, 0, 55 - used);
    } else {
        std::memset(buf + used + 1, 0, 63 - used);
        compress(buf, 1);
        std::memset(buf, 0, 56);
    }
    if constexpr (E == oxa::os::big_endian) {
        bytes::store32_be(buf + 56, hi_bits);
        bytes::store32_be(buf + 60, lo_bits);
    } else {
        bytes::store32_le(buf + 56, lo_bits);
        bytes::store32_le(buf + 60, hi_bits);
    }
    compress(buf, 1);

    auto* o = static_cast<std::uint8_t*>(out);
    for (unsigned i = 0; i < N; ++i) bytes::store32<E>(o + 4 * i, this->state_[i]);
    this->reset();
}

template class MerkleDamgard<4, oxa::os::little_endian>;
template class MerkleDamgard<5, oxa::os::big_endian>;

}  // namespace service

namespace {

using service::bytes::load32_be;
using service::bytes::load32_le;
using std::rotl;

constexpr std::uint32_t kMd4Md5Initial[4] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
constexpr std::uint32_t kSha1Initial[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u,
                                           0xC3D2E1F0u};

// The sine-derived additive constants of MD5: floor(|sin(i + 1)| * 2^32).
constexpr std::uint32_t kMd5T[64] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391,
};

inline void load_le16(std::uint32_t (&x)[16], const std::uint8_t* p) {
    for (int i = 0; i < 16; ++i) x[i] = load32_le(p + 4 * i);
}

}  // namespace

// ---- MD4 -----------------------------------------------------------------------------------

void MD4::reset() { restart(kMd4Md5Initial); }

void MD4::compress(const std::uint8_t* data, std::uint32_t blocks) {
    std::uint32_t a0 = state_[0], b0 = state_[1], c0 = state_[2], d0 = state_[3];
    for (; blocks != 0; --blocks, data += 64) {
        std::uint32_t x[16];
        load_le16(x, data);
        std::uint32_t a = a0, b = b0, c = c0, d = d0;
        auto r1 = [&x](std::uint32_t& w, std::uint32_t p, std::uint32_t q, std::uint32_t r, int k,
                       int s) { w = rotl(w + ((p & q) | (~p & r)) + x[k], s); };
        auto r2 = [&x](std::uint32_t& w, std::uint32_t p, std::uint32_t q, std::uint32_t r, int k,
                       int s) {
            w = rotl(w + ((p & q) | (p & r) | (q & r)) + x[k] + 0x5A827999u, s);
        };
        auto r3 = [&x](std::uint32_t& w, std::uint32_t p, std::uint32_t q, std::uint32_t r, int k,
                       int s) { w = rotl(w + (p ^ q ^ r) + x[k] + 0x6ED9EBA1u, s); };
#pragma GCC unroll 4
        for (int i = 0; i < 16; i += 4) {
            r1(a, b, c, d, i, 3);
            r1(d, a, b, c, i + 1, 7);
            r1(c, d, a, b, i + 2, 11);
            r1(b, c, d, a, i + 3, 19);
        }
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i) {
            r2(a, b, c, d, i, 3);
            r2(d, a, b, c, i + 4, 5);
            r2(c, d, a, b, i + 8, 9);
            r2(b, c, d, a, i + 12, 13);
        }
        constexpr int order3[4] = {0, 2, 1, 3};
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            const int i = order3[j];
            r3(a, b, c, d, i, 3);
            r3(d, a, b, c, i + 8, 9);
            r3(c, d, a, b, i + 4, 11);
            r3(b, c, d, a, i + 12, 15);
        }
        a0 += a;
        b0 += b;
        c0 += c;
        d0 += d;
    }
    state_[0] = a0;
    state_[1] = b0;
    state_[2] = c0;
    state_[3] = d0;
}

// ---- MD5 -----------------------------------------------------------------------------------

void MD5::reset() { restart(kMd4Md5Initial); }

void MD5::compress(const std::uint8_t* data, std::uint32_t blocks) {
    std::uint32_t a0 = state_[0], b0 = state_[1], c0 = state_[2], d0 = state_[3];
    for (; blocks != 0; --blocks, data += 64) {
        std::uint32_t x[16];
        load_le16(x, data);
        std::uint32_t a = a0, b = b0, c = c0, d = d0;
        // One step: w = p + rotl(w + f(p, q, r) + x[k] + T[i], s).
        auto step = [&x](std::uint32_t& w, std::uint32_t p, std::uint32_t f, int k, int i, int s) {
            w = p + rotl(w + f + x[k] + kMd5T[i], s);
        };
#pragma GCC unroll 4
        for (int i = 0; i < 16; i += 4) {
            step(a, b, d ^ (b & (c ^ d)), i, i, 7);
            step(d, a, c ^ (a & (b ^ c)), i + 1, i + 1, 12);
            step(c, d, b ^ (d & (a ^ b)), i + 2, i + 2, 17);
            step(b, c, a ^ (c & (d ^ a)), i + 3, i + 3, 22);
        }
#pragma GCC unroll 4
        for (int i = 16; i < 32; i += 4) {
            step(a, b, c ^ (d & (b ^ c)), (5 * i + 1) & 15, i, 5);
            step(d, a, b ^ (c & (a ^ b)), (5 * i + 6) & 15, i + 1, 9);
            step(c, d, a ^ (b & (d ^ a)), (5 * i + 11) & 15, i + 2, 14);
            step(b, c, d ^ (a & (c ^ d)), (5 * i + 16) & 15, i + 3, 20);
        }
#pragma GCC unroll 4
        for (int i = 32; i < 48; i += 4) {
            step(a, b, b ^ c ^ d, (3 * i + 5) & 15, i, 4);
            step(d, a, a ^ b ^ c, (3 * i + 8) & 15, i + 1, 11);
            step(c, d, d ^ a ^ b, (3 * i + 11) & 15, i + 2, 16);
            step(b, c, c ^ d ^ a, (3 * i + 14) & 15, i + 3, 23);
        }
#pragma GCC unroll 4
        for (int i = 48; i < 64; i += 4) {
            step(a, b, c ^ (b | ~d), (7 * i) & 15, i, 6);
            step(d, a, b ^ (a | ~c), (7 * i + 7) & 15, i + 1, 10);
            step(c, d, a ^ (d | ~b), (7 * i + 14) & 15, i + 2, 15);
            step(b, c, d ^ (c | ~a), (7 * i + 21) & 15, i + 3, 21);
        }
        a0 += a;
        b0 += b;
        c0 += c;
        d0 += d;
    }
    state_[0] = a0;
    state_[1] = b0;
    state_[2] = c0;
    state_[3] = d0;
}

// ---- SHA-1 ---------------------------------------------------------------------------------

void SHA1::reset() { restart(kSha1Initial); }

namespace detail {

void sha1_blocks_portable(std::uint32_t state[5], const std::uint8_t* data,
                          std::size_t blocks) noexcept {
    std::uint32_t h[5];
    std::memcpy(h, state, sizeof(h));
    for (; blocks != 0; --blocks, data += 64) {
        std::uint32_t w[16];
        for (int i = 0; i < 16; ++i) w[i] = load32_be(data + 4 * i);
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        // The message schedule kept as a 16-word ring.
        auto sched = [&w](int t) {
            const std::uint32_t v =
                rotl(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
            w[t & 15] = v;
            return v;
        };
        auto round = [&](int t, std::uint32_t f, std::uint32_t k, std::uint32_t m) {
            const std::uint32_t tmp = rotl(a, 5) + f + e + k + m;
            e = d;
            d = c;
            c = rotl(b, 30);
            b = a;
            a = tmp;
            (void)t;
        };
#pragma GCC unroll 16
        for (int t = 0; t < 16; ++t) round(t, d ^ (b & (c ^ d)), 0x5A827999u, w[t]);
#pragma GCC unroll 4
        for (int t = 16; t < 20; ++t) round(t, d ^ (b & (c ^ d)), 0x5A827999u, sched(t));
#pragma GCC unroll 20
        for (int t = 20; t < 40; ++t) round(t, b ^ c ^ d, 0x6ED9EBA1u, sched(t));
#pragma GCC unroll 20
        for (int t = 40; t < 60; ++t) round(t, (b & c) | (d & (b | c)), 0x8F1BBCDCu, sched(t));
#pragma GCC unroll 20
        for (int t = 60; t < 80; ++t) round(t, b ^ c ^ d, 0xCA62C1D6u, sched(t));
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    std::memcpy(state, h, sizeof(h));
}

}  // namespace detail

namespace {

// Chosen once: the SHA extensions when the processor has them.
const auto kSha1Blocks = [] {
    return detail::have_sha1_extensions() ? &detail::sha1_blocks_extensions
                                          : &detail::sha1_blocks_portable;
}();

}  // namespace

void SHA1::compress(const std::uint8_t* data, std::uint32_t blocks) {
    // Static initialisation order: before kSha1Blocks is set, take the portable loop.
    (kSha1Blocks != nullptr ? kSha1Blocks : &detail::sha1_blocks_portable)(state_, data, blocks);
}

}  // namespace oxacrypt
