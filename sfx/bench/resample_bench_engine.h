// The resampler of one engine build behind interfaces that name neither
// build, so that resample_bench.cpp can hold both builds side by side:
// resample_bench_engine.cpp is compiled once per build, each copy defining
// its own factories.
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

// A sound's resampler as the mix kernels drive it: set up for a mix block of
// `mixFrames` frames, then fed its own block of source frames per run (the
// channels as a pair for two, one chain each on the worker pool for more).
class MixDrivenConverter {
public:
    virtual ~MixDrivenConverter() = default;
    // Keeps `frames` interleaved frames of `in` in the converter's own
    // sample type.
    virtual void Load(const double* in, size_t frames) = 0;
    // Converts the loaded frames once; returns a value of the output so that
    // the work cannot be left out.
    virtual double RunLoaded() = 0;
    // Of the last RunLoaded: the resampler's runs and its output frames.
    virtual int64_t Runs() const = 0;
    virtual int64_t Outputs() const = 0;
    // Source frames a run is fed.
    virtual size_t BlockFrames() const = 0;
};

// The sound resampler for a quality value, in the 64-bit and the 32-bit build.
std::unique_ptr<MixDrivenConverter> MakeMixDriven64(uint32_t quality, uint32_t channels,
                                                    uint32_t from, uint32_t to, int32_t mixFrames);
std::unique_ptr<MixDrivenConverter> MakeMixDriven32(uint32_t quality, uint32_t channels,
                                                    uint32_t from, uint32_t to, int32_t mixFrames);

// From the next run on, the engine's kernels built for AVX-512 are left out
// (the AVX2 ones run where the processor has them) or picked again; both
// builds.
void LeaveOutAvx512Kernels(bool leaveOut);
// The transforms of a build's pair type alone, on the kernels of a vector
// width: a forward transform of 2^bits points and the inverse of its product
// with a kernel of 2/n (real parts), which gives the input back, so that the
// round trips can follow one another on the same array.
enum class KernelWidth { k512, k256 };
class PairTransform {
public:
    virtual ~PairTransform() = default;
    // One round trip on the kernels of the width (the switch is set on each
    // call, so that widths can alternate); returns a value of the result.
    virtual double Run() = 0;
};
std::unique_ptr<PairTransform> MakePairTransform64(int32_t bits, KernelWidth width);
std::unique_ptr<PairTransform> MakePairTransform32(int32_t bits, KernelWidth width);

}  // namespace resample_bench
