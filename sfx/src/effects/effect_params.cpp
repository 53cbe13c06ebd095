// The effect records' shared rules: type names, the clamp applied to every
// parameter block the host keeps, and the copy of the equaliser's band sets.
// Identical for both engine builds, compiled once.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "sfx/effect_types.h"

namespace ovix::sfx {
namespace {

const char* const kEffectNames[kEffectTypeCount] = {
    "EFFECT__NULL",
    "EFFECT__REVERB",
    "EFFECT__CHORUS",
    "EFFECT__DISTORTION",
    "EFFECT__ECHO",
    "EFFECT__FLANGER",
    "EFFECT__PHASER",
    "EFFECT__FREQUENCY_SHIFTER",
    "EFFECT__VOCAL_MORPHER",
    "EFFECT__PITCH_SHIFTER",
    "EFFECT__RING_MODULATOR",
    "EFFECT__AUTOWAH",
    "EFFECT__AGC",
    "EFFECT__COMPRESSOR",
    "EFFECT__EQUALISER",
    "EFFECT__EAXREVERB",
    "EFFECT__CROSSOVER",
    "EFFECT__SURROUND",
    "EFFECT__CROSSFEED",
    "EFFECT__PSEUDOSTEREO",
    "EFFECT__CUSTOM",
};

// Lower bound first, then the upper one; both ignore a NaN operand, so a NaN
// value becomes the lower bound.
float Limit(float v, float lo, float hi) { return std::fmin(std::fmax(v, lo), hi); }

// Truncation toward zero to a 32-bit integer: NaN gives 0, values beyond the
// range saturate.
int32_t TruncateToInt(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

struct SSlotRange {
    uint32_t slot;
    bool integer;
    float lo;
    float hi;
};

void ApplyRanges(SEffectParams& p, const SSlotRange* ranges, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const SSlotRange& r = ranges[i];
        if (r.integer) {
            int32_t v = TruncateToInt(p.SlotF(r.slot));
            const auto lo = static_cast<int32_t>(r.lo);
            const auto hi = static_cast<int32_t>(r.hi);
            if (v < lo) v = lo;
            if (v > hi) v = hi;
            p.SetSlotF(r.slot, static_cast<float>(v));
        } else {
            p.SetSlotF(r.slot, Limit(p.SlotF(r.slot), r.lo, r.hi));
        }
    }
}

template <size_t N>
void ApplyRanges(SEffectParams& p, const SSlotRange (&ranges)[N]) {
    ApplyRanges(p, ranges, N);
}

constexpr SSlotRange kReverb[] = {
    {0, false, 0.0f, 1.0f},        {1, true, -10000.0f, 0.0f}, {2, true, -10000.0f, 0.0f},
    {3, false, 0.0f, 10.0f},       {4, false, 0.1f, 20.0f},    {5, false, 0.1f, 2.0f},
    {6, true, -10000.0f, 1000.0f}, {7, false, 0.0f, 0.3f},     {8, true, -10000.0f, 2000.0f},
    {9, false, 0.0f, 0.1f},        {10, false, 0.0f, 100.0f},  {11, false, 0.0f, 100.0f},
    {12, false, 20.0f, 20000.0f},  {13, false, -100.0f, 0.0f},
};
constexpr SSlotRange kChorus[] = {
    {0, false, 0.0f, 1.0f},   {1, true, 0.0f, 2.0f},  {2, true, -180.0f, 180.0f},
    {3, false, 0.0f, 10.0f},  {4, false, 0.0f, 1.0f}, {5, false, -1.0f, 1.0f},
    {6, false, 0.0f, 0.016f},
};
constexpr SSlotRange kFlanger[] = {
    {0, false, 0.0f, 1.0f},   {1, true, 0.0f, 2.0f},  {2, true, -180.0f, 180.0f},
    {3, false, 0.0f, 10.0f},  {4, false, 0.0f, 1.0f}, {5, false, -1.0f, 1.0f},
    {6, false, 0.0f, 0.004f},
};
constexpr SSlotRange kDistortion[] = {
    {0, false, 0.0f, 1.0f},      {1, false, -40.0f, 40.0f},   {2, false, 80.0f, 24000.0f},
    {3, false, 80.0f, 24000.0f}, {4, false, 80.0f, 24000.0f},
};
constexpr SSlotRange kEcho[] = {
    {0, false, 0.0f, 1.0f},  {1, false, 0.0f, 2.0f}, {2, false, 0.0f, 2.0f},
    {3, false, 0.0f, 0.99f}, {4, false, 0.0f, 1.0f}, {5, false, -1.0f, 1.0f},
};
constexpr SSlotRange kPhaser[] = {
    {0, false, 0.0f, 1.0f},     {2, true, 0.0f, 2.0f},      {3, false, -180.0f, 180.0f},
    {4, false, 0.0f, 10.0f},    {5, false, 0.0f, 1.0f},     {6, false, -1.0f, 1.0f},
    {7, false, 0.0f, 24000.0f}, {8, false, 0.0f, 24000.0f},
};
constexpr SSlotRange kPitch[] = {
    {1, false, -19.0f, 19.0f},
    {2, false, -50.0f, 50.0f},
};
constexpr SSlotRange kRing[] = {
    {0, true, 0.0f, 2.0f},
    {1, false, 0.0f, 8000.0f},
    {2, false, 0.0f, 24000.0f},
};
constexpr SSlotRange kAgc[] = {
    {0, false, -18.0f, 18.0f},
    {1, false, 0.001f, 2.0f},
    {2, false, -90.0f, 90.0f},
    {3, false, -90.0f, 90.0f},
};
constexpr SSlotRange kCompressor[] = {
    {0, false, 1.0f, 60.0f},   {1, false, -65.0f, 0.0f},    {2, false, 0.0f, 100.0f},
    {3, false, 0.0f, 250.0f},  {4, false, 0.001f, 2500.0f}, {5, false, 0.0f, 250.0f},
    {6, false, 1.0f, 1000.0f}, {7, false, -50.0f, 50.0f},
};

// The supported count nearest to n by |1 - k / n|, ties to the smaller
// count. With n > 0 that is the smallest |n - k|, compared exactly: in double
// precision 6/7 and 8/7 would round to different distances from 1.
void ClampPhaserStages(SEffectParams& p) {
    const int32_t n = p.SlotI(1);
    if (n == 4 || n == 6 || n == 8 || n == 12) return;
    int32_t best = 4;
    if (n > 0) {
        int64_t bestDistance = static_cast<int64_t>(n) - 4 < 0 ? 4 - static_cast<int64_t>(n)
                                                               : static_cast<int64_t>(n) - 4;
        for (int32_t k : {6, 8, 12}) {
            const int64_t d = static_cast<int64_t>(n) - k;
            const int64_t distance = d < 0 ? -d : d;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = k;
            }
        }
    }
    p.SetSlotI(1, best);
}

// Frequencies of bands: limited to 0 .. rate / 2 - 20 in unsigned 32-bit
// arithmetic (below 40 Hz the bound wraps and so does not limit).
float LimitBandFrequency(float f, uint32_t rate) {
    const uint32_t top = rate / 2u - 20u;
    return Limit(f, 0.0f, static_cast<float>(top));
}

float FloorWidth(float w) { return w >= 0.000001f ? w : 0.000001f; }

void ClampEqualiser(SEffectParams& p, uint32_t rate) {
    uint32_t count = p.At<uint32_t>(kEqBandCountOffset);
    if (count > kEqMaxBandRecords) count = kEqMaxBandRecords;
    p.Put<uint32_t>(kEqBandCountOffset, count);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = kEqBandsOffset + 20 * i;
        SBandRecord b = p.At<SBandRecord>(at);
        if (rate != 0) b.frequency = LimitBandFrequency(b.frequency, rate);
        b.width = FloorWidth(b.width);
        p.Put(at, b);
    }
}

void ClampCrossover(SEffectParams& p, uint32_t rate) {
    for (uint32_t i = 0; i < kCrossoverOutputs; ++i) {
        const size_t at = kCrossoverRecordsOffset + kCrossoverRecordSize * i;
        SCrossoverOutput o = p.At<SCrossoverOutput>(at);
        o.delayMs = Limit(o.delayMs, 0.0f, 20.0f);
        o.gainDb = Limit(o.gainDb, -3.0f, 0.0f);
        o.splitFrequency = Limit(o.splitFrequency, 0.0f, 500.0f);
        if (o.filterFlag != 0) {
            if (rate != 0) o.band.frequency = LimitBandFrequency(o.band.frequency, rate);
            o.band.width = FloorWidth(o.band.width);
        }
        p.Put(at, o);
    }
}

}  // namespace

const char* EffectTypeName(uint32_t type) {
    return type < kEffectTypeCount ? kEffectNames[type] : nullptr;
}

bool CaptureEqualiserBandSets(const SEffectParams& block, SEqualiserBandSets& out) {
    const uint64_t address = block.At<uint64_t>(kEqTableOffset);
    if (address == 0) return false;
    uint32_t sets = block.At<uint32_t>(kEqSetCountOffset);
    uint32_t bands = block.At<uint32_t>(kEqBandCountOffset);
    if (sets > kEqMaxBandSets) sets = kEqMaxBandSets;
    if (bands > kEqMaxBandRecords) bands = kEqMaxBandRecords;
    std::memset(&out, 0, sizeof(out));
    out.sets = sets;
    out.bands = bands;
    const auto* table =
        reinterpret_cast<const SBandRecord* const*>(static_cast<uintptr_t>(address));
    for (uint32_t c = 0; c < sets; ++c) {
        const SBandRecord* records = table[c];
        if (records != nullptr && bands != 0)
            std::memcpy(out.records[c], records, sizeof(SBandRecord) * bands);
    }
    return true;
}

void ClampEffectParams(const SEffectParams* source, SEffectParams* target, uint32_t sampleRate) {
    if (source == nullptr || target == nullptr) return;
    if (source != target) *target = *source;
    SEffectParams& p = *target;
    switch (source->EffectType) {
        case kEffectReverb:
            ApplyRanges(p, kReverb);
            p.SetSlotI(14, p.SlotI(14) > 0 ? 1 : 0);
            break;
        case kEffectChorus:
            ApplyRanges(p, kChorus);
            break;
        case kEffectFlanger:
            ApplyRanges(p, kFlanger);
            break;
        case kEffectDistortion:
            ApplyRanges(p, kDistortion);
            break;
        case kEffectEcho:
            ApplyRanges(p, kEcho);
            break;
        case kEffectPhaser:
            ApplyRanges(p, kPhaser);
            ClampPhaserStages(p);
            break;
        case kEffectPitchShifter:
            ApplyRanges(p, kPitch);
            break;
        case kEffectRingModulator:
            ApplyRanges(p, kRing);
            break;
        case kEffectAgc:
            ApplyRanges(p, kAgc);
            if (p.SlotF(2) > p.SlotF(3)) p.SetSlotF(2, p.SlotF(3));
            break;
        case kEffectCompressor:
            ApplyRanges(p, kCompressor);
            break;
        case kEffectEqualiser:
            ClampEqualiser(p, sampleRate);
            break;
        case kEffectCrossover:
            ClampCrossover(p, sampleRate);
            break;
        default:
            break;
    }
}

}  // namespace ovix::sfx
