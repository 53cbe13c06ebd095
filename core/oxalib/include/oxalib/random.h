#pragma once
// The process-wide random sequence: one Mersenne Twister (MT19937), seeded from the clock in
// whole seconds when the library loads and shared by every thread. Each draw takes the
// generator's spin lock for one output, so draws from several threads interleave outputs of
// the one sequence. Not for cryptographic use.

#include <cstdint>

namespace oxa::random {

// The next 32-bit output.
std::uint32_t next_u32();
// The next output shifted right by (shift & 31).
std::uint32_t next_bits(std::uint32_t shift);
// An integer in 0..n inclusive: round(n * 2^-32 * r) in single precision. 0 and n come up half
// as often as the values between.
std::uint32_t below(std::uint32_t n);
// As below(n), and in `following` the output the next draw takes unless another thread draws
// (or the sequence is reseeded) first. Reading it does not advance the sequence: a caller that
// draws again soon can ask for what that draw will read while this one's reads are on the way,
// and checks the real draw against it.
std::uint32_t below(std::uint32_t n, std::uint32_t& following);
// What below(n) answers for the output r.
inline std::uint32_t below_of(std::uint32_t n, std::uint32_t r) {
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
// A double in [0, 1], both ends included.
double next_unit();
// A float in [0, 1]; 1 can occur.
float next_unit_float();

// The generator: 624 state words and the index of the next word, as in the reference
// MT19937 (init_genrand and genrand_int32). Not locked; the shared sequence wraps one. Each
// regeneration also tempers its 624 outputs at once, so a draw is one load (a shuffle waits
// for its draw's output before anything else).
class mt19937 {
public:
    explicit mt19937(std::uint32_t seed = 5489u) { this->seed(seed); }
    void seed(std::uint32_t seed);
    // Inline: a shared draw is this load under the lock.
    std::uint32_t next() {
        if (index_ >= kWords) regenerate();
        return tempered_[index_++];
    }
    // The output next() gives next, without taking it (regenerating early leaves the outputs
    // as they were: only next() and seed() change the state).
    std::uint32_t peek() {
        if (index_ >= kWords) regenerate();
        return tempered_[index_];
    }

private:
    static constexpr std::uint32_t kWords = 624;
    void regenerate();

    std::uint32_t state_[kWords];
    std::uint32_t tempered_[kWords];  // the outputs of the state as it stands
    std::uint32_t index_;
};

namespace testing {
// Restarts the shared sequence from `seed`, so that tests can compare it with the reference.
void reseed(std::uint32_t seed);
}  // namespace testing

}  // namespace oxa::random
