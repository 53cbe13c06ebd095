/*
 * Answers questions about a filter from its set-up alone: the centre and width that span a band,
 * the coefficients, the response at given frequencies, and whether it has any effect. Coefficients
 * and the usual response both build a temporary section in MakeSection and read its fields after
 * Update. The response then evaluates the section's terms on the unit circle, one frequency at a
 * time. Requests with mode 1 take another path, a one-pole model worked out from two floats. Both
 * response loops run with rounding toward zero until their guard goes out of scope.
 */
#include "voice/filter_util.h"

#include <algorithm>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <complex>
#include <memory>

#include "filter/biquad.h"
#include "oxalib/fast_math.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS {

namespace {

using Section = filter::ISoftwareFilter_BiQuadT<double>;
constexpr double kTwoPi = 6.283185307179586;

// Holds the calling thread's rounding mode at "toward zero" while alive.
class RoundTowardZero {
public:
    // The old mode is read before the new one is set, and the destructor puts it back on each way
    // out of the scope.
    RoundTowardZero() : saved_(std::fegetround()) { std::fesetround(FE_TOWARDZERO); }
    ~RoundTowardZero() { std::fesetround(saved_); }
    RoundTowardZero(const RoundTowardZero&) = delete;
    RoundTowardZero& operator=(const RoundTowardZero&) = delete;

private:
    int saved_;
};

// A designed section for a set-up (kind 1 to 13) at a rate; null without memory.
std::unique_ptr<Section> MakeSection(const SFilterParams& p, uint32_t rate) {
    std::unique_ptr<Section> f(filter::CreateBiQuadFilter(static_cast<int32_t>(p.kind)));
    if (!f) return nullptr;
    float frequency = p.frequency;
    if (rate != 0) {
        // Keeps the frequency 20 Hz below half the rate: 48000 gives 23980. The signed type
        // matters for rates under 40, where the difference turns negative and must not wrap. Rate
        // 0 leaves the frequency as given.
        const float top = static_cast<float>(static_cast<int64_t>(rate / 2) - 20);
        frequency = std::min(std::max(frequency, 0.0f), top);
    }
    // The lower limit of 1e-6 keeps a zero or negative width out of the design.
    f->setup = SFilterSetup{static_cast<int32_t>(p.kind), frequency,
                            static_cast<int32_t>(p.widthForm), std::max(p.width, 1e-6f), p.gain};
    f->sampleRate = static_cast<double>(rate);
    // Set-up, rate and the changed mark have to be in place before Update, because the callers
    // read the coefficients and terms straight after it.
    f->changed = 1;
    f->Update();
    return f;
}

// |num / den|^2 with both scaled by one power of two first, so that neither
// overflows nor loses its low bits.
double MagnitudeSquared(std::complex<double> num, std::complex<double> den) {
    const double big = std::max({std::fabs(num.real()), std::fabs(num.imag()),
                                 std::fabs(den.real()), std::fabs(den.imag())});
    // A largest part of zero or infinity has no usable exponent, so the division then gets the
    // values unscaled.
    if (big > 0.0 && std::isfinite(big)) {
        int exponent = 0;
        // With a largest part of 12, which is 0.75 * 2^4, all four parts are divided by 16. The
        // common factor cancels in the quotient.
        std::frexp(big, &exponent);
        num = std::complex<double>(std::ldexp(num.real(), -exponent),
                                   std::ldexp(num.imag(), -exponent));
        den = std::complex<double>(std::ldexp(den.real(), -exponent),
                                   std::ldexp(den.imag(), -exponent));
    }
    return std::norm(num / den);
}

// Evaluates one of two one-pole sections that share the same parameters; the low byte of section
// chooses between them. params[0] is a frequency, cut to a whole number and held between 10 and
// half the rate, and params[1] is held between 0.01 and 17.
uint32_t ResponseOfModel(SFloatArray* results, const float* params, uint32_t section, uint32_t rate,
                         const SFloatArray* frequencies, uint32_t n) {
    const double r = static_cast<double>(rate);
    double F = std::trunc(static_cast<double>(params[0]));
    F = std::min(std::max(F, 10.0), static_cast<double>(rate / 2));
    const double A = std::min(std::max(static_cast<double>(params[1]), 0.01), 17.0);
    // The upper limit of 17 for A keeps this exponent below 0, so g stays below 1 and o has a
    // logarithm. A = 17 gives g near 0.981 and o near 0.019, while 18 would make o zero.
    const double g = std::pow(10.0, A / 120.0 - 0.15);
    const double o = 1.0 - g;
    const double D = std::fabs(1.0 - g) >= 0x1p-52 ? 20.0 * std::log10(o) : -DBL_MAX;
    // A level in dB that falls as A grows: A = 12 gives -13, and so t near 0.224.
    const double lambda = -(5.0 / 6.0) * A - 3.0;
    const double t = std::pow(10.0, lambda / 20.0);
    const double u = std::exp2((lambda - D) / 12.0);
    const double p1 = std::exp(-kTwoPi * F / r);
    const double p0 = std::exp(-kTwoPi * u * F / r);

    RoundTowardZero mode;
    for (uint32_t i = 0; i < n; ++i) {
        const double w = kTwoPi * static_cast<double>(frequencies->values[i]) / r;
        const std::complex<double> zinv = std::polar(1.0, -w);
        std::complex<double> num, den;
        if ((section & 0xFF) != 0) {
            // At frequency 0 the factor 1 - p1 cancels against the denominator, which leaves t as
            // the gain there.
            num = t * (1.0 - p1);
            den = 1.0 - p1 * zinv;
        } else {
            // At frequency 0 this comes to g * (1 - p0), so the gain there is g.
            num = (1.0 - o * (1.0 - p0)) - p0 * zinv;
            den = 1.0 - p0 * zinv;
        }
        results->values[i] = static_cast<float>(5.0 * std::log10(MagnitudeSquared(num, den)));
    }
    return result::kOk;
}

}  // namespace

// Sets frequency, width and widthForm, and leaves kind and gain to the caller. A band of 500 to
// 2000 gives a frequency of 1000 and a width of 2 octaves. Equal or reversed limits are refused
// before anything is written.
uint32_t FilterSetupFromFrequencyRange(SFilterParams* setup, int32_t low, int32_t high) {
    if (setup == nullptr) return result::kBadArgument;
    const auto lo = static_cast<uint32_t>(low);
    const auto hi = static_cast<uint32_t>(high);
    if (hi <= lo) return result::kBadArgument;
    const float L = static_cast<float>(lo);
    const float H = static_cast<float>(hi);
    const float span = H - L;
    const float c = 2.0f * L * H / (span * span);
    // k equals (L * L + H * H) / (2 * L * H), the hyperbolic cosine of ln(H / L). The logarithm
    // below therefore yields ln(H / L), and 1.442695 turns it into octaves. For 500 to 2000, k is
    // 2.125, the root is 1.875 and ln(4) becomes 2.
    const float k = (c + 1.0f) / c;
    setup->widthForm = 1;
    setup->frequency = std::sqrt(L * H);
    setup->width = std::log(k + std::sqrt(k * k - 1.0f)) * 1.442695f;
    return result::kOk;
}

// The caller must offer room for exactly five values, which come back as b0, b1, b2, f1, f2. A
// null filter gives five zeros without a section being built.
uint32_t GetFilterCoefficients(const SFilterParams* setup, uint32_t rate,
                               SFilterCoefficients* out) {
    if (out == nullptr || out->count != 5 || out->values == nullptr || setup == nullptr)
        return result::kBadArgument;
    if (setup->kind > kFilterKindHighShelf) return result::kNoMemory;
    if (setup->kind == kFilterKindNull) {
        std::fill(out->values, out->values + 5, 0.0);
        return result::kOk;
    }
    const std::unique_ptr<Section> f = MakeSection(*setup, rate);
    if (!f) return result::kNoMemory;
    const double values[5] = {static_cast<double>(f->b0), static_cast<double>(f->b1),
                              static_cast<double>(f->b2), static_cast<double>(f->f1),
                              static_cast<double>(f->f2)};
    std::copy(values, values + 5, out->values);
    return result::kOk;
}

uint32_t FilterFrequencyResponse(SFloatArray* results, const SFilterResponseRequest* request,
                                 uint32_t rate, const SFloatArray* frequencies, uint32_t add) {
    if (request == nullptr || request->params == nullptr) return result::kBadArgument;
    if (results == nullptr || frequencies == nullptr) return result::kBadArgument;
    // The shorter array sets the number of points. With no points, null value pointers are
    // accepted.
    const uint32_t n = std::min(results->count, frequencies->count);
    if (n != 0 && (results->values == nullptr || frequencies->values == nullptr))
        return result::kBadArgument;
    // The mode decides what params points to: floats for the model, an SFilterParams otherwise.
    if (request->mode == 1)
        return ResponseOfModel(results, static_cast<const float*>(request->params), request->stages,
                               rate, frequencies, n);

    // A copy, because gain and frequency are changed below and the caller's set-up must stay as it
    // is.
    SFilterParams p = *static_cast<const SFilterParams*>(request->params);
    if (p.kind > kFilterKindHighShelf) return result::kNoMemory;
    if (p.kind == kFilterKindNull) {
        if ((add & 1) == 0) std::fill(results->values, results->values + n, 0.0f);
        return result::kOk;
    }
    // The stages share the gain, and the loop multiplies the level by m again: 12 dB over 3 stages
    // is designed as 4 dB each. A count of 0 is taken as 1, which also keeps the division valid.
    const uint32_t m = request->stages == 0 ? 1 : request->stages;
    p.gain /= static_cast<float>(m);
    const float top = static_cast<float>(static_cast<int64_t>(rate / 2) - 20);
    if (p.frequency > top) p.frequency = top;
    const std::unique_ptr<Section> f = MakeSection(p, rate);
    if (!f) return result::kNoMemory;

    const ovix::sfx::filter::SBiQuadTerms& c = f->terms;
    const double r = f->sampleRate;
    RoundTowardZero mode;
    for (uint32_t i = 0; i < n; ++i) {
        const double w = kTwoPi * static_cast<double>(frequencies->values[i]) / r;
        // Positive powers of z give the complex conjugate of the usual response when the terms are
        // real, and its magnitude is the same.
        const std::complex<double> z1 = std::polar(1.0, w);
        const std::complex<double> z2 = std::polar(1.0, 2.0 * w);
        const std::complex<double> num = c.B0 + c.B1 * z1 + c.B2 * z2;
        const std::complex<double> den = c.A0 + c.A1 * z1 + c.A2 * z2;
        double value =
            10.0 * static_cast<double>(m) * oxa::math::fast_log10(MagnitudeSquared(num, den));
        if (add != 0) value += static_cast<double>(results->values[i]);
        results->values[i] = static_cast<float>(value);
    }
    return result::kOk;
}

bool FilterIsActive(const SFilterParams* setup) {
    if (setup == nullptr) return false;
    // Written as "not greater" so that a NaN frequency or width also counts as inactive.
    if (!(std::fabs(setup->frequency) > 1e-6f) || !(std::fabs(setup->width) > 1e-6f)) return false;
    // These kinds change nothing at a gain of 0 dB, so they need a gain as well. The other kinds
    // act whatever their gain is.
    if (setup->kind >= kFilterKindPeakingEQ && setup->kind <= kFilterKindHighShelf)
        return std::fabs(setup->gain) > 1e-6f;
    return setup->kind != kFilterKindNull;
}

}  // namespace ovix::OVIX_SFX_NS
