/*
 * Puts a filter section into a slot for a band record, reusing the present section where it can.
 * SetBandFilter updates a section of the same kind and class in place; otherwise it clears the
 * slot and creates a new one, with kind 0 handed to SetPassThrough. Both paths go through
 * TakeRecord, which limits the values, and then call the section's Update.
 */
#include "effects/band_filter.h"

#include <cmath>

namespace ovix::OVIX_SFX_NS::effect {
namespace {

// Whether the section's own class is the one that serves `kind` (1..13). The
// kind field alone does not tell: copying a band into another channel's
// section takes the kind along but not the class.
template <class S>
bool ClassServesKind(const BandSectionT<S>* s, uint32_t kind) {
    switch (kind) {
        // Kinds 1 and 2 share a class, as do 4 and 5, so SetBandFilter has to compare the kind as
        // well.
        case 1:
        case 2:
            return dynamic_cast<const filter::CSoftwareFilter_LowPassT<S>*>(s) != nullptr;
        case 3:
            return dynamic_cast<const filter::CSoftwareFilter_ButterWorthLowPassT<S>*>(s) !=
                   nullptr;
        case 4:
        case 5:
            return dynamic_cast<const filter::CSoftwareFilter_HighPassT<S>*>(s) != nullptr;
        case 6:
            return dynamic_cast<const filter::CSoftwareFilter_ButterWorthHighPassT<S>*>(s) !=
                   nullptr;
        case 7:
            return dynamic_cast<const filter::CSoftwareFilter_BandPassT<S>*>(s) != nullptr;
        case 8:
            return dynamic_cast<const filter::CSoftwareFilter_ButterWorthBandPassT<S>*>(s) !=
                   nullptr;
        case 9:
            return dynamic_cast<const filter::CSoftwareFilter_BandStopT<S>*>(s) != nullptr;
        case 10:
            return dynamic_cast<const filter::CSoftwareFilter_ButterWorthBandStopT<S>*>(s) !=
                   nullptr;
        case 11:
            return dynamic_cast<const filter::CSoftwareFilter_PeakingEQT<S>*>(s) != nullptr;
        case 12:
            return dynamic_cast<const filter::CSoftwareFilter_LowShelfT<S>*>(s) != nullptr;
        case 13:
            return dynamic_cast<const filter::CSoftwareFilter_HighShelfT<S>*>(s) != nullptr;
        default:
            return false;
    }
}

// Copies the record into the section's set-up: the frequency limited below
// half the section's rate (when it has one), the width floored at 1e-6.
template <class S>
void TakeRecord(BandSectionT<S>& s, const ovix::sfx::SBandRecord& r) {
    s.setup.type = static_cast<int32_t>(r.kind);
    s.setup.frequency = r.frequency;
    s.setup.widthForm = static_cast<int32_t>(r.widthForm);
    s.setup.width = r.width;
    s.setup.gain = r.gain;
    const auto rate = static_cast<uint32_t>(s.sampleRate);
    if (rate != 0) {
        // At 48,000 Hz the limit is 23,980, so a band at 30,000 Hz is set to 23,980.
        const uint32_t top = rate / 2u - 20u;
        s.setup.frequency = std::fmin(std::fmax(s.setup.frequency, 0.0f), static_cast<float>(top));
    }
    // The negated test also replaces a not-a-number width.
    if (!(s.setup.width >= 0.000001f)) s.setup.width = 0.000001f;
    s.changed = 1;
}

// The section's rate: the requested rate truncated to whole hertz.
double WholeRate(double rate) {
    // Not-a-number ends here as 0 too, and the next line keeps the cast within range. 44,100.7
    // becomes 44,100.
    if (!(rate > 0.0)) return 0.0;
    if (rate >= 4294967295.0) return 4294967295.0;
    return static_cast<double>(static_cast<uint32_t>(rate));
}

}  // namespace

// Kinds 11 to 13 also need a gain that is not practically zero; for the others the gain is
// ignored. Signs do not matter, so a gain of -3 passes. There is no upper limit on the kind: 14
// passes here, but SetBandFilter returns false for it.
bool IsValidBand(const ovix::sfx::SBandRecord& r) {
    const bool gainKind = r.kind == 11 || r.kind == 12 || r.kind == 13;
    const bool kindOk = gainKind ? std::fabs(r.gain) > 0.000001f : r.kind != 0;
    return kindOk && std::fabs(r.frequency) > 0.000001f && std::fabs(r.width) > 0.000001f;
}

template <class S>
bool SetPassThrough(FilterSlotT<S>& slot) {
    ClearSlot(slot);
    slot = filter::CreateBiQuadFilterOf<S>(0);
    if (slot == nullptr) return false;
    slot->Update();
    return true;
}

template <class S>
bool SetBandFilter(FilterSlotT<S>& slot, const ovix::sfx::SBandRecord& record, double rate) {
    // Updating in place leaves the section's running state s1 and s2 alone here, so a parameter
    // change does not restart the filter. `rate` is read only for a new section.
    if (slot != nullptr && static_cast<uint32_t>(slot->kind) == record.kind &&
        ClassServesKind(slot, record.kind)) {
        TakeRecord(*slot, record);
        slot->Update();
        return true;
    }
    // From here on the old section is given up, even if the kind turns out to be above 13 or the
    // new section cannot be created.
    ClearSlot(slot);
    if (record.kind == 0) return SetPassThrough<S>(slot);
    if (record.kind > 13) return false;
    BandSectionT<S>* s = filter::CreateBiQuadFilterOf<S>(static_cast<int32_t>(record.kind));
    if (s == nullptr) return false;
    s->b0 = s->b1 = s->b2 = s->f1 = s->f2 = S(0);
    s->s1 = s->s2 = S(0);
    // Must come before TakeRecord, which derives the frequency limit from the section's rate.
    s->sampleRate = WholeRate(rate);
    TakeRecord(*s, record);
    slot = s;
    s->Update();
    return true;
}

// The templates are defined in this source file, so other units can link only against the sample
// types instantiated here.
template bool SetBandFilter<double>(FilterSlotT<double>&, const ovix::sfx::SBandRecord&, double);
template bool SetBandFilter<float>(FilterSlotT<float>&, const ovix::sfx::SBandRecord&, double);
template bool SetPassThrough<double>(FilterSlotT<double>&);
template bool SetPassThrough<float>(FilterSlotT<float>&);

}  // namespace ovix::OVIX_SFX_NS::effect
