/*
 * Gives every output record its own delay, gain and filter chain, or a band split that delays one
 * half against the other. Update rebuilds each record's flags, and those flags alone decide what
 * Process runs; a record with flags 0 leaves its channel untouched. Process matches bus channels
 * to records through the speaker mask and filters the buffers in place. GetResponse computes a
 * record's curve from the section terms, without running audio.
 */
#include "effects/crossover.h"

#include <cmath>
#include <complex>

#include "oxalib/fast_math.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS::effect {
namespace {

using ovix::sfx::SBandRecord;
using ovix::sfx::SCrossoverOutput;
using ovix::sfx::SEffectParams;

constexpr double kPi = 3.141592653589793;

// The speaker positions a bus of C channels carries (WAVE channel mask).
uint32_t DefaultChannelMask(uint32_t c) {
    // Each entry has as many bits set as its channel count. Three channels use 0xB, which is bits
    // 0, 1 and 3.
    static constexpr uint32_t kMasks[11] = {0,     0x1,   0x3,   0xB,   0x33,  0x3B,
                                            0x60F, 0x70F, 0x63F, 0xE3F, 0x563F};
    return c <= 10 ? kMasks[c] : 0;
}

// Sections of the band-split bank: Butterworth quality factor of pair k of a
// sixteenth-order filter.
double SplitQ(uint32_t k) { return 0.5 / std::cos(static_cast<double>(2 * k + 1) * kPi / 32.0); }

// Designs a section straight from frequency, gain and Q rather than from a band record. The setup
// fields are filled too, so the section's own description agrees with its coefficients.
void DesignSplitSection(BandSectionT<sample_t>& s, double f, double gainDb, double q, double rate) {
    ovix::sfx::filter::SBiQuadDesign d{};
    d.frequency = f;
    d.gain = gainDb;
    d.sampleRate = rate;
    d.q = q;
    d.widthForm = 0;
    // Linear amplitude of the gain: 0 dB gives 1 and 6 dB about 1.995.
    d.a = std::pow(10.0, gainDb / 20.0);
    d.w0 = (f * kTwoPi) / rate;
    d.sinW0 = std::sin(d.w0);
    d.cosW0 = std::cos(d.w0);
    d.alpha = d.sinW0 / (2.0 * q);
    s.sampleRate = rate;
    s.setup.frequency = static_cast<float>(f);
    s.setup.gain = static_cast<float>(gainDb);
    s.setup.width = static_cast<float>(q);
    s.setup.widthForm = 0;
    s.changed = 1;
    s.ComputeCoefficients(d);
}

// |H|^2 at f of a section given by its un-normalised terms.
double PowerResponse(const ovix::sfx::filter::SBiQuadTerms& t, double f, double rate) {
    // The transfer function is evaluated on the unit circle. A scale common to numerator and
    // denominator cancels, which is why un-normalised terms will do. std::norm is the squared
    // magnitude, so callers convert with 10 * log10, not 20.
    const double w = kTwoPi * f / rate;
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> num = t.B0 + t.B1 * z1 + t.B2 * z2;
    const std::complex<double> den = t.A0 + t.A1 * z1 + t.A2 * z2;
    return std::norm(num) / std::norm(den);
}

template <class V>
void FlushState(V& s1, V& s2) {
    FlushSubnormal(s1);
    FlushSubnormal(s2);
}

}  // namespace

SCrossoverOutputState::~SCrossoverOutputState() {
    // The state owns its sections and its bank. Empty slots are null and deleting null does
    // nothing, so partly filled arrays need no check.
    for (FilterSlotT<sample_t>& s : sections) ClearSlot(s);
    for (FilterSlotT<sample_t>& s : bank) ClearSlot(s);
}

uint32_t SCrossoverOutputState::SectionCount() const {
    // UpdateOutput sets at most one cascade bit, as kCascade1 shifted by the section count less
    // one, so this order and that shift must stay in step.
    if (flags & kCascade4) return 4;
    if (flags & kCascade3) return 3;
    if (flags & kCascade2) return 2;
    if (flags & kCascade1) return 1;
    return 0;
}

bool SCrossoverOutputState::MakeBank() {
    // The bank is made once and kept across Updates. It is all or nothing: one failure frees the
    // sections made so far, so hasBank guarantees sixteen non-null pointers. RunSplit uses the
    // first eight for the low path and the rest for the high path.
    if (hasBank) return true;
    for (uint32_t k = 0; k < 16; ++k) {
        bank[k] = filter::CreateBiQuadFilterOf<sample_t>(k < 8 ? 1 : 4);
        if (bank[k] == nullptr) {
            for (FilterSlotT<sample_t>& s : bank) ClearSlot(s);
            return false;
        }
    }
    hasBank = true;
    return true;
}

CSoftwareEffect_Crossover::CSoftwareEffect_Crossover(const SEffectParams& block,
                                                     uint32_t channelCount, double rate)
    : ISoftwareEffect(block, ovix::sfx::kEffectCrossover, rate, true, channelCount) {
    Update(block);
}

CSoftwareEffect_Crossover::~CSoftwareEffect_Crossover() {}

void CSoftwareEffect_Crossover::Update(const SEffectParams& block) {
    if (&block != &params) params = block;
    const auto mask = block.At<uint32_t>(ovix::sfx::kCrossoverMaskOffset);
    for (uint32_t i = 0; i < kOutputs; ++i) {
        const auto record = block.At<SCrossoverOutput>(ovix::sfx::kCrossoverRecordsOffset +
                                                       ovix::sfx::kCrossoverRecordSize * i);
        // Disabled records are passed on too, because their flags must be cleared.
        UpdateOutput(i, record, ((mask >> i) & 1u) != 0);
    }
}

void CSoftwareEffect_Crossover::UpdateOutput(uint32_t i, const SCrossoverOutput& r, bool enabled) {
    SCrossoverOutputState& o = m_outputs[i];
    // Flags start at 0 and a bit is added once its stage is ready, so an early return leaves a
    // state that can run. A disabled record keeps its line and sections for later use.
    o.flags = 0;
    if (!enabled) return;
    // The result is not needed here; the split branch tests hasBank, and the other stages do
    // without the bank.
    o.MakeBank();

    const double rate = sampleRate;
    const double wholeRate = std::trunc(rate);
    // The delay is rounded to whole samples: 2.5 ms at 44100 Hz is 110.25, so 110. Negative and
    // NaN delays become 0 in the next statement.
    const double samples = std::round(static_cast<double>(r.delayMs) * 0.001 * wholeRate);
    int32_t d =
        samples > 0.0 ? (samples < 2147483646.0 ? static_cast<int32_t>(samples) : 2147483646) : 0;
    Delay<sample_t>& line = o.line;
    if (d != line.delay) {
        if (line.position >= d) line.position = 0;
        // If the storage cannot grow, the delay falls back to what it can hold. The position is
        // then checked again, since d may have shrunk.
        if (line.length < d && !line.Reserve(static_cast<int64_t>(d) + 1))
            d = line.length > 0 ? line.length - 1 : 0;
        if (line.position >= d) line.position = 0;
        line.delay = d;
    }
    if (d != 0) o.flags |= SCrossoverOutputState::kDelay;

    if (r.splitFrequency >= 1.0f) {
        // A split needs both the delay line and the bank. Without either, the record is switched
        // off and its channel passes unchanged.
        if (d == 0 || !o.hasBank) {
            o.flags = 0;
            return;
        }
        // The corner is held between 20 Hz and 4 Hz below half the rate. At 48000 Hz a request for
        // 23998 becomes 23996.
        double f = std::fmax(static_cast<double>(r.splitFrequency), 20.0);
        if (f + 4.0 > rate / 2.0) f = rate / 2.0 - 4.0;
        for (uint32_t k = 0; k < 8; ++k) {
            // The quality factors run from about 0.502 for k = 0 to about 5.10 for k = 7, and the
            // low and high sections of a pair share one.
            const double q = SplitQ(k);
            DesignSplitSection(*o.bank[k], f, 0.0, q, rate);
            // The gain sits in the first high section alone, so the high path gets it once and the
            // low path not at all.
            DesignSplitSection(*o.bank[8 + k], f, k == 0 ? static_cast<double>(r.gainDb) : 0.0, q,
                               rate);
        }
        // This assigns rather than adds, dropping the delay bit. RunSplit reads the line's delay
        // directly.
        o.flags = SCrossoverOutputState::kSplit;
        return;
    }

    // The linear gain is stored even when it is too close to 1 to need the flag, because
    // GetResponse reads it for records without sections.
    o.gain = static_cast<sample_t>(::exp10f(r.gainDb * 0.05f));
    if (std::fabs(r.gainDb) > 1e-6f) o.flags |= SCrossoverOutputState::kGain;

    // A Q of (about) 0 asks for the Butterworth alignment below, so the band
    // is judged with the Q it will get rather than refused for a width of 0.
    SBandRecord judged = r.band;
    if (judged.widthForm == 0 && std::fabs(judged.width) <= 1e-6f) judged.width = 0.70710677f;
    // Without a usable filter the record still runs with the delay and gain set above.
    if (r.filterFlag != 1 || !IsValidBand(judged)) return;
    uint32_t order = r.filterOrder;
    // The order becomes 2, 4, 6 or 8, as each section supplies two: 0 and values above 8 give 8, 3
    // gives 2, 5 gives 4 and 7 gives 6.
    if (order == 0 || order > 8)
        order = 8;
    else if (order <= 3)
        order = 2;
    else
        order &= ~1u;
    const uint32_t n = order / 2;
    for (uint32_t j = 0; j < n; ++j) {
        SBandRecord copy = r.band;
        // A Q of 0 or 0.7071 is replaced by the Butterworth value for this section. Order 4 gives
        // about 0.541 and 1.307, and order 2 gives 0.7071 again. Any other width is used unchanged
        // in every section.
        if (copy.widthForm == 0 &&
            (std::fabs(copy.width - 0.70710677f) <= 1e-6f || std::fabs(copy.width) <= 1e-6f))
            copy.width = static_cast<float>(
                0.5 / std::cos(static_cast<double>(2 * j + 1) * kPi / static_cast<double>(4 * n)));
        const bool last = j == n - 1;
        // The record's gain is folded into the last section, and the separate gain stage is
        // dropped so it is not applied twice.
        copy.gain = last ? r.band.gain + r.gainDb : 0.0f;
        if (last) o.flags &= ~SCrossoverOutputState::kGain;
        if (!SetBandFilter(o.sections[j], copy, rate)) return;
    }
    // Set once every section exists, because RunRecord dereferences sections 0 to n - 1 without a
    // null check. Three sections shift the bit by two.
    o.flags |= SCrossoverOutputState::kCascade1 << (n - 1);
}

void CSoftwareEffect_Crossover::Reset() {
    ISoftwareEffect::Reset();
    for (SCrossoverOutputState& o : m_outputs) {
        // Clears audio and filter memory while delays, gains and coefficients stay. The bank loop
        // needs no null check because hasBank covers all sixteen.
        o.line.buffer.fill_zero();
        o.line.position = 0;
        for (FilterSlotT<sample_t> s : o.sections)
            if (s != nullptr) s->s1 = s->s2 = 0;
        if (o.hasBank)
            for (FilterSlotT<sample_t> s : o.bank) s->s1 = s->s2 = 0;
    }
}

void CSoftwareEffect_Crossover::MapChannels(uint32_t channelCount) {
    // Channels take the set mask bits in ascending order, so with 0xB channel 2 gets the record of
    // bit 3. Entries left null are skipped by Process.
    for (SCrossoverOutputState*& m : m_map) m = nullptr;
    const uint32_t mask = DefaultChannelMask(channelCount);
    uint32_t next = 0;
    for (uint32_t i = 0; i < kOutputs && next < 8; ++i)
        if ((mask >> i) & 1u) m_map[next++] = &m_outputs[i];
    // Remembered so that Process remaps just when the channel count changes. Update rewrites the
    // records in place, so the pointers stay good.
    m_cachedChannels = static_cast<int32_t>(channelCount);
}

int32_t CSoftwareEffect_Crossover::MappedRecord(uint32_t c) const {
    if (c >= 8 || m_map[c] == nullptr) return -1;
    return static_cast<int32_t>(m_map[c] - m_outputs);
}

namespace {

// The channel runs in the build's sample type: single precision in the
// 32-bit build.
using T = sample_t;

// One channel through a record's delay, gain and cascade of S sections.
template <bool kGain, bool kDelay, int S>
void RunRecord(SCrossoverOutputState& o, T* x, uint32_t frames) {
    // Delay comes first, then gain, then the sections in order. Coefficients and states are copied
    // to locals for the loop, and the position and states are written back after it.
    T* buf = o.line.data;
    const int32_t d = o.line.delay;
    int32_t pos = o.line.position;
    const T g = o.gain;
    T b0[4], b1[4], b2[4], f1[4], f2[4], s1[4], s2[4];
    for (int j = 0; j < S; ++j) {
        const BandSectionT<T>& s = *o.sections[j];
        b0[j] = s.b0, b1[j] = s.b1, b2[j] = s.b2, f1[j] = s.f1, f2[j] = s.f2;
        s1[j] = s.s1, s2[j] = s.s2;
    }
    for (uint32_t n = 0; n < frames; ++n) {
        T v = x[n];
        if constexpr (kDelay) {
            // The wrap comes before the access, so a position equal to d may be left at the end of
            // a block and is wrapped at the next sample.
            if (pos >= d) pos = 0;
            const T delayed = buf[pos];
            buf[pos] = v;
            ++pos;
            v = delayed;
        }
        if constexpr (kGain) v = g * v;
        for (int j = 0; j < S; ++j)
            v = RunSection(v, b0[j], b1[j], b2[j], f1[j], f2[j], s1[j], s2[j]);
        x[n] = v;
    }
    o.line.position = pos;
    for (int j = 0; j < S; ++j) {
        if constexpr (S >= 3) FlushState(s1[j], s2[j]);
        o.sections[j]->s1 = s1[j];
        o.sections[j]->s2 = s2[j];
    }
}

void RunSplit(SCrossoverOutputState& o, T* x, uint32_t frames) {
    T* buf = o.line.data;
    const int32_t d = o.line.delay;
    int32_t pos = o.line.position;
    BandSectionT<T>* const* bank = o.bank;
    for (uint32_t n = 0; n < frames; ++n) {
        const T in = x[n];
        // Both paths start from the same input sample. The low path goes out at once, while the
        // high path passes through the delay line: with d = 48 the high band arrives 48 frames
        // after the low one.
        T low = in;
        for (uint32_t k = 0; k < 8; ++k) low = RunSection(*bank[k], low);
        T high = in;
        for (uint32_t k = 8; k < 16; ++k) high = RunSection(*bank[k], high);
        if (pos >= d) pos = 0;
        const T delayed = buf[pos];
        buf[pos] = high;
        ++pos;
        x[n] = delayed + low;
    }
    o.line.position = pos;
    for (uint32_t k = 0; k < 16; ++k) FlushState(bank[k]->s1, bank[k]->s2);
}

using RecordFn = void (*)(SCrossoverOutputState&, T*, uint32_t);

// The index is the section count, 0 to 4, so the entries must stay in that order.
template <bool kGain, bool kDelay>
constexpr RecordFn kBySections[5] = {&RunRecord<kGain, kDelay, 0>, &RunRecord<kGain, kDelay, 1>,
                                     &RunRecord<kGain, kDelay, 2>, &RunRecord<kGain, kDelay, 3>,
                                     &RunRecord<kGain, kDelay, 4>};

void RunFlags(SCrossoverOutputState& o, T* x, uint32_t frames) {
    // The split replaces the whole chain, so it is tested before the other flags.
    if (o.flags & SCrossoverOutputState::kSplit) {
        RunSplit(o, x, frames);
        return;
    }
    const uint32_t s = o.SectionCount();
    const bool g = (o.flags & SCrossoverOutputState::kGain) != 0;
    const bool d = (o.flags & SCrossoverOutputState::kDelay) != 0;
    const RecordFn fn = g ? (d ? kBySections<true, true>[s] : kBySections<true, false>[s])
                          : (d ? kBySections<false, true>[s] : kBySections<false, false>[s]);
    fn(o, x, frames);
}

}  // namespace

void CSoftwareEffect_Crossover::RunChannel(SCrossoverOutputState& o, sample_t* x, uint32_t frames) {
    RunFlags(o, x, frames);
}

void CSoftwareEffect_Crossover::Process(Block* in, Block* out) {
    const uint32_t c = in->channels;
    // Must come before the loop, which reads m_map for the current channel count.
    if (static_cast<int32_t>(c) != m_cachedChannels) MapChannels(c);
    if (in->data != nullptr) {
        const uint32_t n = c < 8 ? c : 8;
        for (uint32_t ch = 0; ch < n; ++ch) {
            SCrossoverOutputState* o = m_map[ch];
            if (o == nullptr || o->flags == 0) continue;
            RunChannel(*o, in->data[ch], in->frames);
        }
    }
    *out = *in;
}

uint32_t CSoftwareEffect_Crossover::GetResponse(uint32_t index, SEffectValues* x,
                                                SEffectValues* y) {
    // The index names a record directly; the speaker mapping plays no part here.
    if (index >= channels || index >= kOutputs) return result::kBadArgument;
    if (x == nullptr || y == nullptr) return result::kBadArgument;
    const uint32_t n = y->count;
    if (n != 0 && (x->values == nullptr || y->values == nullptr)) return result::kBadArgument;
    const SCrossoverOutputState& o = m_outputs[index];
    const double rate = sampleRate;
    auto report = [&](double power, uint32_t i, bool add) {
        // Sections in series multiply their power, so their dB values add. The first section
        // overwrites y and later ones add to it: two at -3.01 dB show -6.02.
        const auto v = static_cast<float>(10.0 * oxa::math::fast_log10(power));
        y->values[i] = add ? y->values[i] + v : v;
    };
    const uint32_t sections = o.SectionCount();
    if ((o.flags & SCrossoverOutputState::kSplit) && o.hasBank) {
        // For a split the curve shows the high path alone, sections 8 to 15, including its gain.
        for (uint32_t k = 8; k < 16; ++k)
            for (uint32_t i = 0; i < n; ++i)
                report(PowerResponse(o.bank[k]->terms, static_cast<double>(x->values[i]), rate), i,
                       k != 8);
        return result::kOk;
    }
    // No gain is added here, since the last section already contains it.
    if (sections != 0 && o.sections[0] != nullptr) {
        for (uint32_t j = 0; j < sections; ++j) {
            if (o.sections[j] == nullptr) continue;
            for (uint32_t i = 0; i < n; ++i)
                report(PowerResponse(o.sections[j]->terms, static_cast<double>(x->values[i]), rate),
                       i, j != 0);
        }
        return result::kOk;
    }
    // The gain alone, drawn as a second-order high-pass at 1 Hz.
    double corner = 1.0;
    // Keeps the corner below half the rate when the rate is very low.
    if (rate / 2.0 < 5.0) corner = rate / 2.0 - 4.0;
    const double w0 = kTwoPi * corner / rate;
    const double cw = std::cos(w0);
    // This is sin(w0) / (2 * Q) with a Q of about 0.7071.
    const double alpha = std::sin(w0) * 0.7071067932881648;
    ovix::sfx::filter::SBiQuadTerms t{};
    // The three numerator terms add up to 0, so the curve drops away towards 0 Hz and flattens to
    // the gain well above the corner.
    t.B0 = (1.0 + cw) * 0.5;
    t.B1 = -(1.0 + cw);
    t.B2 = t.B0;
    t.A0 = 1.0 + alpha;
    t.A1 = -2.0 * cw;
    t.A2 = 1.0 - alpha;
    const double g = std::fabs(o.gain) < 0x1p-52 ? 0.0 : static_cast<double>(o.gain);
    // PowerResponse returns power, so the gain is squared to match: 0.5 becomes 0.25, about -6.02
    // dB.
    for (uint32_t i = 0; i < n; ++i)
        report(g * g * PowerResponse(t, static_cast<double>(x->values[i]), rate), i, false);
    return result::kOk;
}

}  // namespace ovix::OVIX_SFX_NS::effect
