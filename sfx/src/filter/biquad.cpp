/*
 * Turns filter type ids into newly allocated biquad sections and supplies the compiled code for
 * the section templates. Type ids pass through one switch, and a parallel table gives the kind
 * each resulting section carries, so the two must change together. The two-lane low-pass has its
 * own coefficient routine here and is not offered by the factory.
 */
#include "filter/biquad.h"

#include <new>

namespace ovix::OVIX_SFX_NS::filter {

// The generic body would end in StoreDesign, which stores nothing for a lane type, so without this
// specialisation the coefficients would stay at their initial values.
template <>
void CSoftwareFilter_LowPassT<oxa::math::vfloat_x2_t>::ComputeCoefficients(
    const SBiQuadDesign& design) {
    ovix::sfx::filter::LowPassTerms(design, terms);
    // One reciprocal scales all five terms while still in double; rounding to float comes last.
    // With cosW0 = 0, alpha = 1 and a = 1, A0 is 2 and r is 0.5, so b0 = 0.25 and b1 = 0.5.
    const double r = 1.0 / terms.A0;
    b0 = oxa::math::vfloat_x2_t(static_cast<float>(terms.B0 * r));
    b1 = oxa::math::vfloat_x2_t(static_cast<float>(terms.B1 * r));
    b2 = oxa::math::vfloat_x2_t(static_cast<float>(terms.B2 * r));
    f1 = oxa::math::vfloat_x2_t(static_cast<float>(-(terms.A1 * r)));
    f2 = oxa::math::vfloat_x2_t(static_cast<float>(-(terms.A2 * r)));
}

namespace {

// The nothrow form turns a failed allocation into a null result, which the factory hands on
// unchanged.
template <template <class> class Section, class T>
ISoftwareFilter_BiQuadT<T>* Make() {
    return new (std::nothrow) Section<T>();
}

}  // namespace

ISoftwareFilter_BiQuadT<double>* CreateBiQuadFilter(int32_t type) {
    return CreateBiQuadFilterOf<double>(type);
}

template <class T>
ISoftwareFilter_BiQuadT<T>* CreateBiQuadFilterOf(int32_t type) {
    switch (type) {
        case 0:
            return Make<CSoftwareFilter_PassT, T>();
        case 1:
        // The occlusion variant shares the plain class, so a section made for type 2 carries kind
        // 1; compare kinds through BiQuadKindForType, not with the raw id.
        case 2:
            return Make<CSoftwareFilter_LowPassT, T>();
        case 3:
            return Make<CSoftwareFilter_ButterWorthLowPassT, T>();
        case 4:
        case 5:
            return Make<CSoftwareFilter_HighPassT, T>();
        case 6:
            return Make<CSoftwareFilter_ButterWorthHighPassT, T>();
        case 7:
            return Make<CSoftwareFilter_BandPassT, T>();
        case 8:
            return Make<CSoftwareFilter_ButterWorthBandPassT, T>();
        case 9:
            return Make<CSoftwareFilter_BandStopT, T>();
        case 10:
            return Make<CSoftwareFilter_ButterWorthBandStopT, T>();
        case 11:
            return Make<CSoftwareFilter_PeakingEQT, T>();
        case 12:
            return Make<CSoftwareFilter_LowShelfT, T>();
        case 13:
            return Make<CSoftwareFilter_HighShelfT, T>();
        default:
            return nullptr;  // "FILTER__CUSTOM" and unknown ids
    }
}

// The factory's body is visible only in this unit, so another sample type needs its own line here.
template ISoftwareFilter_BiQuadT<double>* CreateBiQuadFilterOf<double>(int32_t);
template ISoftwareFilter_BiQuadT<float>* CreateBiQuadFilterOf<float>(int32_t);

// Indexed by type id: 5 gives 4, and 0 gives the pass-through kind 14. Type 14 itself lies past
// the last entry and gives -1.
int32_t BiQuadKindForType(int32_t type) {
    static constexpr int32_t kKinds[] = {
        kPassThroughKind, 1, 1, 3, 4, 4, 6, 7, 8, 9, 10, 11, 12, 13};
    if (type < 0 || type >= static_cast<int32_t>(sizeof(kKinds) / sizeof(kKinds[0]))) return -1;
    return kKinds[type];
}

// These definitions back the header's extern declarations; a new section class needs both.
template class ISoftwareFilter_BiQuadT<double>;
template class ISoftwareFilter_BiQuadT<oxa::math::vfloat_x2_t>;
template class CSoftwareFilter_LowPassT<double>;
template class CSoftwareFilter_LowPassT<oxa::math::vfloat_x2_t>;
template class CSoftwareFilter_ButterWorthLowPassT<double>;
template class CSoftwareFilter_HighPassT<double>;
template class CSoftwareFilter_ButterWorthHighPassT<double>;
template class CSoftwareFilter_BandPassT<double>;
template class CSoftwareFilter_ButterWorthBandPassT<double>;
template class CSoftwareFilter_BandStopT<double>;
template class CSoftwareFilter_ButterWorthBandStopT<double>;
template class CSoftwareFilter_PeakingEQT<double>;
template class CSoftwareFilter_LowShelfT<double>;
template class CSoftwareFilter_HighShelfT<double>;
template class CSoftwareFilter_PassT<double>;
template class ISoftwareFilter_BiQuadT<float>;
template class CSoftwareFilter_LowPassT<float>;
template class CSoftwareFilter_ButterWorthLowPassT<float>;
template class CSoftwareFilter_HighPassT<float>;
template class CSoftwareFilter_ButterWorthHighPassT<float>;
template class CSoftwareFilter_BandPassT<float>;
template class CSoftwareFilter_ButterWorthBandPassT<float>;
template class CSoftwareFilter_BandStopT<float>;
template class CSoftwareFilter_ButterWorthBandStopT<float>;
template class CSoftwareFilter_PeakingEQT<float>;
template class CSoftwareFilter_LowShelfT<float>;
template class CSoftwareFilter_HighShelfT<float>;
template class CSoftwareFilter_PassT<float>;

}  // namespace ovix::OVIX_SFX_NS::filter
