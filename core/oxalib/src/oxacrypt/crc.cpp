// Reflected CRC-32 and CRC-64.
//
// The reference form is one byte per step through a 256-entry table. Here runs go eight bytes
// per step through eight derived tables (slicing by eight), and on x86-64 processors with
// carry-less multiplication through 128-bit folding; both give exactly the bytewise result
// for every length and alignment (the tests compare them with zlib and liblzma).

#include <oxalib/oxacrypt/crc.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace oxacrypt {
namespace {

using service::bytes::load64_le;

// Reflected polynomials (bit i of the value is the coefficient of x^(width - 1 - i)).
constexpr std::uint32_t kPoly32 = 0xEDB88320u;
constexpr std::uint64_t kPoly64 = 0xC96C5795D7870F42ull;

template <class T>
constexpr std::array<std::array<T, 256>, 8> make_tables(T poly) {
    std::array<std::array<T, 256>, 8> t{};
    for (unsigned i = 0; i < 256; ++i) {
        T c = i;
        for (int b = 0; b < 8; ++b) c = (c & 1) ? (c >> 1) ^ poly : c >> 1;
        t[0][i] = c;
    }
    // t[k][i]: the byte i followed by k zero bytes.
    for (unsigned k = 1; k < 8; ++k)
        for (unsigned i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}

constexpr auto kTable32 = make_tables<std::uint32_t>(kPoly32);
constexpr auto kTable64 = make_tables<std::uint64_t>(kPoly64);
static_assert(kTable64[0][1] == 0xB32E4CBE03A75F6Full, "ECMA-182 reflected table");

// The eight-byte step on a word already mixed with the register.
template <class T>
inline T step8(std::uint64_t q, const std::array<std::array<T, 256>, 8>& t) noexcept {
    return static_cast<T>(t[7][q & 0xFF] ^ t[6][(q >> 8) & 0xFF] ^ t[5][(q >> 16) & 0xFF] ^
                          t[4][(q >> 24) & 0xFF] ^ t[3][(q >> 32) & 0xFF] ^ t[2][(q >> 40) & 0xFF] ^
                          t[1][(q >> 48) & 0xFF] ^ t[0][q >> 56]);
}

// The first n (1..7) bytes at p as a little-endian word, read with overlapping loads.
inline std::uint64_t load_short(const std::uint8_t* p, std::size_t n) noexcept {
    auto load = [p](std::size_t at, std::size_t width) {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < width; ++i) v |= std::uint64_t{p[at + i]} << (8 * i);
        return v;
    };
    if (n >= 4) return load(0, 4) | (load(n - 4, 4) << (8 * (n - 4)));
    if (n >= 2) return load(0, 2) | (load(n - 2, 2) << (8 * (n - 2)));
    return p[0];
}

// Eight bytes per step (slicing by eight), then the tail of 1 to 7 bytes in one more step:
// the tail, mixed with the register, is moved to the top of the word, since zero bytes in
// front of it add nothing, and the register bits beyond the tail are shifted down. Equal to
// the bytewise table CRC for any length and alignment.
template <class T>
T crc_sliced(T crc, const std::uint8_t* p, std::size_t n,
             const std::array<std::array<T, 256>, 8>& t) noexcept {
    const bool long_run = n >= 8;
    for (; n >= 8; n -= 8, p += 8) crc = step8(load64_le(p) ^ crc, t);
    if (n == 0) return crc;
    const unsigned shift = static_cast<unsigned>(64 - 8 * n);
    // After a long run the eight bytes ending with the tail are all ours to read.
    const std::uint64_t top =
        long_run ? (load64_le(p + n - 8) >> shift) << shift : load_short(p, n) << shift;
    const T rest = n < sizeof(T) ? static_cast<T>(crc >> (8 * n)) : 0;
    return rest ^ step8(top ^ (std::uint64_t{crc} << shift), t);
}

#if defined(__x86_64__)

// ---- Folding with carry-less multiplication ------------------------------------------------
//
// A 128-bit lane loaded little-endian holds, in bit i, the coefficient of x^(127 - i) of its
// 16 bytes. Moving a lane forward by D bits multiplies it by x^D modulo the polynomial:
// its low half (the high-degree coefficients) by x^(D + 64) and its high half by x^D. The
// carry-less product of two reflected 64-bit values comes out one place short of the lane's
// alignment, so the constants are x^(D + 63) and x^(D - 1) modulo the polynomial, reflected.
// What remains after folding is a 16-byte message with the same CRC from a zero register.
// A tail shorter than a block joins it first: the block's leading bytes, moved one block
// forward, are folded into the last 16 bytes of the data. CRC-64 then reduces the block by
// Barrett reduction; CRC-32 finishes it with the tables.

// x^n modulo the full polynomial of the given width (normal bit order, bit j = x^j).
constexpr std::uint64_t xpow_mod(unsigned n, std::uint64_t normal_poly, unsigned width) {
    const std::uint64_t top = std::uint64_t{1} << (width - 1);
    const std::uint64_t mask = width == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
    std::uint64_t r = 1;  // x^0
    for (unsigned i = 0; i < n; ++i) {
        const bool carry = (r & top) != 0;
        r = (r << 1) & mask;
        if (carry) r ^= normal_poly;
    }
    return r;
}

constexpr std::uint64_t reflect64(std::uint64_t v) {
    std::uint64_t r = 0;
    for (int i = 0; i < 64; ++i)
        if (v & (std::uint64_t{1} << i)) r |= std::uint64_t{1} << (63 - i);
    return r;
}

// floor(x^128 / (x^64 + low)) without its x^64 term, normal bit order.
constexpr std::uint64_t barrett_mu64(std::uint64_t low) {
    unsigned __int128 rem = static_cast<unsigned __int128>(low) << 64;  // x^128 - x^64 * P
    std::uint64_t q = 0;
    for (int i = 127; i >= 64; --i) {
        if ((rem >> i) & 1) {
            q |= std::uint64_t{1} << (i - 64);
            rem ^= (static_cast<unsigned __int128>(1) << i) ^
                   (static_cast<unsigned __int128>(low) << (i - 64));
        }
    }
    return q;
}

struct FoldConstants {
    std::uint64_t k[4][2];  // {low half, high half} for D = 512, 384, 256, 128
};

constexpr FoldConstants make_fold(std::uint64_t normal_poly, unsigned width) {
    FoldConstants c{};
    const unsigned d[4] = {512, 384, 256, 128};
    for (int i = 0; i < 4; ++i) {
        c.k[i][0] = reflect64(xpow_mod(d[i] + 63, normal_poly, width));
        c.k[i][1] = reflect64(xpow_mod(d[i] - 1, normal_poly, width));
    }
    return c;
}

constexpr std::uint64_t kNormal32 = 0x04C11DB7ull;
constexpr std::uint64_t kNormal64 = 0x42F0E1EBA9EA3693ull;
constexpr FoldConstants kFold32 = make_fold(kNormal32, 32);
constexpr FoldConstants kFold64 = make_fold(kNormal64, 64);
static_assert(reflect64(kNormal64) == kPoly64, "reflected ECMA-182 polynomial");

// CRC-64 reduction of a block X: X * x^64 == H * x^128 + L * x^64 (H, L its halves); the
// first product folds to Y of 128 bits, and Barrett with mu = floor(x^128 / P) divides it.
constexpr std::uint64_t kReduce64K = reflect64(xpow_mod(127, kNormal64, 64));
constexpr std::uint64_t kReduce64Mu = reflect64(barrett_mu64(kNormal64));

// Byte shuffles with zero fill, taken 16 bytes from an offset: from kShift + 16 + s moves
// bytes s places down, from kShift + 16 - s moves them s places up. kKeepTop + r keeps the
// top r bytes.
alignas(16) constexpr std::uint8_t kShift[48] = {
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
    0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
};
alignas(16) constexpr std::uint8_t kKeepTop[32] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
};

#define OXA_CLMUL __attribute__((target("pclmul,sse4.1,ssse3")))

OXA_CLMUL inline __m128i fold(__m128i x, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

OXA_CLMUL inline __m128i load128(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

OXA_CLMUL inline __m128i constant(const FoldConstants& c, int i) {
    return _mm_set_epi64x(static_cast<long long>(c.k[i][1]), static_cast<long long>(c.k[i][0]));
}

// Folds n >= 16 bytes, tail included, into one block with the same CRC from a zero register.
// `crc` is the register, XORed into the first bytes as a reflected CRC does. Runs of 64 bytes
// and more go four lanes at a time.
OXA_CLMUL inline __m128i fold_all(std::uint64_t crc, const std::uint8_t* p, std::size_t n,
                                  const FoldConstants& c) {
    const __m128i k128 = constant(c, 3);
    __m128i x = _mm_xor_si128(load128(p), _mm_cvtsi64_si128(static_cast<long long>(crc)));
    std::size_t used = 16;
    if (n >= 64) {
        const __m128i k512 = constant(c, 0);
        __m128i x0 = x;
        __m128i x1 = load128(p + 16);
        __m128i x2 = load128(p + 32);
        __m128i x3 = load128(p + 48);
        for (used = 64; n - used >= 64; used += 64) {
            x0 = _mm_xor_si128(fold(x0, k512), load128(p + used));
            x1 = _mm_xor_si128(fold(x1, k512), load128(p + used + 16));
            x2 = _mm_xor_si128(fold(x2, k512), load128(p + used + 32));
            x3 = _mm_xor_si128(fold(x3, k512), load128(p + used + 48));
        }
        x = _mm_xor_si128(_mm_xor_si128(fold(x0, constant(c, 1)), fold(x1, constant(c, 2))),
                          _mm_xor_si128(fold(x2, k128), x3));
    }
    for (; n - used >= 16; used += 16) x = _mm_xor_si128(fold(x, k128), load128(p + used));
    const std::size_t r = n - used;
    if (r != 0) {
        // The message is now X (16 bytes) then r tail bytes, or equally 16 - r zero bytes and
        // the first r bytes of X, then the last 16 bytes of the message.
        const __m128i head = _mm_shuffle_epi8(x, load128(kShift + r));
        const __m128i last =
            _mm_or_si128(_mm_shuffle_epi8(x, load128(kShift + 16 + r)),
                         _mm_and_si128(load128(p + n - 16), load128(kKeepTop + r)));
        x = _mm_xor_si128(fold(head, k128), last);
    }
    return x;
}

OXA_CLMUL std::uint64_t crc64_clmul(std::uint64_t crc, const std::uint8_t* p, std::size_t n) {
    const __m128i x = fold_all(crc, p, n, kFold64);
    // Y = H * x^128 (folded) + L * x^64.
    const __m128i y = _mm_xor_si128(
        _mm_clmulepi64_si128(x, _mm_cvtsi64_si128(static_cast<long long>(kReduce64K)), 0x00),
        _mm_srli_si128(x, 8));
    const auto yh = static_cast<std::uint64_t>(_mm_cvtsi128_si64(y));
    const auto yl = static_cast<std::uint64_t>(_mm_extract_epi64(y, 1));
    // Quotient: yh * mu / x^64, mu = x^64 + mu'; the products come out one place short.
    const __m128i t =
        _mm_clmulepi64_si128(y, _mm_cvtsi64_si128(static_cast<long long>(kReduce64Mu)), 0x00);
    const std::uint64_t q = yh ^ (static_cast<std::uint64_t>(_mm_cvtsi128_si64(t)) << 1);
    // Remainder: yl minus the low half of q * P (only P's low terms reach it).
    const __m128i u =
        _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(q)),
                             _mm_cvtsi64_si128(static_cast<long long>(kPoly64)), 0x00);
    const auto lo = static_cast<std::uint64_t>(_mm_cvtsi128_si64(u));
    const auto hi = static_cast<std::uint64_t>(_mm_extract_epi64(u, 1));
    return yl ^ ((hi << 1) | (lo >> 63));
}

OXA_CLMUL std::uint32_t crc32_clmul(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
    const __m128i x = fold_all(crc, p, n, kFold32);
    const auto lo = static_cast<std::uint64_t>(_mm_cvtsi128_si64(x));
    const auto hi = static_cast<std::uint64_t>(_mm_extract_epi64(x, 1));
    return step8(hi ^ step8(lo, kTable32), kTable32);
}

#undef OXA_CLMUL

// Static initialisers may run before the compiler's own processor detection: ask it first.
const bool kHaveClmul = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1") &&
           __builtin_cpu_supports("ssse3");
}();

#else
constexpr bool kHaveClmul = false;
#endif  // __x86_64__

// Below this the tables are as fast as setting up the folding (which needs a whole block).
constexpr std::size_t kFoldMin = 16;

}  // namespace

namespace detail {

std::uint32_t crc32_portable(std::uint32_t crc, const std::uint8_t* p, std::size_t n) noexcept {
    return crc_sliced(crc, p, n, kTable32);
}

std::uint64_t crc64_portable(std::uint64_t crc, const std::uint8_t* p, std::size_t n) noexcept {
    return crc_sliced(crc, p, n, kTable64);
}

bool have_crc_folding() noexcept { return kHaveClmul; }

std::uint32_t crc32_folding(std::uint32_t crc, const std::uint8_t* p, std::size_t n) noexcept {
#if defined(__x86_64__)
    if (n >= kFoldMin) return crc32_clmul(crc, p, n);
#endif
    return crc_sliced(crc, p, n, kTable32);
}

std::uint64_t crc64_folding(std::uint64_t crc, const std::uint8_t* p, std::size_t n) noexcept {
#if defined(__x86_64__)
    if (n >= kFoldMin) return crc64_clmul(crc, p, n);
#endif
    return crc_sliced(crc, p, n, kTable64);
}

}  // namespace detail

void CRC32::update(const void* data, std::uint32_t length) {
    if (length == 0) return;
    const auto* p = static_cast<const std::uint8_t*>(data);
    value_ = kHaveClmul ? detail::crc32_folding(value_, p, length)
                        : detail::crc32_portable(value_, p, length);
}

void CRC32::finalize(void* out) {
    const std::uint32_t v = ~value_;
    service::bytes::store32_le(static_cast<std::uint8_t*>(out), v);
    value_ = initial_;
}

void CRC64::update(const void* data, std::uint32_t length) {
    if (length == 0) return;
    const auto* p = static_cast<const std::uint8_t*>(data);
    value_ = kHaveClmul ? detail::crc64_folding(value_, p, length)
                        : detail::crc64_portable(value_, p, length);
}

void CRC64::finalize(void* out) {
    service::bytes::store64_le(static_cast<std::uint8_t*>(out), ~value_);
    value_ = initial_;
}

}  // namespace oxacrypt
