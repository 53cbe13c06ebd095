// Twofish with fully keyed S-boxes: the key-dependent byte substitutions and the MDS matrix
// are folded into four 256-entry word tables when the key is set.

#include <oxalib/oxacrypt/twofish.h>

#include <array>
#include <bit>
#include <cstring>

namespace oxacrypt {
namespace {

using service::bytes::load32_le;
using std::rotl;
using std::rotr;

using Nibbles = std::array<std::array<std::uint8_t, 16>, 4>;

// The 4-bit tables t0..t3 from which the fixed permutations q0 and q1 are built.
constexpr Nibbles kQ0Nibbles = {{
    {0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4},
    {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD},
    {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1},
    {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA},
}};
constexpr Nibbles kQ1Nibbles = {{
    {0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5},
    {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8},
    {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF},
    {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA},
}};

constexpr std::array<std::uint8_t, 256> make_q(const Nibbles& t) {
    auto ror4 = [](unsigned x) { return ((x >> 1) | (x << 3)) & 15; };
    std::array<std::uint8_t, 256> q{};
    for (unsigned x = 0; x < 256; ++x) {
        unsigned a = x >> 4, b = x & 15;
        unsigned a1 = a ^ b, b1 = (a ^ ror4(b) ^ (8 * a)) & 15;
        unsigned a2 = t[0][a1], b2 = t[1][b1];
        unsigned a3 = a2 ^ b2, b3 = (a2 ^ ror4(b2) ^ (8 * a2)) & 15;
        unsigned a4 = t[2][a3], b4 = t[3][b3];
        q[x] = static_cast<std::uint8_t>((b4 << 4) | a4);
    }
    return q;
}

constexpr auto kQ0 = make_q(kQ0Nibbles);
constexpr auto kQ1 = make_q(kQ1Nibbles);
static_assert(kQ0[0] == 0xA9 && kQ0[1] == 0x67 && kQ0[2] == 0xB3 && kQ0[3] == 0xE8, "q0");
static_assert(kQ1[0] == 0x75 && kQ1[1] == 0xF3 && kQ1[2] == 0xC6 && kQ1[3] == 0xF4, "q1");

// Multiplication in GF(2^8) modulo the given polynomial.
constexpr std::uint8_t gf_mul(std::uint8_t a, std::uint8_t b, unsigned poly) {
    unsigned r = 0, x = a;
    for (; b != 0; b >>= 1) {
        if (b & 1) r ^= x;
        x <<= 1;
        if (x & 0x100) x ^= poly;
    }
    return static_cast<std::uint8_t>(r);
}

constexpr unsigned kMdsPoly = 0x169;
constexpr unsigned kRsPoly = 0x14D;

constexpr std::uint8_t kMds[4][4] = {
    {0x01, 0xEF, 0x5B, 0x5B},
    {0x5B, 0xEF, 0xEF, 0x01},
    {0xEF, 0x5B, 0x01, 0xEF},
    {0xEF, 0x01, 0xEF, 0x5B},
};

constexpr std::uint8_t kRs[4][8] = {
    {0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
    {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
    {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
    {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03},
};

// Column j of the MDS matrix times y, as a little-endian word.
constexpr std::uint32_t mds_column(int j, std::uint8_t y) {
    std::uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w |= std::uint32_t{gf_mul(kMds[i][j], y, kMdsPoly)} << (8 * i);
    return w;
}

using MdsTables = std::array<std::array<std::uint32_t, 256>, 4>;
constexpr MdsTables make_mds() {
    MdsTables m{};
    for (int j = 0; j < 4; ++j)
        for (unsigned y = 0; y < 256; ++y) m[j][y] = mds_column(j, static_cast<std::uint8_t>(y));
    return m;
}
constexpr MdsTables kMdsTables = make_mds();

inline std::uint8_t byte_of(std::uint32_t w, int i) {
    return static_cast<std::uint8_t>(w >> (8 * i));
}

// The chain of q permutations and key bytes of the function h for byte position j (0..3),
// with k key words l[0..k-1] (l[0] applied last).
inline std::uint8_t h_byte(int j, std::uint8_t y, const std::uint32_t* l, int k) {
    // Which permutation is applied at each stage, by byte position: stage for l[3], l[2],
    // l[1], l[0], and the final one.
    static constexpr bool kUseQ1[5][4] = {
        {true, false, false, true},  // before xor with l[3]
        {true, true, false, false},  // before xor with l[2]
        {false, true, false, true},  // before xor with l[1]
        {false, false, true, true},  // before xor with l[0]
        {true, false, true, false},  // final
    };
    auto q = [](bool one, std::uint8_t v) { return one ? kQ1[v] : kQ0[v]; };
    if (k == 4) y = q(kUseQ1[0][j], y) ^ byte_of(l[3], j);
    if (k >= 3) y = q(kUseQ1[1][j], y) ^ byte_of(l[2], j);
    y = q(kUseQ1[2][j], y) ^ byte_of(l[1], j);
    y = q(kUseQ1[3][j], y) ^ byte_of(l[0], j);
    return q(kUseQ1[4][j], y);
}

inline std::uint32_t h(std::uint32_t x, const std::uint32_t* l, int k) {
    std::uint32_t z = 0;
    for (int j = 0; j < 4; ++j) z ^= kMdsTables[j][h_byte(j, byte_of(x, j), l, k)];
    return z;
}

}  // namespace

void TwoFish::Base::reset() {
    std::memset(k_, 0, sizeof(k_));
    std::memset(s_, 0, sizeof(s_));
}

bool TwoFish::Base::set_key(const void* key, std::uint32_t key_length) {
    if (!valid_key(key, key_length)) return false;

    // Zero-pad to 16, 24 or 32 bytes.
    std::uint8_t m[32] = {};
    std::memcpy(m, key, key_length);
    const int k = key_length <= 16 ? 2 : key_length <= 24 ? 3 : 4;

    std::uint32_t even[4] = {}, odd[4] = {}, sbox_key[4] = {};
    for (int i = 0; i < k; ++i) {
        even[i] = load32_le(m + 8 * i);
        odd[i] = load32_le(m + 8 * i + 4);
        // Reed-Solomon code of key bytes 8i..8i+7; the words are used in reverse order.
        std::uint32_t s = 0;
        for (int r = 0; r < 4; ++r) {
            std::uint8_t v = 0;
            for (int c = 0; c < 8; ++c) v ^= gf_mul(kRs[r][c], m[8 * i + c], kRsPoly);
            s |= std::uint32_t{v} << (8 * r);
        }
        sbox_key[k - 1 - i] = s;
    }

    constexpr std::uint32_t rho = 0x01010101u;
    for (int i = 0; i < 20; ++i) {
        const std::uint32_t a = h(2 * i * rho, even, k);
        const std::uint32_t b = rotl(h((2 * i + 1) * rho, odd, k), 8);
        k_[2 * i] = a + b;
        k_[2 * i + 1] = rotl(a + 2 * b, 9);
    }
    for (int j = 0; j < 4; ++j)
        for (unsigned v = 0; v < 256; ++v)
            s_[j][v] = kMdsTables[j][h_byte(j, static_cast<std::uint8_t>(v), sbox_key, k)];
    std::memset(m, 0, sizeof(m));
    return true;
}

void TwoFish::Encryptor::process_block(void* out, const void* in) {
    std::uint32_t w[4];
    load_block(w, in);
    auto g0 = [this](std::uint32_t x) {
        return s_[0][x & 0xFF] ^ s_[1][(x >> 8) & 0xFF] ^ s_[2][(x >> 16) & 0xFF] ^ s_[3][x >> 24];
    };
    std::uint32_t r0 = w[0] ^ k_[0], r1 = w[1] ^ k_[1], r2 = w[2] ^ k_[2], r3 = w[3] ^ k_[3];
#pragma GCC unroll 8
    for (unsigned round = 0; round < rounds; round += 2) {
        std::uint32_t t0 = g0(r0);
        std::uint32_t t1 = g0(rotl(r1, 8));
        r2 = rotr(r2 ^ (t0 + t1 + k_[2 * round + 8]), 1);
        r3 = rotl(r3, 1) ^ (t0 + 2 * t1 + k_[2 * round + 9]);
        t0 = g0(r2);
        t1 = g0(rotl(r3, 8));
        r0 = rotr(r0 ^ (t0 + t1 + k_[2 * round + 10]), 1);
        r1 = rotl(r1, 1) ^ (t0 + 2 * t1 + k_[2 * round + 11]);
    }
    // The last exchange of halves is undone by the output order.
    w[0] = r2 ^ k_[4];
    w[1] = r3 ^ k_[5];
    w[2] = r0 ^ k_[6];
    w[3] = r1 ^ k_[7];
    store_block(out, w);
}

}  // namespace oxacrypt
