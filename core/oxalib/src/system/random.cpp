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

std::uint32_t below(std::uint32_t n) { return below_of(n, draw()); }

std::uint32_t below(std::uint32_t n, std::uint32_t& following) {
    shared_generator& g = shared();
    std::uint32_t r = 0;
    {
        oxa::threads::spin_guard guard(g.lock);
        r = g.gen.next();
        following = g.gen.peek();
    }
    return below_of(n, r);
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
