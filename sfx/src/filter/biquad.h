// Biquad sections: one small object per second-order filter.
//
// A section holds what its user asked for (set-up and sample rate), designs
// its five coefficients on request and carries the filter state that its
// user's processing loop updates; it never processes samples itself. Users
// run, for each input x:
//
//   y  = b0*x + s1
//   s1 = b1*x + f1*y + s2
//   s2 = b2*x + f2*y
//
// (f1 = -A1/A0 and f2 = -A2/A0 are stored negated, so loops only add.)
//
// Sections have no lock: their owner serialises designing, copying and
// processing. They are allocated 16-byte aligned from the foundation pools and
// must be deleted through a pointer to any of their classes.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>

#include "filter/biquad_design.h"
#include "oxalib/fast_math.h"
#include "oxalib/memory.h"
#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS {

// The filter set-up record that describes a filter everywhere in the engine.
struct SFilterSetup {
    int32_t type;       // FILTER__ id
    float frequency;    // corner or centre frequency, hertz
    int32_t widthForm;  // 0 Q, 1 bandwidth in octaves, 2 shelf slope; other values count as 0
    float width;        // Q, bandwidth or slope, by width form
    float gain;         // decibels
};

}  // namespace ovix::OVIX_SFX_NS

namespace ovix::OVIX_SFX_NS::filter {

using ovix::sfx::filter::FilterTypeName;
using ovix::sfx::filter::kPassThroughCoefficients;
using ovix::sfx::filter::kPassThroughKind;
using ovix::sfx::filter::SBiQuadCoefficients;
using ovix::sfx::filter::SBiQuadDesign;
using ovix::sfx::filter::SBiQuadTerms;

class ISoftwareFilterBase : public oxa::memory::class_linker_a<16u> {
public:
    virtual ~ISoftwareFilterBase() {}
    // Designs the filter when its set-up changed since the last design.
    virtual void Update() = 0;
};

template <class T>
class ISoftwareFilter : public ISoftwareFilterBase {};

template <class T>
class ISoftwareFilter_BiQuadT : public ISoftwareFilter<T> {
public:
    // Designs when `changed` is set, then clears it; otherwise does nothing.
    // Never touches the state, so a retuned filter continues without a click.
    void Update() override;
    // Writes the design values and the coefficients from a design record;
    // reads no set-up field and leaves the mark and the state alone, so a user
    // may call it with a record of its own.
    virtual void ComputeCoefficients(const SBiQuadDesign& design) = 0;
    // Takes the other section's mark, set-up, sample rate, kind and
    // coefficients; keeps its own design values, state and class.
    virtual void CopyFrom(const ISoftwareFilter_BiQuadT& other);

    uint8_t changed = 1;
    SFilterSetup setup{0, 0.0f, 3, 0.000001f, 0.0f};
    double sampleRate = 0.0;
    int32_t kind;
    SBiQuadTerms terms{};  // A0..A2, B0..B2 of the last design
    T b0{}, b1{}, b2{}, f1{}, f2{};
    T s1{}, s2{};

protected:
    explicit ISoftwareFilter_BiQuadT(int32_t k) : kind(k) {}
    ISoftwareFilter_BiQuadT(const ISoftwareFilter_BiQuadT&) = default;
    ISoftwareFilter_BiQuadT& operator=(const ISoftwareFilter_BiQuadT&) = default;

    // Stores ready coefficients: a double design's own, or (a float section)
    // the identity rounded to single precision. Lane types take no ready
    // coefficients.
    void SetCoefficients(const SBiQuadCoefficients& c);
    // Stores a design. A double section takes the design's own coefficients;
    // a single-precision one rounds each term times r = 1/A0 (in double) to
    // float, flushes subnormal results to 0 and falls back to the identity
    // when one is not finite.
    void StoreDesign(const SBiQuadCoefficients& c) {
        if constexpr (std::same_as<T, float>)
            StoreRounded();
        else if constexpr (std::same_as<T, double>)
            SetCoefficients(c);
    }

private:
    void StoreRounded();  // float sections only
};

template <class T>
void ISoftwareFilter_BiQuadT<T>::Update() {
    if (!changed) return;
    const SBiQuadDesign design = ovix::sfx::filter::MakeBiQuadDesign(
        setup.frequency, setup.widthForm, setup.width, setup.gain, sampleRate, kind);
    ComputeCoefficients(design);
    changed = 0;
}

template <class T>
void ISoftwareFilter_BiQuadT<T>::CopyFrom(const ISoftwareFilter_BiQuadT& other) {
    changed = other.changed;
    setup = other.setup;
    sampleRate = other.sampleRate;
    kind = other.kind;
    b0 = other.b0;
    b1 = other.b1;
    b2 = other.b2;
    f1 = other.f1;
    f2 = other.f2;
}

template <class T>
void ISoftwareFilter_BiQuadT<T>::StoreRounded() {
    // Spelt as a branch, not a constraint: explicit instantiation then
    // compiles alike under both compilers.
    if constexpr (std::same_as<T, float>) {
        const double r = 1.0 / terms.A0;
        float v[5] = {static_cast<float>(terms.B0 * r), static_cast<float>(terms.B1 * r),
                      static_cast<float>(terms.B2 * r), static_cast<float>(-terms.A1 * r),
                      static_cast<float>(-terms.A2 * r)};
        bool finite = true;
        for (float& x : v) {
            if (std::fpclassify(x) == FP_SUBNORMAL) x = 0.0f;
            if (!std::isfinite(x)) finite = false;
        }
        if (!finite) {
            SetCoefficients(kPassThroughCoefficients);
            return;
        }
        b0 = v[0];
        b1 = v[1];
        b2 = v[2];
        f1 = v[3];
        f2 = v[4];
    }
}

template <class T>
void ISoftwareFilter_BiQuadT<T>::SetCoefficients(const SBiQuadCoefficients& c) {
    if constexpr (std::same_as<T, double> || std::same_as<T, float>) {
        b0 = static_cast<T>(c.b0);
        b1 = static_cast<T>(c.b1);
        b2 = static_cast<T>(c.b2);
        f1 = static_cast<T>(c.f1);
        f2 = static_cast<T>(c.f2);
    }
}

// One concrete class per kind; they differ only in ComputeCoefficients. All
// exist for double and for float; the low-pass also for two single-precision
// lanes.
#define OVIX_SFX_BIQUAD_KIND(Class, Kind, Routine)                       \
    template <class T>                                                   \
    class Class : public ISoftwareFilter_BiQuadT<T> {                    \
    public:                                                              \
        static constexpr int32_t kKind = Kind;                           \
        Class() : ISoftwareFilter_BiQuadT<T>(Kind) {}                    \
        ~Class() override {}                                             \
        void ComputeCoefficients(const SBiQuadDesign& design) override { \
            SBiQuadCoefficients c;                                       \
            ovix::sfx::filter::Routine(design, this->terms, c);          \
            this->StoreDesign(c);                                        \
        }                                                                \
    };

OVIX_SFX_BIQUAD_KIND(CSoftwareFilter_LowPassT, 1, DesignLowPass)
OVIX_SFX_BIQUAD_KIND(CSoftwareFilter_ButterWorthLowPassT, 3, DesignButterworthLowPass)
OVIX_SFX_BIQUAD_KIND(CSoftwareFilter_HighPassT, 4, DesignHighPass)
OVIX_SFX_BIQUAD_KIND(CSoftwareFilter_ButterWorthHighPassT, 6, DesignButterworthHighPass)
OVIX_SFX_BIQUAD_KIND(CSoftwareFilter_BandPassT, 7, DesignBandPass)
OVIX_SFX_BIQUAD_KIND(CSoftwareFilter_ButterWorthBandPassT, 8, DesignButterworthBandPass)
OVIX_SFX_BIQUAD_KIND(CSoftwareFilter_BandStopT, 9, DesignBandStop)
OVIX_SFX_BIQUAD_KIND(CSoftwareFilter_ButterWorthBandStopT, 10, DesignButterworthBandStop)
OVIX_SFX_BIQUAD_KIND(CSoftwareFilter_PeakingEQT, 11, DesignPeakingEQ)
OVIX_SFX_BIQUAD_KIND(CSoftwareFilter_LowShelfT, 12, DesignLowShelf)
OVIX_SFX_BIQUAD_KIND(CSoftwareFilter_HighShelfT, 13, DesignHighShelf)

#undef OVIX_SFX_BIQUAD_KIND

// The two-lane low-pass: designed in double, each coefficient rounded to
// single precision and written to both lanes; no flush and no fallback.
template <>
void CSoftwareFilter_LowPassT<oxa::math::vfloat_x2_t>::ComputeCoefficients(
    const SBiQuadDesign& design);

// The identity filter. Made ready (b0 = 1), it stays the identity through any
// number of designs.
template <class T>
class CSoftwareFilter_PassT : public ISoftwareFilter_BiQuadT<T> {
public:
    static constexpr int32_t kKind = kPassThroughKind;
    CSoftwareFilter_PassT() : ISoftwareFilter_BiQuadT<T>(kPassThroughKind) {
        this->SetCoefficients(kPassThroughCoefficients);
    }
    ~CSoftwareFilter_PassT() override {}
    void ComputeCoefficients(const SBiQuadDesign&) override {
        this->SetCoefficients(kPassThroughCoefficients);
    }
};

// Makes the double section that serves a FILTER__ type id: null for
// "FILTER__CUSTOM" (no section serves it), for an id outside 0..14, and when
// the pool has no room. The caller owns the section and deletes it.
ISoftwareFilter_BiQuadT<double>* CreateBiQuadFilter(int32_t type);
// The same for sections of double or single precision.
template <class T>
ISoftwareFilter_BiQuadT<T>* CreateBiQuadFilterOf(int32_t type);

// The section kind (the value a section keeps in `kind`) for a type id; -1
// where no section class serves the id.
int32_t BiQuadKindForType(int32_t type);

extern template class ISoftwareFilter_BiQuadT<double>;
extern template class ISoftwareFilter_BiQuadT<oxa::math::vfloat_x2_t>;
extern template class CSoftwareFilter_LowPassT<double>;
extern template class CSoftwareFilter_LowPassT<oxa::math::vfloat_x2_t>;
extern template class CSoftwareFilter_ButterWorthLowPassT<double>;
extern template class CSoftwareFilter_HighPassT<double>;
extern template class CSoftwareFilter_ButterWorthHighPassT<double>;
extern template class CSoftwareFilter_BandPassT<double>;
extern template class CSoftwareFilter_ButterWorthBandPassT<double>;
extern template class CSoftwareFilter_BandStopT<double>;
extern template class CSoftwareFilter_ButterWorthBandStopT<double>;
extern template class CSoftwareFilter_PeakingEQT<double>;
extern template class CSoftwareFilter_LowShelfT<double>;
extern template class CSoftwareFilter_HighShelfT<double>;
extern template class CSoftwareFilter_PassT<double>;
extern template class ISoftwareFilter_BiQuadT<float>;
extern template class CSoftwareFilter_LowPassT<float>;
extern template class CSoftwareFilter_ButterWorthLowPassT<float>;
extern template class CSoftwareFilter_HighPassT<float>;
extern template class CSoftwareFilter_ButterWorthHighPassT<float>;
extern template class CSoftwareFilter_BandPassT<float>;
extern template class CSoftwareFilter_ButterWorthBandPassT<float>;
extern template class CSoftwareFilter_BandStopT<float>;
extern template class CSoftwareFilter_ButterWorthBandStopT<float>;
extern template class CSoftwareFilter_PeakingEQT<float>;
extern template class CSoftwareFilter_LowShelfT<float>;
extern template class CSoftwareFilter_HighShelfT<float>;
extern template class CSoftwareFilter_PassT<float>;

}  // namespace ovix::OVIX_SFX_NS::filter
