// The automatic gain's level meter: the mean square of the last ten
// milliseconds of output, whatever the output rate. One fixed-size meter per
// block length N (a hundredth of a rate, 80 to 30720 samples), each keeping a
// running sum of squares over a ring of groups of four squares, so a group
// costs the same whatever N is and processing never allocates.
//
// Threads: a meter belongs to one thread at a time (the analyser's); it holds
// no lock.
#pragma once

#include <cstdint>
#include <memory>

namespace ovix::mp::rms {

template <class TSample, class TResult>
class IRMS {
public:
    virtual ~IRMS() = default;
    // Feeds the first floor(count / 4) * 4 samples (a count below 4 feeds
    // nothing); answers the mean square after them.
    virtual TResult Process(const TSample* samples, int32_t count) = 0;
    // Kept for the interface's shape: does nothing in this family.
    virtual void Update() = 0;
    // The sum of the squares in the ring over N; a sum that float error drove
    // below zero resets the meter and answers 0.
    virtual TResult GetMeanSquare() = 0;
    // Forgets all history.
    virtual void Reset() = 0;
};

// Block length N (samples); the ring holds floor(N / 4) groups of four, so
// for N = 110, 441, 882 it covers N - 2 or N - 1 samples while the scale stays
// exactly 1 / N.
template <class T, int32_t N>
class alignas(16) StaticBlockRMS final : public IRMS<T, T> {
public:
    static constexpr int32_t kLength = N;
    static constexpr int32_t kGroups = N / 4;

    StaticBlockRMS() { Reset(); }
    T Process(const T* samples, int32_t count) override;
    void Update() override {}
    T GetMeanSquare() override;
    void Reset() override;

private:
    T sum_[2] = {};
    T scale_[2] = {T(1) / T(N), T(1) / T(N)};
    alignas(16) T ring_[kGroups][4] = {};
    int32_t index_ = 0;
};

// The block length the analyser's meter takes for an output rate (bounds
// inclusive: 8000 gives 80, 8001 gives 110, above 2822400 30720).
int32_t LevelMeterLength(int32_t rate);

// A meter of that block length, zeroed (null when the allocation fails).
std::unique_ptr<IRMS<float, float>> CreateLevelMeter(int32_t rate);

}  // namespace ovix::mp::rms
