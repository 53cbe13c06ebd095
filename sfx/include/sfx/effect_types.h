// The two records through which the player describes and parameterises an
// effect: the 264-byte effect descriptor (which doubles as the creation
// request) and the 1224-byte parameter block, with the table of effect types.
//
// Both records cross from the player to the engine and back unchanged, so they
// are the same in both engine builds and live in `ovix::sfx`; an engine build
// names them in its own namespace too. All fields are little-endian; texts are
// 8-bit and zero-terminated inside their fixed fields. Plain data: any thread.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "oxalib/interfaces.h"

namespace ovix::sfx {

// Effect type ids (SEffectDescriptor::EffectType, SEffectParams::EffectType).
enum : uint32_t {
    kEffectNull = 0,
    kEffectReverb = 1,
    kEffectChorus = 2,
    kEffectDistortion = 3,
    kEffectEcho = 4,
    kEffectFlanger = 5,
    kEffectPhaser = 6,
    kEffectFrequencyShifter = 7,
    kEffectVocalMorpher = 8,
    kEffectPitchShifter = 9,
    kEffectRingModulator = 10,
    kEffectAutoWah = 11,
    kEffectAgc = 12,
    kEffectCompressor = 13,
    kEffectEqualiser = 14,
    kEffectEaxReverb = 15,
    kEffectCrossover = 16,
    kEffectSurround = 17,
    kEffectCrossfeed = 18,
    kEffectPseudoStereo = 19,
    kEffectCustom = 20,
    kEffectTypeCount = 21,
};

// The types the software effect host implements: bits 1-6, 9-14, 16 and 19.
inline constexpr uint32_t kImplementedEffectMask = 622206;  // 0x97e7e

inline constexpr bool IsImplementedEffectType(uint32_t type) {
    return type < kEffectTypeCount && ((kImplementedEffectMask >> type) & 1u) != 0;
}

// The type's name text ("EFFECT__REVERB", ...), or null outside 0..20.
const char* EffectTypeName(uint32_t type);

// Ids of the effect interface's id record (the descriptor's first 12 bytes).
inline constexpr uint32_t kEffectInterfaceId = 0xd83875fa;
inline constexpr uint32_t kEffectInterfaceVersion = 1;
inline constexpr uint32_t kEffectFamilyId = 0x7c3ee14a;

// Bits of SEffectDescriptor::SampleWidths.
inline constexpr uint32_t kSampleWidthFloat32 = 1;
inline constexpr uint32_t kSampleWidthFloat64 = 2;

// The maker's name text in the host's descriptors (20 characters).
inline constexpr const char kEffectVendor[] = "oVix Audio Framework";
static_assert(sizeof(kEffectVendor) == 21);

struct SEffectDescriptor {
    uint32_t InterfaceId;  // kEffectInterfaceId
    uint32_t Version;      // 1
    uint32_t FamilyId;     // kEffectFamilyId
    uint32_t EffectType;
    char Vendor[64];
    char Name[64];  // "EFFECT__..."
    uint32_t SampleWidths;
    uint8_t Reserved0[88];
    uint32_t Reserved1;
    // {-1, least, most} channel counts; all six must be non-zero.
    int32_t InputChannels[3];
    int32_t OutputChannels[3];

    // The id record an effect object is requested with.
    const ovix::SIdRecord* IdRecord() const {
        return reinterpret_cast<const ovix::SIdRecord*>(this);
    }
};
static_assert(sizeof(SEffectDescriptor) == 264);
static_assert(offsetof(SEffectDescriptor, Vendor) == 16);
static_assert(offsetof(SEffectDescriptor, Name) == 80);
static_assert(offsetof(SEffectDescriptor, SampleWidths) == 144);
static_assert(offsetof(SEffectDescriptor, Reserved1) == 236);
static_assert(offsetof(SEffectDescriptor, InputChannels) == 240);
static_assert(offsetof(SEffectDescriptor, OutputChannels) == 252);

inline constexpr uint32_t kEffectSlotCount = 304;
// Slots reachable by the masked slot operations.
inline constexpr uint32_t kEffectMaskedSlots = 64;

// The parameter block. A slot holds a 32-bit float unless the type uses it as
// an integer; the slots are kept as raw bits and read through the accessors.
struct SEffectParams {
    uint32_t EffectType;
    uint32_t Reserved;
    uint32_t Slots[kEffectSlotCount];

    float SlotF(uint32_t k) const { return std::bit_cast<float>(Slots[k]); }
    int32_t SlotI(uint32_t k) const { return static_cast<int32_t>(Slots[k]); }
    uint32_t SlotU(uint32_t k) const { return Slots[k]; }
    void SetSlotF(uint32_t k, float v) { Slots[k] = std::bit_cast<uint32_t>(v); }
    void SetSlotI(uint32_t k, int32_t v) { Slots[k] = static_cast<uint32_t>(v); }
    void SetSlotU(uint32_t k, uint32_t v) { Slots[k] = v; }

    // Raw access by block offset (8 + 4k for slot k), for the structured
    // layouts of the equaliser and the crossover.
    template <class V>
    V At(size_t offset) const {
        V v;
        std::memcpy(&v, reinterpret_cast<const uint8_t*>(this) + offset, sizeof(V));
        return v;
    }
    template <class V>
    void Put(size_t offset, const V& v) {
        std::memcpy(reinterpret_cast<uint8_t*>(this) + offset, &v, sizeof(V));
    }
};
static_assert(sizeof(SEffectParams) == 1224);

// Band record: one biquad, as the compressor's side chain, the equaliser's
// bands and the crossover's cascades describe it.
struct SBandRecord {
    uint32_t kind;       // FILTER__ id
    float frequency;     // hertz
    uint32_t widthForm;  // 0 Q, 1 bandwidth in octaves, 2 shelf slope
    float width;         // Q, bandwidth or slope
    float gain;          // decibels
};
static_assert(sizeof(SBandRecord) == 20);

// Layout of the equaliser's block.
inline constexpr size_t kEqBandCountOffset = 8;
inline constexpr size_t kEqSetCountOffset = 12;
inline constexpr size_t kEqBandsOffset = 16;
inline constexpr size_t kEqTableOffset = 1216;  // address of the per-channel table, or 0
inline constexpr uint32_t kEqMaxBandRecords = 60;
inline constexpr uint32_t kEqMaxBandSets = 8;

// Layout of the crossover's block.
inline constexpr size_t kCrossoverMaskOffset = 8;
inline constexpr size_t kCrossoverRecordsOffset = 12;
inline constexpr size_t kCrossoverRecordSize = 40;
inline constexpr uint32_t kCrossoverOutputs = 11;

struct SCrossoverOutput {
    float delayMs;
    float gainDb;
    uint32_t filterFlag;
    uint32_t filterOrder;
    SBandRecord band;
    float splitFrequency;
};
static_assert(sizeof(SCrossoverOutput) == kCrossoverRecordSize);

// The equaliser's per-channel band sets as the host keeps them: a copy taken
// while the caller's table is live, so that nothing ever follows an address
// stored inside a block. `sets` sets of `bands` records; records not copied
// are zero (kind 0).
struct SEqualiserBandSets {
    uint32_t sets;
    uint32_t bands;
    SBandRecord records[kEqMaxBandSets][kEqMaxBandRecords];
};

// Copies the per-channel band sets named by a block that the caller hands over
// now: min(set count, 8) sets of min(band count, 60) records, a null channel
// entry giving zero records. False (and `out` untouched) when the block names
// no table. The caller vouches that the table is live during the call.
bool CaptureEqualiserBandSets(const SEffectParams& block, SEqualiserBandSets& out);

// Writes the clamped values of `source` into `target` (the host passes the
// same block as both); `sampleRate` is the rate of the last preparation, 0
// before the first. Types other than 1-6, 9, 10 and 12-16 are left as they are.
void ClampEffectParams(const SEffectParams* source, SEffectParams* target, uint32_t sampleRate);

// The listener interface an effect owns. The host never calls it; it only
// destroys its listeners with itself.
class IEffectEventListener : public ovix::IDestroyable {};

}  // namespace ovix::sfx

// What an engine build adds (code compiled once for both builds sees only the
// shared records above).
#if defined(OVIX_SFX_BITS)
#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS {

using ::ovix::sfx::SBandRecord;
using ::ovix::sfx::SCrossoverOutput;
using ::ovix::sfx::SEffectDescriptor;
using ::ovix::sfx::SEffectParams;
using ::ovix::sfx::SEqualiserBandSets;

// The SampleWidths bit of this build's bus samples: the width its effects
// run at, so an effect must offer it.
inline constexpr uint32_t kBusSampleWidth =
    ByBuild(::ovix::sfx::kSampleWidthFloat64, ::ovix::sfx::kSampleWidthFloat32);

}  // namespace ovix::OVIX_SFX_NS
#endif  // OVIX_SFX_BITS
