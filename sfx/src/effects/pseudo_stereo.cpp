/*
 * Makes two differing channels from the first one by running it through two recursive filters that
 * share coefficients but feed back with opposite signs. The second channel's input is not read,
 * just overwritten, and further channels are left alone. Each filter keeps its last 12 outputs in
 * m_filter between calls, newest first.
 */
#include "effects/pseudo_stereo.h"

namespace ovix::OVIX_SFX_NS::effect {
namespace {

using T = sample_t;

}  // namespace

// The weights are positive and add up to about 0.502. A feedback sum below 1 keeps both recursions
// stable, so larger values need that check again.
const double CSoftwareEffect_PseudoStereo::kCoefficients[kOrder] = {
    0.08691964299661924,  0.08057806550653333,  0.07357588933065463,   0.06583859854265267,
    0.05730096022588885,  0.047930208002570904, 0.03777512113040553,   0.027067057050653116,
    0.016416999969412118, 0.007134798775767264, 0.0013475894198977402, 9.079986087799305e-06,
};

CSoftwareEffect_PseudoStereo::CSoftwareEffect_PseudoStereo(const ovix::sfx::SEffectParams& block,
                                                           double rate)
    : ISoftwareEffect(block, ovix::sfx::kEffectPseudoStereo, rate, true, 0) {
    for (auto& row : m_filter.coefficients) {
        // Index 0 holds the leading 1, which shifts the weights up by one; Process reads them from
        // index 1 of the first row.
        row[0] = 1.0;
        for (int j = 0; j < kOrder; ++j) row[j + 1] = kCoefficients[j];
    }
    for (int j = 0; j < kOrder; ++j) m_filter.left[j] = m_filter.right[j] = T(0);
}

CSoftwareEffect_PseudoStereo::~CSoftwareEffect_PseudoStereo() {}

void CSoftwareEffect_PseudoStereo::Reset() {
    ISoftwareEffect::Reset();
    // Clears the output histories; the coefficients are set just once, in the constructor.
    for (int j = 0; j < kOrder; ++j) m_filter.left[j] = m_filter.right[j] = T(0);
}

void CSoftwareEffect_PseudoStereo::Process(Block* in, Block* out) {
    // The output describes the input's own buffers, as the work is done in place.
    out->data = in->data;
    out->frames = in->frames;
    out->channels = in->channels;
    // One channel has no second channel to write into: nothing changes.
    if (in->channels < 2 || in->data == nullptr) return;
    T* x = in->data[0];
    T* right = in->data[1];
    T hl[kOrder], hr[kOrder], h[kOrder];
    for (int j = 0; j < kOrder; ++j) {
        hl[j] = m_filter.left[j];
        hr[j] = m_filter.right[j];
        h[j] = static_cast<T>(m_filter.coefficients[0][j + 1]);
    }
    for (uint32_t n = 0; n < in->frames; ++n) {
        T accL = T(0), accR = T(0);
        for (int j = 0; j < kOrder; ++j) {
            accL += h[j] * hl[j];
            accR += h[j] * hr[j];
        }
        // A single 1 followed by zeros gives 1, -0.087, -0.073 on the left and 1, 0.087, 0.088 on
        // the right. Both sums use x[n], so it is overwritten only after l and r are known.
        const T l = x[n] - accL;
        const T r = x[n] + accR;
        // Shifting starts at the oldest entry; going upwards would copy the newest value into
        // every place.
        for (int j = kOrder - 1; j > 0; --j) {
            hl[j] = hl[j - 1];
            hr[j] = hr[j - 1];
        }
        hl[0] = l;
        hr[0] = r;
        x[n] = l;
        right[n] = r;
    }
    for (int j = 0; j < kOrder; ++j) {
        // Recursive tails decay towards zero, so subnormal leftovers are flushed before they reach
        // the next block.
        FlushSubnormal(hl[j]);
        FlushSubnormal(hr[j]);
        m_filter.left[j] = hl[j];
        m_filter.right[j] = hr[j];
    }
}

}  // namespace ovix::OVIX_SFX_NS::effect
