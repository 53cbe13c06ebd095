// The shared Mersenne Twister and the conversions of its outputs.

#include "oxalib/random.h"

#include <atomic>
#include <cmath>
#include <ctime>

#include "oxalib/mutex.h"

namespace oxa::random {

namespace {

constexpr int kN = 624;
constexpr int kM = 397;
constexpr std::uint32_t kMatrixA = 0x9908b0dfu;
constexpr std::uint32_t kUpperMask = 0x80000000u;
constexpr std::uint32_t kLowerMask = 0x7fffffffu;

struct shared_generator {
    // Guards gen. Constant-initialised to free, so draws from other load-time initialisers
    // are safe whatever the initialisation order.
    std::atomic<std::uint32_t> lock{0};
    mt19937 gen{static_cast<std::uint32_t>(std::time(nullptr))};
};

shared_generator& shared() {
    static shared_generator g;
    return g;
}

// Seeds the shared sequence when the library loads rather than at its first draw.
const bool g_seeded_at_load = (shared(), true);

std::uint32_t draw() {
    shared_generator& g = shared();
    oxa::threads::spin_guard guard(g.lock);
    return g.gen.next();
}

}  // namespace

void mt19937::seed(std::uint32_t seed) {
    state_[0] = seed;
    for (int i = 1; i < kN; ++i) {
        const std::uint32_t prev = state_[i - 1];
        state_[i] = 1812433253u * (prev ^ (prev >> 30)) + static_cast<std::uint32_t>(i);
    }
    index_ = kN;  // the first draw regenerates
}

void mt19937::regenerate() {
    int k = 0;
    for (; k < kN - kM; ++k) {
        const std::uint32_t y = (state_[k] & kUpperMask) | (state_[k + 1] & kLowerMask);
        state_[k] = state_[k + kM] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
    }
    for (; k < kN - 1; ++k) {
        const std::uint32_t y = (state_[k] & kUpperMask) | (state_[k + 1] & kLowerMask);
        state_[k] = state_[k + (kM - kN)] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
    }
    const std::uint32_t y = (state_[kN - 1] & kUpperMask) | (state_[0] & kLowerMask);
    state_[kN - 1] = state_[kM - 1] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
    for (int i = 0; i < kN; ++i) {
        std::uint32_t t = state_[i];
        t ^= t >> 11;
        t ^= (t << 7) & 0x9d2c5680u;
        t ^= (t << 15) & 0xefc60000u;
        t ^= t >> 18;
        tempered_[i] = t;
    }
    index_ = 0;
}

std::uint32_t next_u32() { return draw(); }

std::uint32_t next_bits(std::uint32_t shift) { return draw() >> (shift & 31u); }

std::uint32_t below(std::uint32_t n) {
    const std::uint32_t r = draw();
    // round(x) as std::round, without the library call or a jump on the fraction (a shuffle
    // draws once per step, and which way a draw rounds is a coin toss).
    const float x = static_cast<float>(n) * 0x1p-32f * static_cast<float>(r);
    // The truncation of x + 0.5 in double is round(x): from 0.5 up x has 24 significant bits
    // none below 2^-24 and is at most 2^32, so the sum is exact; below 0.5 it stays under 1.
    // One addition and one conversion after the product (the draw waits for them; the
    // truncation and the fraction took twice as long).
    const auto v = static_cast<std::int64_t>(static_cast<double>(x) + 0.5);
    // Above 2^24 float(n) and float(r) round, so the product can pass n and, near the top of
    // the range, reach 2^32; the result is kept in 0..n.
    if (v >= (std::int64_t{1} << 32)) return n;
    return v < static_cast<std::int64_t>(n) ? static_cast<std::uint32_t>(v) : n;
}

double next_unit() { return static_cast<double>(draw()) * (1.0 / 4294967295.0); }

float next_unit_float() { return static_cast<float>(draw()) * 0x1p-32f; }

namespace testing {
void reseed(std::uint32_t seed) {
    shared_generator& g = shared();
    oxa::threads::spin_guard guard(g.lock);
    g.gen.seed(seed);
}
}  // namespace testing

}  // namespace oxa::random
