// Family choice and the per-sound parameter helpers of the mix jobs.
#include "kernels/mix_job.h"

#include <cmath>
#include <cstdint>

namespace ovix::OVIX_SFX_NS {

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

bool IsUnityMixGain(double gain) {
    return std::fabs(gain - 1.0) <= 1e-8 * std::fmax(std::fabs(gain), 1.0);
}

void FillMixGains(SMixParams* params, double volume, const bus_sample_t* channelGains,
                  uint32_t channels) {
    const uint32_t n = channels < kMixMaxChannels ? channels : kMixMaxChannels;
    params->unity = 1;
    for (uint32_t s = 0; s < n; ++s) {
        const bus_sample_t g = static_cast<bus_sample_t>(volume * channelGains[s]);
        params->gain[s] = g;
        if (!IsUnityMixGain(g)) params->unity = 0;
    }
}

bool ComputeMixStep(double t, SMixParams* params) {
    constexpr double kOne = 17592186044416.0;  // 2^44
    constexpr uint64_t kFractionMask = (uint64_t{1} << 44) - 1;
    if (t == 1.0) {
        params->stepInteger = 1;
        params->stepFraction = 0;
        return true;
    }
    const double scaled = t * kOne;
    int64_t x;
    if (!(scaled == scaled)) {
        x = 0;  // a NaN ratio has no step; 0 is as good as any
    } else if (scaled >= 9223372036854775808.0) {
        x = INT64_MAX;
    } else if (scaled <= -9223372036854775808.0) {
        x = INT64_MIN;
    } else {
        x = static_cast<int64_t>(scaled);  // truncates toward zero
    }
    params->stepFraction = static_cast<uint64_t>(x) & kFractionMask;
    params->stepInteger = static_cast<int32_t>(x >> 44);
    return params->stepInteger == 1 && params->stepFraction == 0;
}

void FillGainIndex(SMixBusBlock* render, const uint32_t* matrixBase, uint32_t stride,
                   uint32_t sourceChannels) {
    const uint32_t buses =
        render->format.channels < kMixMaxChannels ? render->format.channels : kMixMaxChannels;
    const uint32_t sources = sourceChannels < kMixMaxChannels ? sourceChannels : kMixMaxChannels;
    for (uint32_t b = 0; b < buses; ++b) {
        for (uint32_t s = 0; s < sources; ++s) {
            render->gainIndex[b][s] = matrixBase[s] + render->speakerSlot[b] * stride;
        }
    }
}

}  // namespace ovix::OVIX_SFX_NS
