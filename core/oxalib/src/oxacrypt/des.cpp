// DES with combined S-and-P tables: each table maps one 6-bit group of the expanded half
// block straight to its permuted S-box output. The halves are kept rotated left by one bit
// between the initial and final permutations, which lets the expansion groups be read from
// the half block by plain shifts; the tables are built in that rotated layout.

#include <oxalib/oxacrypt/des.h>

#include <array>
#include <bit>
#include <cstring>

namespace oxacrypt {
namespace {

using service::bytes::load32_be;
using std::rotl;
using std::rotr;

// Bit positions below count from 1 at the most significant bit.

constexpr std::uint8_t kPc1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
    35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
    46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4,
};

constexpr std::uint8_t kPc2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32,
};

// Left rotation of the two 28-bit key halves before each round, cumulative.
constexpr std::uint8_t kRotations[16] = {1, 2, 4, 6, 8, 10, 12, 14, 15, 17, 19, 21, 23, 25, 27, 28};

constexpr std::uint8_t kDesSBox[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11},
};

constexpr std::uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                 2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

using SpTables = std::array<std::array<std::uint32_t, 64>, 8>;

// Table k, entry i: S-box k of the 6-bit group i (its outer bits choose the row), placed at
// the box's nibble, permuted by P and rotated left by one bit.
constexpr SpTables make_sp() {
    SpTables sp{};
    for (int k = 0; k < 8; ++k) {
        for (int i = 0; i < 64; ++i) {
            const int row = ((i >> 4) & 2) | (i & 1);
            const int col = (i >> 1) & 15;
            const std::uint32_t s = kDesSBox[k][row * 16 + col];
            const std::uint32_t placed = s << (28 - 4 * k);
            std::uint32_t permuted = 0;
            for (int j = 0; j < 32; ++j)
                if (placed & (0x80000000u >> (kP[j] - 1))) permuted |= 0x80000000u >> j;
            sp[k][i] = (permuted << 1) | (permuted >> 31);
        }
    }
    return sp;
}

constexpr SpTables kSp = make_sp();
static_assert(kSp[0][0] == 0x01010400u && kSp[0][1] == 0 && kSp[0][2] == 0x00010000u &&
                  kSp[0][3] == 0x01010404u,
              "combined S-and-P table layout");

// Exchanges the bits of `a` selected by mask << shift with the bits of `b` selected by mask.
inline void swap_bits(std::uint32_t& a, std::uint32_t& b, int shift, std::uint32_t mask) {
    const std::uint32_t t = ((a >> shift) ^ b) & mask;
    b ^= t;
    a ^= t << shift;
}

}  // namespace

void DES::Base::reset() { std::memset(keys_, 0, sizeof(keys_)); }

void DES::Base::build_schedule(const std::uint8_t* key, EDirection direction) noexcept {
    const std::uint64_t k = (std::uint64_t{load32_be(key)} << 32) | load32_be(key + 4);
    std::uint8_t cd[56];  // permuted choice 1: C in 0..27, D in 28..55
    for (int i = 0; i < 56; ++i) cd[i] = (k >> (64 - kPc1[i])) & 1;

    for (int round = 0; round < 16; ++round) {
        std::uint8_t shifted[56];
        for (int i = 0; i < 28; ++i) {
            shifted[i] = cd[(i + kRotations[round]) % 28];
            shifted[28 + i] = cd[28 + (i + kRotations[round]) % 28];
        }
        std::uint32_t group[8] = {};
        for (int i = 0; i < 48; ++i) group[i / 6] = (group[i / 6] << 1) | shifted[kPc2[i] - 1];
        // Odd groups (1, 3, 5, 7) in the first word, even groups in the second.
        const int at = direction == encrypt ? round : 15 - round;
        keys_[2 * at] = (group[0] << 24) | (group[2] << 16) | (group[4] << 8) | group[6];
        keys_[2 * at + 1] = (group[1] << 24) | (group[3] << 16) | (group[5] << 8) | group[7];
    }
}

void DES::Base::process_block(void* out, const void* in) {
    std::uint32_t w[2];
    load_block(w, in);
    std::uint32_t l = w[0];
    std::uint32_t r = w[1];

    // Initial permutation as a network of bit-group exchanges; leaves both halves rotated
    // left by one bit.
    swap_bits(l, r, 4, 0x0F0F0F0Fu);
    swap_bits(l, r, 16, 0x0000FFFFu);
    swap_bits(r, l, 2, 0x33333333u);
    swap_bits(r, l, 8, 0x00FF00FFu);
    r = rotl(r, 1);
    std::uint32_t t = (l ^ r) & 0xAAAAAAAAu;
    l ^= t;
    r ^= t;
    l = rotl(l, 1);

    const std::uint32_t* key = keys_;
    auto f = [&key](std::uint32_t x) {
        std::uint32_t v = rotr(x, 4) ^ key[0];
        std::uint32_t out = kSp[6][v & 0x3F] | kSp[4][(v >> 8) & 0x3F] | kSp[2][(v >> 16) & 0x3F] |
                            kSp[0][(v >> 24) & 0x3F];
        v = x ^ key[1];
        out |= kSp[7][v & 0x3F] | kSp[5][(v >> 8) & 0x3F] | kSp[3][(v >> 16) & 0x3F] |
               kSp[1][(v >> 24) & 0x3F];
        key += 2;
        return out;
    };
#pragma GCC unroll 8
    for (unsigned round = 0; round < rounds; round += 2) {
        l ^= f(r);
        r ^= f(l);
    }

    // Final permutation, the inverse network, with the halves exchanged.
    r = rotr(r, 1);
    t = (l ^ r) & 0xAAAAAAAAu;
    l ^= t;
    r ^= t;
    l = rotr(l, 1);
    swap_bits(l, r, 8, 0x00FF00FFu);
    swap_bits(l, r, 2, 0x33333333u);
    swap_bits(r, l, 16, 0x0000FFFFu);
    swap_bits(r, l, 4, 0x0F0F0F0Fu);
    w[0] = r;
    w[1] = l;
    store_block(out, w);
}

bool DES::Encryptor::set_key(const void* key, std::uint32_t key_length) {
    if (!valid_key(key, key_length)) return false;
    build_schedule(static_cast<const std::uint8_t*>(key), encrypt);
    return true;
}

}  // namespace oxacrypt
