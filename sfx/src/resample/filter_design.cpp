/*
 * Computes FIR coefficients and the numbers a filter is designed from: windowed-sinc band taps,
 * fractional-delay taps, fitted low-pass parameters, a group-delay measurement and a Bessel
 * function. Sines and cosines come from three-term recurrences instead of a library call per tap.
 * The two sinc generators pull one window value per tap through a callback, and both the
 * callback's state and the sinc record move forward with each tap. They must therefore be
 * initialised again before another set of taps is generated. The low-pass design, the delay
 * measurement and the Bessel function keep nothing between calls.
 */
#include "resample/filter_design.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace ovix::sfx::r8b {

namespace {

constexpr double kPi = 3.14159265358979323846;

// w^e with the sign of w kept; a negative exponent leaves w as it is.
double SignedPower(double w, double e) {
    // The sign is split off below because std::pow gives NaN for a negative base with a fractional
    // exponent.
    if (e < 0) return w;
    return w < 0 ? -std::pow(-w, e) : std::pow(w, e);
}

// Steps x[n+1] = 2cos(step) * x[n] - x[n-1], which holds for any sine or cosine sampled at equal
// steps. rec holds the current value, the previous value and 2cos(step). The value from before the
// step is returned, so the first call yields the starting sample.
double Advance(double* rec) {
    const double value = rec[0];
    const double next = rec[2] * rec[0] - rec[1];
    rec[1] = rec[0];
    rec[0] = next;
    return value;
}

// Residual corrections of the fitted attenuation, in units of 1/101, 1/210
// and 1/196 dB, for t >= 0.25, 0.1 <= t < 0.25 and t < 0.1. The entries are
// fixed at the fitted anchor points (the first four, one near the middle and
// the last) and run linearly between them; the design only needs them to be
// smooth, and at the engine's 136.45 dB it uses the middle anchors.
struct ResidualAnchors {
    int8_t first[4];
    // Must lie above 3 and below 264, since the two interpolated runs meet here.
    int32_t middleIndex;
    int8_t middle;
    int8_t last;
};

constexpr std::array<int8_t, 265> MakeResidualTable(const ResidualAnchors& a) {
    std::array<int8_t, 265> t{};
    for (int i = 0; i < 4; ++i) t[i] = a.first[i];
    auto fill = [&t](int from, int to) {
        // Fills only the entries strictly between two anchors, so both must be stored before the
        // call. The half added away from zero turns the truncating cast into rounding: entry 4 of
        // the wide table is -125 + 160/130 = -123.77, which becomes -124.27 and is stored as -124.
        for (int i = from + 1; i < to; ++i) {
            const double v = t[from] + (t[to] - t[from]) * double(i - from) / double(to - from);
            t[i] = static_cast<int8_t>(v < 0 ? v - 0.5 : v + 0.5);
        }
    };
    t[a.middleIndex] = a.middle;
    t[264] = a.last;
    fill(3, a.middleIndex);
    fill(a.middleIndex, 264);
    return t;
}

constexpr std::array<int8_t, 265> kResidualWide =
    MakeResidualTable({{-127, -127, -125, -125}, 133, 35, 40});
constexpr std::array<int8_t, 265> kResidualMedium =
    MakeResidualTable({{-113, -118, -122, -125}, 132, 57, 72});
constexpr std::array<int8_t, 265> kResidualNarrow =
    MakeResidualTable({{-15, -17, -20, -20}, 131, 60, -98});

}  // namespace

void SWindowedSincRecord::Init(double windowHalfLength, int32_t halfTaps, double lowEdge,
                               double highEdge, double windowExponent) {
    halfLength = windowHalfLength;
    half = halfTaps;
    tapCount = 2 * halfTaps + 1;
    f1 = lowEdge;
    f2 = highEdge;
    exponent = windowExponent;
    // Seeds are sin(0) and sin(-f), the samples at k = 0 and k = -1, so successive Advance calls
    // give sin(0), sin(f), sin(2f) and so on.
    rec1[0] = 0.0;
    rec1[1] = std::sin(-f1);
    rec1[2] = 2.0 * std::cos(f1);
    rec2[0] = 0.0;
    rec2[1] = std::sin(-f2);
    rec2[2] = 2.0 * std::cos(f2);
}

// Writes 2 * half + 1 symmetric taps that pass the band from f1 to f2, in radians per sample. The
// window is asked for the centre first and then outwards, once per mirrored pair, so its state
// must start at the centre and not at the first tap.
void GenerateWindowedSinc(SWindowedSincRecord& rec, double* out, WindowCallback window,
                          void* windowState, int32_t selector) {
    const int32_t half = rec.half;
    const double w0 = window(windowState, selector);
    // The general formula divides by k, so the centre takes its limit, (f2 - f1) / pi.
    out[half] = (rec.f2 - rec.f1) / kPi * SignedPower(w0, rec.exponent);
    // Drops sin(0) from both recurrences so that the loop's first values belong to k = 1.
    Advance(rec.rec1);
    Advance(rec.rec2);
    for (int32_t k = 1; k <= half; ++k) {
        const double s1 = Advance(rec.rec1);
        const double s2 = Advance(rec.rec2);
        const double w = window(windowState, selector);
        const double v = (s2 - s1) / (kPi * k) * SignedPower(w, rec.exponent);
        out[half + k] = v;
        out[half - k] = v;
    }
}

namespace {

// Sums of taps[n] sin(f n) and taps[n] cos(f n), sines and cosines from
// recurrences.
void SineCosineSums(const double* taps, int32_t count, double f, double& s, double& c) {
    const double k = 2.0 * std::cos(f);
    // Starts at n = 0 with the n = -1 samples as history; cos(-f) equals cos(f), hence no minus
    // sign in the cosine line.
    double sCur = 0.0, sPrev = std::sin(-f);
    double cCur = 1.0, cPrev = std::cos(f);
    s = 0.0;
    c = 0.0;
    for (int32_t n = 0; n < count; ++n) {
        s += taps[n] * sCur;
        c += taps[n] * cCur;
        const double sNext = k * sCur - sPrev;
        const double cNext = k * cCur - cPrev;
        sPrev = sCur;
        sCur = sNext;
        cPrev = cCur;
        cCur = cNext;
    }
}

}  // namespace

double MeasureGroupDelay(const double* taps, int32_t count, double* sinSum, double* cosSum,
                         double* delay, double f) {
    double s, c;
    SineCosineSums(taps, count, f, s, c);
    // Stored now because s and c are reused for the two neighbouring frequencies below.
    if (sinSum != nullptr) *sinSum = s;
    if (cosSum != nullptr) *cosSum = c;
    // The delay is the negative slope of the phase, taken across a tiny interval around f. At 0 or
    // pi the clamp makes the interval one-sided, and dividing by the real fa - fb keeps the slope
    // right.
    const double fa = std::max(f - 1e-9, 0.0);
    const double fb = std::min(f + 1e-9, kPi);
    SineCosineSums(taps, count, fa, s, c);
    // With the arguments in this order the angle is pi/2 plus the phase of the response. A single
    // tap of 1 at n = 3 gives pi/2 - 3f, so diff / (fa - fb) comes out as 3.
    const double pa = std::atan2(c, s);
    SineCosineSums(taps, count, fb, s, c);
    const double pb = std::atan2(c, s);
    double diff = pb - pa;
    // atan2 jumps by 2 pi where the angle crosses its branch cut; without this unwrapping such a
    // crossing would read as an enormous delay.
    if (diff > kPi) diff -= 2.0 * kPi;
    if (diff < -kPi) diff += 2.0 * kPi;
    const double d = diff / (fa - fb);
    if (delay != nullptr) *delay = d;
    return d;
}

void SFractionalWindowState::Init(const double params[4], double offset, int32_t half) {
    for (int i = 0; i < 4; ++i) {
        const double step = kPi * params[i] / half;
        // Position of the first fractional tap, k = -half, so window and taps stay aligned when
        // both use the same offset and half. half must not be zero.
        const double t0 = offset - half;
        rec[i][0] = std::cos(step * t0);
        rec[i][1] = std::cos(step * (t0 - 1.0));
        rec[i][2] = 2.0 * std::cos(step);
    }
}

double FractionalWindow(void* state, int32_t /*selector*/) {
    auto* s = static_cast<SFractionalWindowState*>(state);
    double r[4];
    // Each factor is a raised cosine between 0 and 1. The squarings below raise the four factors
    // to the powers 1, 2, 4 and 8 before they are multiplied.
    for (int i = 0; i < 4; ++i) r[i] = (1.0 + Advance(s->rec[i])) * 0.5;
    const double r2 = r[1] * r[1];
    const double r3 = r[2] * r[2];
    const double r3_4 = r3 * r3;
    const double r4 = r[3] * r[3];
    const double r4_4 = r4 * r4;
    const double r4_8 = r4_4 * r4_4;
    return r[0] * r2 * r3_4 * r4_8;
}

void GenerateFractionalTapsDouble(const SFractionalTapDesign& design, double* out,
                                  WindowCallback window, void* windowState, int32_t selector,
                                  int32_t stride) {
    const int32_t h = design.half;
    const double f = design.offset;
    const double sinPiF = std::sin(kPi * f);
    // The sinc peaks where t = 0: at k = 0 for an offset of 0, but at k = -1 for an offset of 1.
    const int32_t zeroAt = std::fabs(f - 1.0) < 1e-13 ? -1 : 0;
    for (int32_t k = -h; k < h; ++k) {
        const double t = f + k;
        // Called before the cases are told apart, because even a tap that ends up zero has to move
        // the window on by one position.
        const double w = window(windowState, selector);
        double v;
        // An offset below 0 pushes the first tap out of the span from -h to h, and one above 1
        // pushes the last tap out; such a tap is zeroed.
        if ((k == -h && t < -h) || (k == h - 1 && t > h)) {
            v = 0.0;
        } else if (k == zeroAt && std::fabs(t) < 1e-13) {
            v = SignedPower(w, design.exponent);
        } else {
            // sin(pi * (f + k)) equals sin(pi * f) with its sign flipped for odd k, so one sine
            // serves the whole set.
            const double sign = (k & 1) ? -1.0 : 1.0;
            v = sign * sinPiF / (kPi * t) * SignedPower(w, design.exponent);
        }
        out[static_cast<std::ptrdiff_t>(k + h) * stride] = v;
    }
}

// The taps are worked out in double and narrowed only when stored, so the recurrences do not
// gather single-precision error.
void GenerateFractionalTaps(const SFractionalTapDesign& design, float* out, WindowCallback window,
                            void* windowState, int32_t selector, int32_t stride) {
    double taps[64];
    const int32_t count = std::min<int32_t>(design.tapCount, 64);
    GenerateFractionalTapsDouble(design, taps, window, windowState, selector, 1);
    for (int32_t i = 0; i < count; ++i)
        out[static_cast<std::ptrdiff_t>(i) * stride] = static_cast<float>(taps[i]);
}

int32_t LowPassResidualEntry(double t, int32_t index) {
    if (index < 0 || index > 264) return 0;
    if (t >= 0.25) return kResidualWide[index];
    if (t >= 0.1) return kResidualMedium[index];
    return kResidualNarrow[index];
}

// transitionBand is a percentage and must be above zero, as each fit divides by it. The limits
// 0.25 and 0.1 on t recur in the correction, the residual table, its scale and the fits; they have
// to change together, or a residual would be read in the wrong unit.
SLowPassDesign DesignLowPass(double transitionBand, double attenuation) {
    SLowPassDesign d{};
    const double T = transitionBand;
    const double t = T / 100.0;
    const double A = attenuation;
    if (t >= 0.25) {
        d.correction = A >= 117 ? -1.6 : (A >= 60 ? -1.91 : -2.25);
    } else if (t >= 0.1) {
        d.correction = A >= 117 ? -0.69 : (A >= 60 ? -0.73 : -1.13);
    } else {
        d.correction = A >= 117 ? -0.21 : (A >= 60 ? -0.25 : -0.36);
    }
    const double a0 = d.correction - A;
    // Maps the corrected attenuation to a table entry. For T = 2 and A = 136.45, a0 is -136.66 and
    // the floor gives 131, whose residual is 60, so a becomes -136.66 - 60/196 = -136.966.
    // Attenuations beyond the table's reach use its first or last entry.
    const double fi = std::floor(-1.497872340425532 * a0 - 72.89574468085107);
    d.tableIndex = static_cast<int32_t>(std::clamp(fi, 0.0, 264.0));
    const double scale =
        t >= 0.25 ? 0.009900990099009901 : (t >= 0.1 ? 0.004761904761904762 : 0.00510204081632653);
    const double a = a0 - LowPassResidualEntry(t, d.tableIndex) * scale;
    d.a = a;
    const double p = (0.000102747434588003 * std::cos(0.103208573657699 * a + 0.633854318781239) -
                      1.37304948662012e-05 * a) *
                         std::cos(0.00785021930010397 * a) -
                     0.0969365532127236 * std::exp(0.0779275237937911 * a) +
                     7.43932822146293e-08 * a * a - 0.000903555213543865 * a - 0.00798132247867036;
    d.power = p;
    auto asinh = [](double x) { return std::log(x + std::sqrt(x * x + 1.0)); };
    double g, h;
    // Two families of fits meet at this value of p, each split again by transition width. The
    // example above gives p near 0.118 and takes this one, where p is well above zero, as
    // std::log(p) in the narrow case needs.
    if (p > 0.067665322581) {
        if (t >= 0.25) {
            g = (asinh(p) * 158.556968859477 * std::tanh(57.9466246871383 * std::tanh(p)) +
                 1.50258368698213 - 0.0105440479814834 * a) /
                t;
            h = 0.00994024401639321 * T +
                (-6.8724924545387 * std::sqrt(std::sin(p)) - 0.236282717577215) / g;
        } else if (t >= 0.1) {
            g = (asinh(p) * 158.222625721046 * std::tanh(42.072277322604 * p + 1.02875299001715) +
                 1.50277377248945 - 0.0108380943845632 * a) /
                t;
            h = 0.00992539376734551 * T +
                (-6.74159892452584 * std::sqrt(std::tanh(std::tanh(std::tan(p)))) -
                 0.251747813037178) /
                    g;
        } else {
            // a and p do not depend on t within this width range, so halving the transition band
            // doubles g.
            g = (-0.158676856669827 * a *
                     std::cos(1.1609073390614 * p - 6.33932586197475 * p * p * p) -
                 5.02124037125213 * p * p + 1.15990238966306 * p) /
                t;
            h = T * (0.000895511178735932 * std::atan(59.7538527741309 * p) +
                     0.00052693817907757 * std::log(p) + 0.00867344453126885) -
                0.0007456535680814531 * T * p;
        }
    } else {
        if (t >= 0.25) {
            g = 300.547590563091 * std::atan(std::atan(2.68959772209918 * p)) /
                    (0.055099277187035 * T - t * std::tanh(std::cos(asinh(a)))) +
                267.78150875894 / T;
            const double q =
                std::pow(std::atan2(1.12018764830637, t), 2.10988901686912 * g - 20.9691278378345);
            const double x = g + std::pow(2.0, -0.07079301108714273 * q) -
                             1.14861472207245 / (g - 14.1821147585957);
            h = 1.00011788929851 *
                    std::atan2(-6.19131357321578 * std::sqrt(p) - 0.321432067051302, x) +
                0.00987205355829873 * T;
        } else if (t >= 0.1) {
            g = (1.56688617018066 - 0.022953443903576 * a + 142.064321294568 * p +
                 0.00419441117131136 * std::cos(243.633511747297 * p) -
                 0.026629568860284 * std::cos(127.715550622571 * p)) /
                t;
            h = 0.999441744774215 *
                    asinh((-5.80540593623676 * std::sqrt(p) - 0.361783054039583) / g) +
                0.00982299356642411 * T;
        } else {
            g = (269.183679500541 * p *
                     std::cos(std::atan2(std::cosh(0.988861169868941 - 17.2201556280744 * p),
                                         1.08340138240431 * p) +
                              5.73225668178813) +
                 2.45739657014937) /
                t;
            h = T * (0.02291956939 - 0.016684331240000003 * std::pow(p, p)) +
                t * (0.00019424506930000002 * T * g - 4.67538973161837 * p);
        }
    }
    d.lengthFactor = g;
    d.cutoffShift = h;
    return d;
}

// Modified Bessel function of the first kind, order zero, from two polynomial fits joined at 3.75.
// It is even, so only the magnitude counts, and x = 0 gives exactly 1.
double BesselI0(double x) {
    const double ax = std::fabs(x);
    if (ax < 3.75) {
        double y = x / 3.75;
        y *= y;
        return 1.0 +
               y * (3.5156229 +
                    y * (3.0899424 +
                         y * (1.2067492 + y * (0.2659732 + y * (0.0360768 + y * 0.0045813)))));
    }
    // u stays between 0 and 1 here, which keeps the polynomial in its fitted range. The
    // exponential overflows to infinity once the magnitude passes about 709.
    const double u = 3.75 / ax;
    return (std::exp(ax) / std::sqrt(ax)) *
           (0.39894228 +
            u * (0.01328592 +
                 u * (0.00225319 +
                      u * (-0.00157565 +
                           u * (0.00916281 +
                                u * (-0.02057706 +
                                     u * (0.02635537 + u * (-0.01647633 + u * 0.00392377))))))));
}

}  // namespace ovix::sfx::r8b
