// The stereo resampler of one engine build behind an interface that names
// neither build, so that resample_bench.cpp can hold both builds side by
// side: resample_bench_engine.cpp is compiled once per build, each copy
// defining its own factory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace resample_bench {

// A streaming stereo converter. Interleaved frames (left, right).
class StereoConverter {
public:
    virtual ~StereoConverter() = default;
    // Converts `frames` frames of `in` in blocks of the converter's block
    // length and appends the output frames to `out`.
    virtual void Convert(const double* in, size_t frames, std::vector<double>& out) = 0;
    // Keeps `frames` frames of `in` in the converter's own sample type, for
    // RunLoaded.
    virtual void Load(const double* in, size_t frames) = 0;
    // Converts the loaded frames once more, in blocks, as a player would;
    // returns a value of the output so that the work cannot be left out.
    virtual double RunLoaded() = 0;
};

// The engine's pair chain for a quality value (6, 7, 9 or 10) in the 64-bit
// build (double pairs) and the 32-bit build (float pairs).
std::unique_ptr<StereoConverter> MakeEngine64(uint32_t quality, uint32_t from, uint32_t to,
                                              int32_t block);
std::unique_ptr<StereoConverter> MakeEngine32(uint32_t quality, uint32_t from, uint32_t to,
                                              int32_t block);

}  // namespace resample_bench
