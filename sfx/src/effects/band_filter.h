// Band records turned into live biquad sections.
//
// A filter slot owns at most one section. Setting a slot keeps its section
// when the section's class already serves the record's kind, so a band whose
// settings change keeps its running state; any other change replaces the
// section. Called from an effect's construction and Update (never from its
// processing loop).
#pragma once

#include <cstdint>

#include "filter/biquad.h"
#include "sfx/build.h"
#include "sfx/effect_types.h"

namespace ovix::OVIX_SFX_NS::effect {

// Sections of a sample type: double for the equaliser and the crossover's
// response, the build's sample type where an effect filters in it.
template <class S>
using BandSectionT = filter::ISoftwareFilter_BiQuadT<S>;
using BandSection = BandSectionT<double>;
// An owning pointer to one section, or null.
template <class S>
using FilterSlotT = BandSectionT<S>*;
using FilterSlot = FilterSlotT<double>;

// Whether the record describes a filter at all.
bool IsValidBand(const ovix::sfx::SBandRecord& record);

// Makes the slot hold a section for the record at `rate` hertz; false (slot
// left empty) when the kind cannot be built. For double and float sections.
template <class S>
bool SetBandFilter(FilterSlotT<S>& slot, const ovix::sfx::SBandRecord& record, double rate);

// Makes the slot hold a new pass-through section; false without memory.
template <class S>
bool SetPassThrough(FilterSlotT<S>& slot);

// Deletes the slot's section.
template <class S>
inline void ClearSlot(FilterSlotT<S>& slot) {
    delete slot;
    slot = nullptr;
}

// One sample through a section (transposed direct form II).
template <class T>
inline T RunSection(T x, T b0, T b1, T b2, T f1, T f2, T& s1, T& s2) {
    const T y = b0 * x + s1;
    s1 = f1 * y + b1 * x + s2;
    s2 = f2 * y + b2 * x;
    return y;
}

template <class S>
inline S RunSection(BandSectionT<S>& f, S x) {
    return RunSection(x, f.b0, f.b1, f.b2, f.f1, f.f2, f.s1, f.s2);
}

}  // namespace ovix::OVIX_SFX_NS::effect
