#include "mixer/surround.h"

#include <cmath>

#include "filter/biquad_design.h"

namespace ovix::OVIX_SFX_NS {

namespace {

void SetSection(SSurroundSection& s, const ovix::sfx::filter::SBiQuadTerms& t,
                const ovix::sfx::filter::SBiQuadCoefficients& c) {
    s.a0 = t.A0;
    s.a1 = t.A1;
    s.a2 = t.A2;
    s.b0 = t.B0;
    s.b1 = t.B1;
    s.b2 = t.B2;
    // Rounded to the processing type; in the 32-bit build a coefficient that
    // becomes a subnormal float is stored as 0.
    const double from[5] = {c.b0, c.b1, c.b2, c.f1, c.f2};
    surround_t* to[5] = {&s.c0, &s.c1, &s.c2, &s.c3, &s.c4};
    for (int i = 0; i < 5; ++i) {
        const surround_t v = static_cast<surround_t>(from[i]);
        *to[i] = !kWideBuild && std::fpclassify(v) == FP_SUBNORMAL ? surround_t{0} : v;
    }
}

// The read position in the bus sample type (single precision in the 32-bit
// build, as the delay).
void SetReadPosition(SSurroundLine& line, surround_t delay) {
    surround_t p = static_cast<surround_t>(line.writeIndex);
    if (delay > 0) p -= delay;
    while (p < 0) p += kSurroundRingSize;
    int32_t read = static_cast<int32_t>(p);
    if (read >= kSurroundRingSize) read = kSurroundRingSize - 1;
    line.readIndex = read;
    line.fraction = p - static_cast<surround_t>(read);
}

}  // namespace

void ComputeSurround(SSurroundState* state, const SSurroundParams& params, uint32_t rate) {
    namespace flt = ovix::sfx::filter;
    const double r = static_cast<double>(rate);

    // The band: centre fc = sqrt(lo x hi) and width in octaves log2(hi / lo),
    // the latter as acosh(c) / ln 2 with c = (q + 1) / q, q = 2 lo hi /
    // (hi - lo)^2. In double in the 64-bit build (bw in nepers); in single
    // precision in the 32-bit build (octaves through the float 1.442695).
    double fc, bw, octaves;
    if constexpr (kWideBuild) {
        const double lo = static_cast<double>(params.lowEdge & 0xFFFFu);
        const double hi = static_cast<double>(params.highEdge & 0xFFFFu);
        const double k = 2.0 * lo * hi / ((hi - lo) * (hi - lo));
        const double d = (k + 1.0) / k;
        bw = std::log(d + std::sqrt(d * d - 1.0));
        fc = std::sqrt(lo * hi);
        octaves = bw * 1.4426950408889634;
    } else {
        const float lo = static_cast<float>(params.lowEdge & 0xFFFFu);
        const float hi = static_cast<float>(params.highEdge & 0xFFFFu);
        const float product = lo * hi;
        const float q = 2.0f * product / ((hi - lo) * (hi - lo));
        const float c = (q + 1.0f) / q;
        const float n = std::log(std::sqrt(c * c - 1.0f) + c) * 1.442695f;
        fc = static_cast<double>(std::sqrt(product));
        octaves = static_cast<double>(n);
        bw = octaves;  // only its finiteness and sign are read below
    }

    // A band that cannot be designed (centre at or above half the rate, equal
    // or zero edges) takes nothing out of the signal: the band-pass passes
    // nothing and the band-stop everything, so the stage leaves the channels
    // as they are instead of carrying each input twice.
    flt::SBiQuadTerms bpTerms{}, bsTerms{};
    flt::SBiQuadCoefficients bp{0.0, 0.0, 0.0, 0.0, 0.0};
    flt::SBiQuadCoefficients bs = flt::kPassThroughCoefficients;
    if (fc < static_cast<double>(rate / 2) && std::isfinite(bw) && bw > 0.0) {
        double f0 = fc;
        if (fc + 4.0 > r / 2.0) f0 = r / 2.0 - 4.0;
        flt::SBiQuadDesign design{};
        design.frequency = f0;
        design.sampleRate = r;
        design.bandwidth = octaves;
        design.widthForm = 1;
        design.a = 1.0;
        design.w0 = 6.283185307179586 * f0 / r;
        design.sinW0 = std::sin(design.w0);
        design.cosW0 = std::cos(design.w0);
        if constexpr (kWideBuild)
            design.alpha = design.sinW0 * std::sinh((bw / 2.0) * design.w0 / design.sinW0);
        else  // ln 2 / 2 x octaves
            design.alpha =
                design.sinW0 * std::sinh(0.34657359027997264 * octaves * design.w0 / design.sinW0);
        flt::DesignBandPass(design, bpTerms, bp);
        flt::DesignBandStop(design, bsTerms, bs);
        if (std::isinf(design.alpha)) {
            // An unbounded width: the band-pass tends to the identity and the
            // band-stop to nothing (the designs themselves are not finite).
            bp = flt::kPassThroughCoefficients;
            bs = flt::SBiQuadCoefficients{0.0, 0.0, 0.0, 0.0, 0.0};
        } else if (!std::isfinite(design.alpha)) {
            bp = flt::SBiQuadCoefficients{0.0, 0.0, 0.0, 0.0, 0.0};
            bs = flt::kPassThroughCoefficients;
        }
    }
    SetSection(state->bandPassL, bpTerms, bp);
    SetSection(state->bandPassR, bpTerms, bp);
    SetSection(state->bandStopL, bsTerms, bs);
    SetSection(state->bandStopR, bsTerms, bs);

    const float g = -std::pow(10.0f, -0.05f * std::fabs(params.attenuation));
    state->gL = state->gR = static_cast<surround_t>(g);

    // The delay in samples, in the bus sample type.
    surround_t delay = static_cast<surround_t>(rate) *
                       (static_cast<surround_t>(1e-6) * static_cast<surround_t>(params.delay));
    // The ring holds ages 0..645: longer delays are held at the longest one,
    // and a delay that is not a number counts as none.
    if (std::isnan(delay)) delay = 0;
    if (delay > kSurroundRingSize - 1) delay = kSurroundRingSize - 1;
    SetReadPosition(state->left, delay);
    SetReadPosition(state->right, delay);
}

}  // namespace ovix::OVIX_SFX_NS
