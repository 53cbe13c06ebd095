/*
 * Filters audio in place through a cascade of band sections, with zero bands in use meaning that
 * the audio passes unchanged. Settings travel from the parameter block, and in per-channel mode
 * from the instance's own copy of the band sets, through SetUp into sections, and Load then packs
 * those into the cache that Process runs on. The running states live in the cache, so Store has to
 * bring them back before the sections are rebuilt or cleared. The section for a channel and band
 * sits at channel * 60 + band.
 */
#include "effects/equaliser.h"

#include <cstring>

#include "filter/eq_kernels/eq_fill.h"

namespace ovix::OVIX_SFX_NS::effect {
namespace {

using ovix::sfx::SBandRecord;
using ovix::sfx::SEffectParams;
using ovix::sfx::SEqualiserBandSets;

}  // namespace

CSoftwareEffect_EqualiserMB::CSoftwareEffect_EqualiserMB(const SEffectParams& block,
                                                         uint32_t channelCount, double rate,
                                                         const SEqualiserBandSets* bandSets)
    : ISoftwareEffect(block, ovix::sfx::kEffectEqualiser, rate, true, channelCount) {
    m_channelsInUse = channelCount;
    // The sets come before SetUp, which picks shared or per-channel mode from the flag set here.
    SetBandSets(bandSets);
    SetUp();
    Load();
}

CSoftwareEffect_EqualiserMB::~CSoftwareEffect_EqualiserMB() {
    // Covers all 480 slots, not just the bands in use: a setup with fewer bands leaves the
    // sections beyond them allocated.
    for (FilterSlot& s : m_slots) ClearSlot(s);
}

void CSoftwareEffect_EqualiserMB::SetBandSets(const SEqualiserBandSets* bandSets) {
    m_perChannel = bandSets != nullptr;
    m_bandSetsLost = false;
    if (bandSets == nullptr) return;
    // The copy is allocated once and reused. Going back to shared mode keeps it, but nothing reads
    // it while m_perChannel is false.
    if (!m_bandSets) m_bandSets.reset(new (std::nothrow) SEqualiserBandSets);
    if (!m_bandSets) {
        // m_perChannel stays true here, so SetUpPerChannel sees the lost flag and leaves no bands
        // instead of applying the shared records.
        m_bandSetsLost = true;
        return;
    }
    // memcpy must not be given overlapping memory, so passing the instance its own copy is a
    // no-op.
    if (m_bandSets.get() != bandSets) std::memcpy(m_bandSets.get(), bandSets, sizeof(*bandSets));
}

void CSoftwareEffect_EqualiserMB::UpdateFromCaller(const SEffectParams& block) {
    std::unique_ptr<SEqualiserBandSets> sets(new (std::nothrow) SEqualiserBandSets);
    if (sets && ovix::sfx::CaptureEqualiserBandSets(block, *sets)) {
        SetBandSets(sets.get());
    } else {
        SetBandSets(nullptr);
        // A table named but no room to copy it: pass audio rather than guess.
        m_bandSetsLost = !sets && block.At<uint64_t>(ovix::sfx::kEqTableOffset) != 0;
        // Forces the per-channel path when the copy was lost. That path stops at the lost flag
        // with zero bands, whereas the shared path would filter with the block's own records.
        m_perChannel = m_bandSetsLost;
    }
    Update(block);
}

CSoftwareEffect_EqualiserMB* CSoftwareEffect_EqualiserMB::CreateFromCaller(
    const SEffectParams& block, uint32_t channelCount, double rate) {
    std::unique_ptr<SEqualiserBandSets> sets(new (std::nothrow) SEqualiserBandSets);
    if (!sets) return nullptr;
    const bool table = ovix::sfx::CaptureEqualiserBandSets(block, *sets);
    try {
        // The constructor copies the sets, so the temporary may die on return. The nothrow form
        // covers just the object's own allocation; an exception thrown during construction is what
        // the catch turns into null.
        return new (std::nothrow)
            CSoftwareEffect_EqualiserMB(block, channelCount, rate, table ? sets.get() : nullptr);
    } catch (...) {
        return nullptr;
    }
}

void CSoftwareEffect_EqualiserMB::SetUp() {
    if (m_perChannel)
        SetUpPerChannel();
    else
        SetUpShared();
}

void CSoftwareEffect_EqualiserMB::SetUpShared() {
    m_channelsInUse = channels < kMaxChannels ? channels : kMaxChannels;
    m_bands = 0;
    const auto count = params.At<uint32_t>(ovix::sfx::kEqBandCountOffset);
    if (count == 0) return;
    const uint32_t records = count < kMaxBands ? count : kMaxBands;
    const double rate = sampleRate;
    for (uint32_t e = 0; e < records; ++e) {
        // Records are 20 bytes apart and are copied out by value, so record 3 is read from 60
        // bytes past the first.
        const auto r = params.At<SBandRecord>(ovix::sfx::kEqBandsOffset + 20 * e);
        // Valid records close up: if record 1 of four is invalid, records 0, 2 and 3 become bands
        // 0, 1 and 2.
        if (!IsValidBand(r)) continue;
        if (!SetBandFilter(m_slots[m_bands], r, rate)) {
            // A half-built set is not used: one failed band turns the whole equaliser into a
            // pass-through.
            m_bands = 0;
            return;
        }
        ++m_bands;
    }
    // Channel 0 now holds the finished bands, and the other channels get copies in their own
    // slots, since each channel needs its own filter state.
    if (m_channelsInUse > 1 && m_bands > 0) {
        for (uint32_t j = 1; j < m_channelsInUse; ++j) {
            for (uint32_t k = 0; k < m_bands; ++k) {
                FilterSlot& s = m_slots[j * kMaxBands + k];
                // An empty slot first needs a section to copy into; one left from an earlier setup
                // is reused.
                if (s == nullptr && !SetPassThrough(s)) {
                    m_bands = 0;
                    return;
                }
                s->CopyFrom(*m_slots[k]);
            }
        }
    }
}

void CSoftwareEffect_EqualiserMB::SetUpPerChannel() {
    const auto setCount = params.At<uint32_t>(ovix::sfx::kEqSetCountOffset);
    // Channels without a set are left out. With 6 channels and 2 sets, 2 channels are in use and
    // Process hands just those two to the cascade.
    const uint32_t a = channels < setCount ? channels : setCount;
    m_channelsInUse = a < kMaxChannels ? a : kMaxChannels;
    m_bands = 0;
    const auto count = params.At<uint32_t>(ovix::sfx::kEqBandCountOffset);
    // The lost flag must be tested before m_bandSets is dereferenced below, as the pointer may be
    // null in that case.
    if (count == 0 || a == 0 || m_bandSetsLost) return;
    const uint32_t records = count < kMaxBands ? count : kMaxBands;
    const uint32_t used = m_channelsInUse;
    const SEqualiserBandSets& sets = *m_bandSets;
    const double rate = sampleRate;
    for (uint32_t e = 0; e < records; ++e) {
        bool any = false;
        // A record index is dropped only if no channel in use has a valid record there. Otherwise
        // every channel fills the same band number, which keeps the bands aligned across channels,
        // and SetBandFilter also receives the records that IsValidBand refused.
        for (uint32_t c = 0; c < used && !any; ++c) any = IsValidBand(sets.records[c][e]);
        if (!any) continue;
        for (uint32_t c = 0; c < used; ++c) {
            if (!SetBandFilter(m_slots[c * kMaxBands + m_bands], sets.records[c][e], rate)) {
                m_bands = 0;
                return;
            }
        }
        ++m_bands;
    }
}

void CSoftwareEffect_EqualiserMB::Load() {
    if (!filter::FillEqualiserCache(m_cache, m_bands, m_slots, m_channelsInUse)) m_bands = 0;
}

void CSoftwareEffect_EqualiserMB::Store() {
    filter::WriteBackEqualiserState(m_cache, m_bands, m_slots, m_channelsInUse);
}

void CSoftwareEffect_EqualiserMB::Update(const SEffectParams& block) {
    if (&block != &params) params = block;
    // Store works with the old band and channel counts, so it has to run before SetUp changes
    // them.
    Store();
    SetUp();
    Load();
}

void CSoftwareEffect_EqualiserMB::Reset() {
    ISoftwareEffect::Reset();
    // The states are cleared in the sections and then loaded again; clearing the sections alone
    // would leave the old states in the cache.
    Store();
    for (uint32_t c = 0; c < m_channelsInUse; ++c) {
        for (uint32_t k = 0; k < m_bands; ++k) {
            if (BandSection* s = m_slots[c * kMaxBands + k]) {
                s->s1 = 0.0;
                s->s2 = 0.0;
            }
        }
    }
    Load();
}

void CSoftwareEffect_EqualiserMB::Process(Block* in, Block* out) {
    *out = *in;
    if (m_bands == 0 || in->data == nullptr) return;
    const uint32_t c = in->channels < m_channelsInUse ? in->channels : m_channelsInUse;
    // The kernels take a signed 32-bit frame count, so the value is capped before the cast could
    // turn it negative.
    const uint32_t frames = in->frames < 0x7fffffffu ? in->frames : 0x7fffffffu;
#if OVIX_SFX_BITS == 64
    filter::EqualiserCascade(m_cache, m_bands, c, in->data, static_cast<int32_t>(frames));
#else
    double* block[kMaxChannels] = {};
    for (uint32_t ch = 0; ch < c; ++ch) {
        SampleArray<double>& s = m_scratch[ch];
        // Every channel is converted before any is filtered or written back, so a failed resize
        // returns with the caller's samples untouched. The buffers grow but do not shrink.
        if (s.size() < frames && !s.resize(frames)) return;
        block[ch] = s.data();
        const float* src = in->data[ch];
        for (uint32_t i = 0; i < frames; ++i) block[ch][i] = static_cast<double>(src[i]);
    }
    filter::EqualiserCascade(m_cache, m_bands, c, block, static_cast<int32_t>(frames));
    for (uint32_t ch = 0; ch < c; ++ch) {
        float* dst = in->data[ch];
        for (uint32_t i = 0; i < frames; ++i) dst[i] = static_cast<float>(block[ch][i]);
    }
#endif
}

}  // namespace ovix::OVIX_SFX_NS::effect
