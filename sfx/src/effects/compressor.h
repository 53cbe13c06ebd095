// The compressor: a feed-forward dynamic-range compressor over all channels
// of a bus. The detector takes each frame's peak across channels (optionally
// through a side-chain biquad), averages its square over a sliding window,
// smooths the level in dB with separate attack and release, and one gain
// (ratio, threshold, hard or soft knee, output gain) goes to every channel,
// optionally against audio delayed by a lookahead.
//
// Owned and serialised by the effect host; no lock of its own.
#pragma once

#include "effects/band_filter.h"
#include "effects/effect_base.h"

namespace ovix::OVIX_SFX_NS::effect {

template <class T>
struct SCompressorState {
    T attack = T(0);
    T release = T(0);
    T threshold = T(0);
    T slope = T(0);
    T kneeWidth = T(0);
    T kneeStart = T(0);
    T kneeEnd = T(0);
    T outputGain = T(0);
    bool hardKnee = false;
    bool lookahead = false;
    T smoothed = T(0);  // dB
    T sum = T(0);       // running sum of squared detector values
    T reciprocal = T(0);
    Delay<T> ring;               // window ring: `delay` is its length L, `position` its write index
    Delay<T> lookaheadLines[8];  // `delay` is the lookahead V, `position` the index
    // The side-chain filter in the build's sample type.
    FilterSlotT<T> sideChain = nullptr;

    ~SCompressorState() { ClearSlot(sideChain); }
};

class CSoftwareEffect_Compressor : public ISoftwareEffect<sample_t> {
public:
    CSoftwareEffect_Compressor(const ovix::sfx::SEffectParams& block, uint32_t channelCount,
                               double rate);
    ~CSoftwareEffect_Compressor() override;

    void Reset() override;
    void Update(const ovix::sfx::SEffectParams& block) override;
    void Process(Block* in, Block* out) override;
    // The static input-to-output curve (dB) for the levels in x.
    uint32_t GetResponse(uint32_t index, SEffectValues* x, SEffectValues* y) override;

    const SCompressorState<sample_t>& State() const { return m_state; }

private:
    void ClearDetector();
    template <int C, bool kFilter, bool kHard, bool kLookahead>
    void Run(sample_t* const* data, uint32_t frames);

    SCompressorState<sample_t> m_state;
};

}  // namespace ovix::OVIX_SFX_NS::effect
