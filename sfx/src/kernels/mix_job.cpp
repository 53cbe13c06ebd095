// Family choice and the per-sound parameter helpers of the mix jobs.
#include "kernels/mix_job.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace ovix::OVIX_SFX_NS {

// Turns a sound's format, gains and rates into the values the mix kernels run on. The family
// decides which sample layout is read, and a format without one yields None instead of being taken
// for a neighbouring width. Gains and step are computed in the build's bus precision, and their
// unity results let a caller recognise sounds that need no gain or resampling. The gain index ties
// source channels to the matrix entries of a bus and relies on speaker slots already set in its
// render block.
MixSampleFamily MixSampleFamilyOf(const SAudioFormat* format) {
    if (format == nullptr) return MixSampleFamily::None;
    if (format->sampleKind == kSampleKindFloat) {
        if (format->bitsPerSample == 32) return MixSampleFamily::Float;
        if (format->bitsPerSample == 64) return MixSampleFamily::Double;
        return MixSampleFamily::None;
    }
    if (format->sampleKind == kSampleKindSigned) {
        switch (format->bitsPerSample) {
            case 16:
                return MixSampleFamily::Int16;
            case 24:
                return MixSampleFamily::Int24;
            case 32:
                return MixSampleFamily::Int32;
            default:
                return MixSampleFamily::None;
        }
    }
    // Unsigned 8-bit and unknown kinds: no kernel reads them.
    return MixSampleFamily::None;
}

// The tolerance grows with the gain only above 1; below, it stays absolute. A NaN gain fails the
// comparison and is not unity.
bool IsUnityMixGain(double gain) {
    const mix_real_t g = static_cast<mix_real_t>(gain);
    const mix_real_t a = std::fabs(g);
    return std::fabs(g - mix_real_t{1}) <=
           kMixUnityTolerance * (a > mix_real_t{1} ? a : mix_real_t{1});
}

bool IsSilentMixGain(double gain) {
    return std::fabs(static_cast<mix_real_t>(gain)) <= kMixSilentGain;
}

void FillMixGains(SMixParams* params, double volume, const bus_sample_t* channelGains,
                  uint32_t channels) {
    const uint32_t n = channels < kMixMaxChannels ? channels : kMixMaxChannels;
    const mix_real_t v = static_cast<mix_real_t>(volume);
    params->unity = 1;
    for (uint32_t s = 0; s < n; ++s) {
        const bus_sample_t g = static_cast<bus_sample_t>(v * channelGains[s]);
        params->gain[s] = g;
        // Tests the rounded product that is stored, so the flag agrees with what the kernels
        // multiply by; one gain off unity clears it for the sound.
        if (!IsUnityMixGain(g)) params->unity = 0;
    }
}

mix_real_t MixStepRatio(double rate, uint32_t sourceRate, uint32_t busRate) {
    return static_cast<mix_real_t>(rate) * static_cast<mix_real_t>(sourceRate) /
           static_cast<mix_real_t>(busRate);
}

bool ComputeMixStep(double ratio, SMixParams* params) {
    using Word = std::conditional_t<kWideBuild, int64_t, int32_t>;
    constexpr uint32_t kBits = kMixStepFractionBits;
    constexpr mix_real_t kOne = static_cast<mix_real_t>(uint64_t{1} << kBits);
    constexpr mix_step_fraction_t kFractionMask = (mix_step_fraction_t{1} << kBits) - 1;
    // The saturation bounds, 2^63 or 2^31, exact in either type.
    constexpr mix_real_t kLimit =
        static_cast<mix_real_t>(static_cast<double>(uint64_t{1} << (sizeof(Word) * 8 - 1)));
    const mix_real_t t = static_cast<mix_real_t>(ratio);
    if (t == mix_real_t{1}) {
        params->stepInteger = 1;
        params->stepFraction = 0;
        return true;
    }
    const mix_real_t scaled = t * kOne;
    Word x;
    if (!(scaled == scaled)) {
        x = 0;  // a NaN ratio has no step; 0 is as good as any
    } else if (scaled >= kLimit) {
        // Converting an out-of-range floating-point value to an integer is undefined in C++, so
        // both bounds are caught before the cast.
        x = std::numeric_limits<Word>::max();
    } else if (scaled <= -kLimit) {
        x = std::numeric_limits<Word>::min();
    } else {
        x = static_cast<Word>(scaled);  // truncates toward zero
    }
    // With 14 fraction bits, 1.5 scales to 24576: integer 1, fraction 8192. The shift rounds down,
    // so -0.5 gives integer -1 and fraction 8192, which still add up to -0.5.
    params->stepFraction = static_cast<mix_step_fraction_t>(x) & kFractionMask;
    params->stepInteger = static_cast<int32_t>(x >> kBits);
    return params->stepInteger == 1 && params->stepFraction == 0;
}

void FillGainIndex(SMixBusBlock* render, const uint32_t* matrixBase, uint32_t stride,
                   uint32_t sourceChannels) {
    const uint32_t buses =
        render->format.channels < kMixMaxChannels ? render->format.channels : kMixMaxChannels;
    const uint32_t sources = sourceChannels < kMixMaxChannels ? sourceChannels : kMixMaxChannels;
    for (uint32_t b = 0; b < buses; ++b) {
        for (uint32_t s = 0; s < sources; ++s) {
            // The table is laid out by speaker, not by bus channel: base 1, slot 2 and stride 8
            // give index 17.
            render->gainIndex[b][s] = matrixBase[s] + render->speakerSlot[b] * stride;
        }
    }
}

}  // namespace ovix::OVIX_SFX_NS
