#include <oxalib/mutex.h>
#include <oxalib/oxacrypt/gost.h>

#include <bit>
#include <cstring>
#include <mutex>

namespace oxacrypt {
namespace {

// Row r substitutes the 4-bit group r (bits 4r..4r+3) of the round function's input.
constexpr std::uint8_t kGostSBox[8][16] = {
    {4, 10, 9, 2, 13, 8, 0, 14, 6, 11, 1, 12, 7, 15, 5, 3},
    {14, 11, 4, 12, 6, 13, 15, 10, 2, 3, 8, 1, 0, 7, 5, 9},
    {5, 8, 1, 13, 10, 3, 4, 2, 14, 15, 12, 7, 6, 0, 9, 11},
    {7, 13, 10, 1, 0, 8, 9, 15, 14, 4, 6, 12, 11, 2, 5, 3},
    {6, 12, 7, 1, 5, 15, 13, 8, 4, 10, 9, 14, 0, 3, 11, 2},
    {4, 11, 10, 0, 7, 2, 1, 13, 3, 6, 8, 5, 9, 12, 15, 14},
    {13, 11, 4, 1, 3, 15, 5, 9, 0, 10, 14, 7, 6, 8, 2, 12},
    {1, 15, 13, 0, 5, 7, 10, 4, 9, 2, 3, 14, 6, 11, 8, 12},
};

// The S-box folded into one table per input byte, both nibbles substituted and the result
// already rotated left by 11. Shared by every instance; built once under the spin lock and
// only read afterwards.
std::uint32_t g_tables[4][256];
bool g_tables_built = false;            // guarded by g_tables_lock
oxa::threads::spin_lock g_tables_lock;  // guards the build of g_tables

void build_tables() {
    std::lock_guard<oxa::threads::spin_lock> hold(g_tables_lock);
    if (g_tables_built) return;
    for (int b = 0; b < 4; ++b) {
        for (int v = 0; v < 256; ++v) {
            const std::uint32_t sub =
                (std::uint32_t{kGostSBox[2 * b + 1][v >> 4]} << 4) | kGostSBox[2 * b][v & 15];
            g_tables[b][v] = std::rotl(sub << (8 * b), 11);
        }
    }
    g_tables_built = true;
}

inline std::uint32_t f(std::uint32_t x) noexcept {
    return g_tables[0][x & 0xFF] ^ g_tables[1][(x >> 8) & 0xFF] ^ g_tables[2][(x >> 16) & 0xFF] ^
           g_tables[3][x >> 24];
}

}  // namespace

GOST::Base::Base() {
    build_tables();
    reset();
}

void GOST::Base::reset() { std::memset(block_, 0, sizeof(block_)); }

bool GOST::Base::set_key(const void* key, std::uint32_t key_length) {
    if (!valid_key(key, key_length)) return false;
    const auto* k = static_cast<const std::uint8_t*>(key);
    for (unsigned i = 0; i < 8; ++i) block_[i] = service::bytes::load32_le(k + 4 * i);
    return true;
}

void GOST::Encryptor::process_block(void* out, const void* in) {
    std::uint32_t w[2];
    load_block(w, in);
    std::uint32_t n1 = w[0];
    std::uint32_t n2 = w[1];
    const std::uint32_t* k = block_;
    // K0..K7 three times, then K7..K0.
    for (int pass = 0; pass < 3; ++pass) {
#pragma GCC unroll 4
        for (int i = 0; i < 8; i += 2) {
            n2 ^= f(n1 + k[i]);
            n1 ^= f(n2 + k[i + 1]);
        }
    }
#pragma GCC unroll 4
    for (int i = 7; i > 0; i -= 2) {
        n2 ^= f(n1 + k[i]);
        n1 ^= f(n2 + k[i - 1]);
    }
    w[0] = n2;
    w[1] = n1;
    store_block(out, w);
}

}  // namespace oxacrypt
