/*
 * Measures signal power over a sliding window by keeping a running sum of squares. Process
 * replaces the oldest group of four squares in the ring and adds the difference to the sum, and
 * GetMeanSquare scales that sum. CreateLevelMeter maps an output rate to a block length through
 * kRows, then picks the template instance compiled for it. A length therefore has to agree in the
 * table, the switch and the instantiations at the end.
 */
#include "services/level_meter.h"

#include <new>

namespace ovix::mp::rms {

template <class T, int32_t N>
T StaticBlockRMS<T, N>::Process(const T* samples, int32_t count) {
    // Too little input leaves the history alone and repeats the current value.
    if (samples == nullptr || count < 4) return GetMeanSquare();
    // Samples past the last full group are dropped, not carried over: a count of 10 feeds 8.
    const int32_t groups = count / 4;
    T sum = sum_[0];
    int32_t index = index_;
    for (int32_t g = 0; g < groups; ++g, samples += 4) {
        T q[4];
        for (int k = 0; k < 4; ++k) q[k] = samples[k] * samples[k];
        T* slot = ring_[index];
        // New square minus the one leaving the window, so the old slot must be read before it is
        // overwritten below.
        const T d0 = q[0] - slot[0];
        const T d1 = q[1] - slot[1];
        const T d2 = q[2] - slot[2];
        const T d3 = q[3] - slot[3];
        for (int k = 0; k < 4; ++k) slot[k] = q[k];
        // The ring wraps at kGroups, not N: for N = 441 there are 110 groups, and index 109 is
        // followed by 0.
        index = index + 1 == kGroups ? 0 : index + 1;
        sum = sum + ((d0 + d1) + (d2 + d3));
    }
    sum_[0] = sum_[1] = sum;
    index_ = index;
    return GetMeanSquare();
}

template <class T, int32_t N>
T StaticBlockRMS<T, N>::GetMeanSquare() {
    const T value = scale_[0] * sum_[0];
    // Repeated adding and subtracting in floating point can leave a tiny negative sum where the
    // true one is near zero. Resetting clears the ring together with the sum, since the two must
    // describe the same samples.
    if (value < T(0)) {
        Reset();
        return T(0);
    }
    return value;
}

template <class T, int32_t N>
void StaticBlockRMS<T, N>::Reset() {
    sum_[0] = sum_[1] = T(0);
    for (auto& group : ring_)
        for (T& v : group) v = T(0);
    index_ = 0;
}

namespace {

// Rate bound (inclusive) and the block length it takes.
struct SMeterRow {
    int32_t upToRate;
    int32_t length;
};
// Must stay sorted by rate, because the first row whose bound is not exceeded wins: 44100 gives
// 441 and 44101 gives 480. Zero or a negative rate falls into the first row.
constexpr SMeterRow kRows[] = {
    {8000, 80},     {11025, 110},     {16000, 160},     {22050, 220},     {24000, 240},
    {32000, 320},   {44100, 441},     {48000, 480},     {88200, 882},     {96000, 960},
    {176400, 1764}, {192000, 1920},   {352800, 3528},   {384000, 3840},   {705600, 7056},
    {768000, 7680}, {1411200, 14112}, {1536000, 15360}, {2822400, 28224},
};

template <int32_t N>
std::unique_ptr<IRMS<float, float>> Make() {
    return std::unique_ptr<IRMS<float, float>>(new (std::nothrow) StaticBlockRMS<float, N>());
}

}  // namespace

int32_t LevelMeterLength(int32_t rate) {
    for (const SMeterRow& row : kRows)
        if (rate <= row.upToRate) return row.length;
    return 30720;
}

std::unique_ptr<IRMS<float, float>> CreateLevelMeter(int32_t rate) {
    switch (LevelMeterLength(rate)) {
        case 80:
            return Make<80>();
        case 110:
            return Make<110>();
        case 160:
            return Make<160>();
        case 220:
            return Make<220>();
        case 240:
            return Make<240>();
        case 320:
            return Make<320>();
        case 441:
            return Make<441>();
        case 480:
            return Make<480>();
        case 882:
            return Make<882>();
        case 960:
            return Make<960>();
        case 1764:
            return Make<1764>();
        case 1920:
            return Make<1920>();
        case 3528:
            return Make<3528>();
        case 3840:
            return Make<3840>();
        case 7056:
            return Make<7056>();
        case 7680:
            return Make<7680>();
        case 14112:
            return Make<14112>();
        case 15360:
            return Make<15360>();
        case 28224:
            return Make<28224>();
        // Takes 30720, the length above the last row's rate. A table length without a case of its
        // own would land here too and get too long a window.
        default:
            return Make<30720>();
    }
}

// The member templates are defined in this file only, so other files that name one of these types
// link against the instances below.
template class StaticBlockRMS<float, 80>;
template class StaticBlockRMS<float, 110>;
template class StaticBlockRMS<float, 160>;
template class StaticBlockRMS<float, 220>;
template class StaticBlockRMS<float, 240>;
template class StaticBlockRMS<float, 320>;
template class StaticBlockRMS<float, 441>;
template class StaticBlockRMS<float, 480>;
template class StaticBlockRMS<float, 882>;
template class StaticBlockRMS<float, 960>;
template class StaticBlockRMS<float, 1764>;
template class StaticBlockRMS<float, 1920>;
template class StaticBlockRMS<float, 3528>;
template class StaticBlockRMS<float, 3840>;
template class StaticBlockRMS<float, 7056>;
template class StaticBlockRMS<float, 7680>;
template class StaticBlockRMS<float, 14112>;
template class StaticBlockRMS<float, 15360>;
template class StaticBlockRMS<float, 28224>;
template class StaticBlockRMS<float, 30720>;

}  // namespace ovix::mp::rms
