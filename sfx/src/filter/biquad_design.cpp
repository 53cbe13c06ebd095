// Double-precision biquad designs shared by both engine builds.
//
// Every expression is written in the exact order and with the exact fusing
// (std::fma) that the filters are defined by; the build never contracts on
// its own (-ffp-contract=off), so a design gives the same bits on every
// machine.
#include "filter/biquad_design.h"

#include <cmath>

namespace ovix::sfx::filter {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfLn2 = 0.34657359027997264;

// Coefficients ready for the processing loops: a subnormal would slow every
// sample it touches and changes nothing audible, so it becomes +0; a
// coefficient that is not a finite number would turn the output into
// garbage for good, so such a design falls back to the identity.
void FinishCoefficients(SBiQuadCoefficients& c) {
    double* const v[5] = {&c.b0, &c.b1, &c.b2, &c.f1, &c.f2};
    bool finite = true;
    for (double* p : v) {
        if (std::fpclassify(*p) == FP_SUBNORMAL) *p = 0.0;
        if (!std::isfinite(*p)) finite = false;
    }
    if (!finite) c = kPassThroughCoefficients;
}

// Cookbook kinds: normalise by A0 with the feedback negated, then finish.
void Normalise(const SBiQuadTerms& t, SBiQuadCoefficients& c) {
    c.b0 = t.B0 / t.A0;
    c.b1 = t.B1 / t.A0;
    c.b2 = t.B2 / t.A0;
    c.f1 = (-t.A1) / t.A0;
    c.f2 = (-t.A2) / t.A0;
    FinishCoefficients(c);
}

// The Butterworth kinds have A0 = 1; they set their coefficients directly.
void SetDirect(SBiQuadTerms& t, SBiQuadCoefficients& c, double B0, double B1, double B2, double A1,
               double A2, double f1, double f2) {
    t.A0 = 1.0;
    t.A1 = A1;
    t.A2 = A2;
    t.B0 = B0;
    t.B1 = B1;
    t.B2 = B2;
    c.b0 = B0;
    c.b1 = B1;
    c.b2 = B2;
    c.f1 = f1;
    c.f2 = f2;
    FinishCoefficients(c);
}

// The resonance term of the Butterworth low- and high-pass: NaN-tolerant
// clamp of 1.5 - Q to 0 .. 1.5 (a NaN Q gives 0).
double ButterworthDamping(double q) { return std::fmin(std::fmax(1.5 - q, 0.0), 1.5); }

// Bandwidth in hertz of the Butterworth band kinds.
double ButterworthBandwidthHz(const SBiQuadDesign& d) {
    if (std::fabs(d.bandwidth) > 1e-8) {
        const double up = std::exp2(d.bandwidth);
        const double down = std::exp2(-(d.bandwidth * 0.5));
        return std::fma(up, down, -down) * d.frequency;
    }
    if (std::fabs(d.q) > 1e-8) return d.frequency / d.q;
    return 0.0;
}

}  // namespace

SBiQuadDesign MakeBiQuadDesign(float frequency, int32_t widthForm, float width, float gain,
                               double sampleRate, int32_t kind) {
    SBiQuadDesign d{};
    const int32_t form =
        (widthForm == kWidthBandwidth || widthForm == kWidthSlope) ? widthForm : kWidthQ;
    d.frequency = static_cast<double>(frequency);
    d.gain = static_cast<double>(gain);
    d.sampleRate = sampleRate;
    d.q = form == kWidthQ ? static_cast<double>(width) : 0.0;
    d.bandwidth = form == kWidthBandwidth ? static_cast<double>(width) : 0.0;
    d.slope = form == kWidthSlope ? static_cast<double>(width) : 0.0;
    d.widthForm = form;

    // Never design at or above Nyquist: keep 4 Hz below half the rate.
    if (d.frequency + 4.0 > sampleRate * 0.5) d.frequency = sampleRate * 0.5 - 4.0;

    const bool quarterLaw = form == kWidthSlope || kind == kFilterPeakingEQ ||
                            kind == kFilterLowShelf || kind == kFilterHighShelf;
    d.a = std::pow(10.0, d.gain * (quarterLaw ? 0.025 : 0.05));

    d.w0 = (d.frequency * kTwoPi) / sampleRate;
    d.sinW0 = std::sin(d.w0);
    d.cosW0 = std::cos(d.w0);

    switch (form) {
        case kWidthBandwidth:
            d.alpha = d.sinW0 * std::sinh(((d.bandwidth * kHalfLn2) * d.w0) / d.sinW0);
            break;
        case kWidthSlope: {
            const double aa = d.a + 1.0 / d.a;
            d.alpha = (d.sinW0 * 0.5) * std::sqrt(std::fma(1.0 / d.slope, aa, -aa) + 2.0);
            break;
        }
        default:
            d.alpha = d.sinW0 / (d.q + d.q);
            break;
    }
    return d;
}

void LowPassTerms(const SBiQuadDesign& d, SBiQuadTerms& t) {
    const double c = d.cosW0;
    t.B0 = std::fma(-c, 0.5, 0.5) * d.a;
    t.B1 = std::fma(-c, d.a, d.a);
    t.B2 = t.B0;
    t.A0 = d.alpha + 1.0;
    t.A1 = c * -2.0;
    t.A2 = 1.0 - d.alpha;
}

void DesignLowPass(const SBiQuadDesign& d, SBiQuadTerms& t, SBiQuadCoefficients& c) {
    LowPassTerms(d, t);
    Normalise(t, c);
}

void DesignHighPass(const SBiQuadDesign& d, SBiQuadTerms& t, SBiQuadCoefficients& c) {
    const double cw = d.cosW0;
    t.B0 = std::fma(0.5, cw, 0.5) * d.a;
    t.B1 = std::fma(-cw, d.a, -d.a);
    t.B2 = t.B0;
    t.A0 = d.alpha + 1.0;
    t.A1 = cw * -2.0;
    t.A2 = 1.0 - d.alpha;
    Normalise(t, c);
}

void DesignBandPass(const SBiQuadDesign& d, SBiQuadTerms& t, SBiQuadCoefficients& c) {
    t.B0 = d.a * d.alpha;
    t.B1 = 0.0;
    t.B2 = -(d.alpha * d.a);
    t.A0 = d.alpha + 1.0;
    t.A1 = d.cosW0 * -2.0;
    t.A2 = 1.0 - d.alpha;
    Normalise(t, c);
}

void DesignBandStop(const SBiQuadDesign& d, SBiQuadTerms& t, SBiQuadCoefficients& c) {
    t.B0 = d.a;
    t.B1 = (d.cosW0 * -2.0) * d.a;
    t.B2 = d.a;
    t.A0 = d.alpha + 1.0;
    t.A1 = d.cosW0 * -2.0;
    t.A2 = 1.0 - d.alpha;
    Normalise(t, c);
}

void DesignPeakingEQ(const SBiQuadDesign& d, SBiQuadTerms& t, SBiQuadCoefficients& c) {
    t.B0 = std::fma(d.a, d.alpha, 1.0);
    t.B1 = d.cosW0 * -2.0;
    t.B2 = std::fma(-d.a, d.alpha, 1.0);
    t.A0 = d.alpha / d.a + 1.0;
    t.A1 = d.cosW0 * -2.0;
    t.A2 = 1.0 - d.alpha / d.a;
    Normalise(t, c);
}

void DesignLowShelf(const SBiQuadDesign& d, SBiQuadTerms& t, SBiQuadCoefficients& c) {
    const double A = d.a;
    const double cw = d.cosW0;
    const double beta = std::sqrt(A) * (d.alpha + d.alpha);
    // Each of the three mixed terms is one fused operation, used wherever
    // it appears.
    const double cMinusAc = std::fma(-A, cw, cw);
    const double acPlusC = std::fma(A, cw, cw);
    const double acMinusC = std::fma(A, cw, -cw);
    t.B0 = (((A + 1.0) + cMinusAc) + beta) * A;
    t.B1 = A * (((A - 1.0) - acPlusC) * 2.0);
    t.B2 = ((1.0 - beta) + (A + cMinusAc)) * A;
    t.A0 = beta + ((1.0 + A) + acMinusC);
    t.A1 = ((A - 1.0) + acPlusC) * -2.0;
    t.A2 = (1.0 - beta) + (A + acMinusC);
    Normalise(t, c);
}

void DesignHighShelf(const SBiQuadDesign& d, SBiQuadTerms& t, SBiQuadCoefficients& c) {
    const double A = d.a;
    const double cw = d.cosW0;
    const double beta = std::sqrt(A) * (d.alpha + d.alpha);
    // The high shelf rounds its products before the sums.
    const double ac = A * cw;
    const double acMinusC = ac - cw;
    const double acPlusC = ac + cw;
    const double cMinusAc = cw - ac;
    t.B0 = (((A + 1.0) + acMinusC) + beta) * A;
    t.B1 = (A * -2.0) * ((A - 1.0) + acPlusC);
    t.B2 = ((1.0 - beta) + (A + acMinusC)) * A;
    t.A0 = beta + ((1.0 + A) + cMinusAc);
    t.A1 = ((A - 1.0) - acPlusC) * 2.0;
    t.A2 = (1.0 - beta) + (A + cMinusAc);
    Normalise(t, c);
}

void DesignButterworthLowPass(const SBiQuadDesign& d, SBiQuadTerms& t, SBiQuadCoefficients& c) {
    const double C = 1.0 / std::tan((d.frequency * kPi) / d.sampleRate);
    const double r = ButterworthDamping(d.q);
    const double C2 = C * C;
    const double k = 1.0 / ((C2 + 1.0) + r * C);
    const double A1 = k * (2.0 - (C2 + C2));
    const double A2 = k * ((C2 + 1.0) - r * C);
    SetDirect(t, c, k, k + k, k, A1, A2, -A1, -A2);
}

void DesignButterworthHighPass(const SBiQuadDesign& d, SBiQuadTerms& t, SBiQuadCoefficients& c) {
    const double T = std::tan((d.frequency * kPi) / d.sampleRate);
    const double r = ButterworthDamping(d.q);
    const double T2 = T * T;
    const double k = 1.0 / ((T2 + 1.0) + r * T);
    const double A1 = k * ((T2 + T2) - 2.0);
    const double A2 = k * ((T2 + 1.0) - r * T);
    SetDirect(t, c, k, k * -2.0, k, A1, A2, -A1, -A2);
}

void DesignButterworthBandPass(const SBiQuadDesign& d, SBiQuadTerms& t, SBiQuadCoefficients& c) {
    const double W = ButterworthBandwidthHz(d);
    const double C = 1.0 / std::tan((W * kPi) / d.sampleRate);
    const double k = 1.0 / (C + 1.0);
    const double A1 = ((d.cosW0 * -2.0) * C) * k;
    const double A2 = std::fma(C, k, -k);
    SetDirect(t, c, k, 0.0, -k, A1, A2, -A1, std::fma(-C, k, k));
}

void DesignButterworthBandStop(const SBiQuadDesign& d, SBiQuadTerms& t, SBiQuadCoefficients& c) {
    const double W = ButterworthBandwidthHz(d);
    const double T = std::tan((W * kPi) / d.sampleRate);
    const double k = 1.0 / (T + 1.0);
    const double B1 = (d.cosW0 * -2.0) * k;
    const double A2 = std::fma(-T, k, k);
    SetDirect(t, c, k, B1, k, B1, A2, -B1, std::fma(T, k, -k));
}

const char* FilterTypeName(int32_t type) {
    static const char* const kNames[kFilterTypeCount] = {
        "FILTER__NULL",        "FILTER__LOWPASS",     "FILTER__LOWPASS_OCCLUSION",
        "FILTER__LOWPASS_BW",  "FILTER__HIGHPASS",    "FILTER__HIGHPASS_OCCLUSION",
        "FILTER__HIGHPASS_BW", "FILTER__BANDPASS",    "FILTER__BANDPASS_BW",
        "FILTER__BANDSTOP",    "FILTER__BANDSTOP_BW", "FILTER__PEAKEQ",
        "FILTER__LOWSHELF",    "FILTER__HIGHSHELF",   "FILTER__CUSTOM",
    };
    if (type < 0 || type >= kFilterTypeCount) return nullptr;
    return kNames[type];
}

}  // namespace ovix::sfx::filter
