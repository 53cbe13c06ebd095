// Double-precision biquad designs, written once and shared by both engine
// builds (they live in the 32-bit build's namespace and the 64-bit build's
// sections call them), so a filter designs to the same bits whichever build
// plays it.
//
// The routines are pure functions of their design record: no state, no
// allocation, callable from any thread.
#pragma once

#include <cstdint>

namespace ovix::sfx::filter {

// Filter type ids: index into the FILTER__ name table.
enum : int32_t {
    kFilterNull = 0,
    kFilterLowPass = 1,
    kFilterLowPassOcclusion = 2,
    kFilterLowPassButterworth = 3,
    kFilterHighPass = 4,
    kFilterHighPassOcclusion = 5,
    kFilterHighPassButterworth = 6,
    kFilterBandPass = 7,
    kFilterBandPassButterworth = 8,
    kFilterBandStop = 9,
    kFilterBandStopButterworth = 10,
    kFilterPeakingEQ = 11,
    kFilterLowShelf = 12,
    kFilterHighShelf = 13,
    kFilterCustom = 14,
    kFilterTypeCount = 15,
};

// The kind a pass-through section carries (not 0, so code that reuses a
// section only when its kind equals the requested type always rebuilds it).
inline constexpr int32_t kPassThroughKind = 14;

// Width forms of a filter set-up.
enum : int32_t {
    kWidthQ = 0,
    kWidthBandwidth = 1,  // octaves
    kWidthSlope = 2,      // shelf slope
};

// What a design step works from: the set-up turned into doubles, clamped,
// with the cookbook intermediates already evaluated.
struct SBiQuadDesign {
    double frequency;   // after the clamp below half the sample rate
    double gain;        // decibels
    double sampleRate;  // hertz
    double q;           // the width when the width form is Q, else 0
    double bandwidth;   // the width in octaves for width form 1, else 0
    double slope;       // the width for width form 2, else 0
    double a;           // linear amplitude from the gain
    double w0;
    double sinW0;
    double cosW0;
    double alpha;
    int32_t widthForm;  // 0, 1 or 2 as used
};

// Denominator and numerator of the last design, before normalisation.
struct SBiQuadTerms {
    double A0, A1, A2;
    double B0, B1, B2;
};

// Normalised coefficients, feedback negated: y = b0*x + s1,
// s1 = b1*x + f1*y + s2, s2 = b2*x + f2*y.
struct SBiQuadCoefficients {
    double b0, b1, b2, f1, f2;
};

// Builds the design record of a section from its set-up fields and kind.
SBiQuadDesign MakeBiQuadDesign(float frequency, int32_t widthForm, float width, float gain,
                               double sampleRate, int32_t kind);

// Cookbook numerator and denominator of the low-pass (shared by the double
// and the two-lane single-precision low-pass sections).
void LowPassTerms(const SBiQuadDesign& d, SBiQuadTerms& terms);

// One routine per kind: writes the design values and the ready coefficients
// (normalised, subnormals flushed, pass-through on a non-finite value).
void DesignLowPass(const SBiQuadDesign& d, SBiQuadTerms& terms, SBiQuadCoefficients& c);
void DesignHighPass(const SBiQuadDesign& d, SBiQuadTerms& terms, SBiQuadCoefficients& c);
void DesignBandPass(const SBiQuadDesign& d, SBiQuadTerms& terms, SBiQuadCoefficients& c);
void DesignBandStop(const SBiQuadDesign& d, SBiQuadTerms& terms, SBiQuadCoefficients& c);
void DesignPeakingEQ(const SBiQuadDesign& d, SBiQuadTerms& terms, SBiQuadCoefficients& c);
void DesignLowShelf(const SBiQuadDesign& d, SBiQuadTerms& terms, SBiQuadCoefficients& c);
void DesignHighShelf(const SBiQuadDesign& d, SBiQuadTerms& terms, SBiQuadCoefficients& c);
void DesignButterworthLowPass(const SBiQuadDesign& d, SBiQuadTerms& terms, SBiQuadCoefficients& c);
void DesignButterworthHighPass(const SBiQuadDesign& d, SBiQuadTerms& terms, SBiQuadCoefficients& c);
void DesignButterworthBandPass(const SBiQuadDesign& d, SBiQuadTerms& terms, SBiQuadCoefficients& c);
void DesignButterworthBandStop(const SBiQuadDesign& d, SBiQuadTerms& terms, SBiQuadCoefficients& c);

// The identity: b0 = 1, all else 0.
inline constexpr SBiQuadCoefficients kPassThroughCoefficients{1.0, 0.0, 0.0, 0.0, 0.0};

// The name of a FILTER__ type id, or null outside 0..14.
const char* FilterTypeName(int32_t type);

}  // namespace ovix::sfx::filter
