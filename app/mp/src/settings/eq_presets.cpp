// The equaliser preset, its shared box and list, and the built-in catalogues.
#include "settings/eq_presets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace ovix::mp {

namespace {

using ovix::sfx::kEffectEqualiser;
using ovix::sfx::kEqBandCountOffset;
using ovix::sfx::kEqBandsOffset;
using ovix::sfx::kEqSetCountOffset;
using ovix::sfx::kEqTableOffset;

// GetBand returns a reference to this for a slot or channel out of range, so it has to outlive the
// call.
const SEQBand kEmptyBand{};

// Indexed by the numeric filter kind, so the order of the names must follow those values.
constexpr const char* kFilterKindNames[kEqFilterKindCount] = {
    "FILTER__NULL",        "FILTER__LOWPASS",     "FILTER__LOWPASS_OCCLUSION",
    "FILTER__LOWPASS_BW",  "FILTER__HIGHPASS",    "FILTER__HIGHPASS_OCCLUSION",
    "FILTER__HIGHPASS_BW", "FILTER__BANDPASS",    "FILTER__BANDPASS_BW",
    "FILTER__BANDSTOP",    "FILTER__BANDSTOP_BW", "FILTER__PEAKEQ",
    "FILTER__LOWSHELF",    "FILTER__HIGHSHELF",   "FILTER__CUSTOM"};

// The ten octave bands of the fixed graphic presets.
constexpr float kOctaveCentres[10] = {31.25f,  62.5f,   125.0f,  250.0f,  500.0f,
                                      1000.0f, 2000.0f, 4000.0f, 8000.0f, 16000.0f};

struct SGraphicEntry {
    const char* name;
    float gains[10];
};
// An entry's position is its catalogue index, so inserting one in the middle shifts the later
// ones. Each gain belongs to the centre at the same position in kOctaveCentres.
constexpr SGraphicEntry kFixedGraphic[] = {
    {"Flat", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"Acoustic", {2.375f, 2.25f, 2, 0.5f, 0.875f, 0.875f, 1.75f, 2, 1.75f, 1}},
    {"Classical", {2.25f, 2, 1.5f, 1, -0.75f, -0.75f, 0, 1, 1.75f, 2}},
    {"Dance", {2, 3.5f, 2.5f, 0, 1, 2, 2.5f, 2.25f, 2, 0}},
    {"Deep", {2.5f, 2, 1, 0.5f, 1.5f, 1.25f, 0.75f, -1, -2, -2.25f}},
    {"Electronic", {2.5f, 2, 1, 0.5f, 1.5f, 1.25f, 0.75f, -1, -2, -2.25f}},
    {"Hip Hop", {2.5f, 2, 0.75f, 1.5f, -0.5f, -0.5f, 0.75f, -0.5f, 1, 1.5f}},
    {"Jazz", {2, 1.5f, 0.75f, 1, -0.75f, -0.75f, 0, 0.75f, 1.5f, 2}},
    {"Latin", {2.25f, 1.5f, 0, 0, -0.75f, -0.75f, -0.75f, 0, 1.5f, 2.25f}},
    {"Loudness", {3, 2, 0, 0, -1.25f, 0, -1, -2.5f, 2.5f, 0.5f}},
    {"Lounge", {-1.5f, -0.75f, -0.5f, 0.75f, 2, 1, 0, -0.75f, 1, 0.5f}},
    {"Piano", {1.5f, 1, 0, 1.25f, 1.5f, 0.75f, 1.75f, 2.25f, 1.5f, 1.75f}},
    {"Pop", {-0.75f, -0.5f, 0, 1, 2, 2, 1, 0, -0.5f, -0.75f}},
    {"R&B", {1.25f, 2, 1.5f, 0.75f, -1.25f, -0.75f, 1.25f, 1.375f, 1.5f, 2}},
    {"Rock", {2.5f, 2, 1.5f, 0.75f, -0.5f, -0.75f, 0.25f, 1, 1.75f, 2.25f}},
    {"Vocal", {-0.75f, -1.5f, -1.5f, 0.75f, 2, 2, 1.5f, 0.75f, 0, -0.75f}},
    {"Speech", {-2, -0.25f, 0, 0.25f, 1.75f, 2.25f, 2.25f, 2.125f, 1, 0}},
    {"Bass Booster", {2.5f, 2, 1.75f, 1.25f, 0.625f, 0, 0, 0, 0, 0}},
    {"Bass Reducer", {-2.5f, -2, -1.75f, -1.25f, -0.625f, 0, 0, 0, 0, 0}},
    {"Treble Booster", {0, 0, 0, 0, 0, 0.625f, 1.25f, 1.75f, 2, 2.5f}},
    {"Treble Reducer", {0, 0, 0, 0, 0, -0.625f, -1.25f, -1.75f, -2, -2.5f}},
};
constexpr int32_t kFixedGraphicCount = 21;
// The count decides where the generated entries begin, so it must grow with the table.
static_assert(sizeof(kFixedGraphic) / sizeof(kFixedGraphic[0]) == kFixedGraphicCount);

// The generated graphic entries 21 to 30: pairs from 16 and 20 kHz.
struct SGeneratedEntry {
    const char* name;
    int32_t bands;
    // Centre of the highest band in Hz; GenerateEqBands works downwards from it.
    float top;
};
// Catalogue index 24, for example, is entry 24 - 21 = 3: 30 bands up to 20 kHz. Names repeat here
// and become distinct when GraphicName appends the band count.
constexpr SGeneratedEntry kGeneratedGraphic[] = {{"Flat 16k", 20, 16000}, {"Flat 20k", 20, 20000},
                                                 {"Flat 16k", 30, 16000}, {"Flat 20k", 30, 20000},
                                                 {"Flat 16k", 40, 16000}, {"Flat 20k", 40, 20000},
                                                 {"Flat 16k", 50, 16000}, {"Flat 20k", 50, 20000},
                                                 {"Flat 16k", 60, 16000}, {"Flat 20k", 60, 20000}};
static_assert(kFixedGraphicCount + 10 == kGraphicCatalogueSize);

// The fixed parametric layouts (gain 0 everywhere): a low shelf, peaking
// bands, a high shelf.
constexpr float kShelfQ = 0.707107f;
struct SPeak {
    float frequency;
    float bandwidth;
};
struct SFixedParametric {
    const char* name;
    float lowShelf;
    // Only the bands between the two shelves, so a layout has peaks.size() + 2 bands.
    std::vector<SPeak> peaks;
    float highShelf;
};
// Built on the first call and kept until the program ends, so references into it stay valid. The
// order matters: CreateParametricPreset and GetParametricTemplate both pick entries by position.
const std::vector<SFixedParametric>& FixedParametric() {
    static const std::vector<SFixedParametric> entries = {
        {"4-Band Parametric (Default)", 250, {{500, 1}, {3000, 1}}, 6000},
        {"4-Band Parametric", 100, {{250, 1.25f}, {2500, 2}}, 10000},
        {"5-Band Parametric", 125, {{250, 1}, {500, 1}, {3000, 1}}, 6000},
        {"6-Band Parametric", 125, {{250, 1}, {500, 1}, {1000, 1}, {3000, 1}}, 6000},
        {"7-Band Parametric", 125, {{250, 1}, {500, 1}, {1000, 1}, {2000, 1}, {4000, 1}}, 8000},
        {"8-Band Parametric",
         125,
         {{250, 1}, {500, 1}, {1000, 1}, {2000, 1}, {4000, 1}, {8000, 1}},
         16000},
        {"9-Band Parametric",
         62.5f,
         {{125, 1}, {250, 1}, {500, 1}, {1000, 1}, {2000, 1}, {4000, 1}, {8000, 1}},
         16000},
        {"10-Band Parametric",
         31.25f,
         {{62.5f, 1}, {125, 1}, {250, 1}, {500, 1}, {1000, 1}, {2000, 1}, {4000, 1}, {8000, 1}},
         16000},
    };
    return entries;
}
constexpr int32_t kFixedParametricCount = 8;
// Band counts of the generated parametric entries 8 to 21.
constexpr int32_t kGeneratedParametricBands[] = {11, 12, 13, 14, 15, 16, 17,
                                                 18, 19, 20, 30, 40, 50, 60};
static_assert(kFixedParametricCount + 14 == kParametricCatalogueSize);

// The octave step's correction of the generated parametric sets, by band count.
float ParametricCorrection(int32_t count) {
    switch (count) {
        case 11:
            return 0.196f;
        case 12:
            return 0.185f;
        case 13:
            return 0.175f;
        case 14:
            return 0.166f;
        case 15:
            return 0.157f;
        case 16:
            return 0.15f;
        case 17:
            return 0.1425f;
        case 18:
            return 0.136f;
        case 19:
            return 0.13f;
        case 20:
            return 0.125f;
        case 30:
            return 0.0875f;
        case 40:
            return 0.046f;
        case 50:
            return 0.0375f;
        case 60:
            return 0.0318f;
        // Reached for counts outside the catalogue, such as 25 from GetParametricTemplate: the
        // step is then 10/25 - 0.1 = 0.3 octave.
        default:
            return 0.1f;
    }
}

// The shelves' Q of the generated sets: the float with bits 0x3F3504F3.
constexpr float kGeneratedShelfQ = 0.70710677f;

// Writes the bands from low to high frequency. Entry 0 gives a shelf at 250, peaks at 500 and 3000
// and a shelf at 6000, so bandCount becomes 4.
void FillFixedParametric(const SFixedParametric& entry, SEqBandBlock& out) {
    // Clears what an earlier use of the block left in the slots past the new count.
    out = SEqBandBlock{};
    uint32_t n = 0;
    out.bands[n++] = {kEqFilterLowShelf, entry.lowShelf, kEqFormQ, kShelfQ, 0.0f};
    for (const SPeak& p : entry.peaks)
        out.bands[n++] = {kEqFilterPeaking, p.frequency, kEqFormBandwidth, p.bandwidth, 0.0f};
    out.bands[n++] = {kEqFilterHighShelf, entry.highShelf, kEqFormQ, kShelfQ, 0.0f};
    out.bandCount = static_cast<int32_t>(n);
}

// Returns a preset the caller owns; the list functions pass it to Adopt, which boxes it.
SEQPreset* NewPreset(uint32_t id, const SEqBandBlock& bands, std::string name) {
    auto* preset = new SEQPreset;
    preset->id = id;
    preset->name = std::move(name);
    preset->WriteBandBlock(bands);
    // Needs the bands in place, because it scans the preset's own block.
    const float highest = preset->GetGainRange().second;
    // The preamp takes back the largest boost: "Rock" peaks at 2.5, so it gets -2.5. "Bass
    // Reducer" has no gain above 0 and keeps a preamp of 0.
    preset->preamp = highest > 0.0f ? -highest : 0.0f;
    return preset;
}

std::string GraphicName(const char* name, int32_t bands) {
    // Large enough for any 32-bit count: at most 26 characters and the terminator.
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "(%d-Band Graphic)", bands);
    return std::string(name) + " " + suffix;
}

}  // namespace

// Returns null for a kind outside the table, so callers must check before using the text.
const char* EqFilterKindName(uint32_t kind) {
    return kind < kEqFilterKindCount ? kFilterKindNames[kind] : nullptr;
}

// ---- the preset ----------------------------------------------------------------

SEQPreset::SEQPreset() { params.EffectType = kEffectEqualiser; }

// Goes through the assignment because a memberwise copy would leave the parameter block pointing
// at the other preset's channel table.
SEQPreset::SEQPreset(const SEQPreset& other) : SEQPreset() { *this = other; }

SEQPreset::~SEQPreset() = default;

SEQPreset& SEQPreset::operator=(const SEQPreset& other) {
    id = other.id;
    // This also copies the other preset's table pointer, which is wrong for this object until
    // UpdateChannelPointers runs below.
    params = other.params;
    preamp = other.preamp;
    name = other.name;
    description = other.description;
    bind = other.bind;
    lock = other.lock;
    // On self-assignment the containers already hold the right contents, so copying them is
    // skipped.
    if (&other != this) {
        boundDevices = other.boundDevices;
        channelSets = other.channelSets;
    }
    // Must follow the copy of both params and channelSets, since it writes addresses of the new
    // sets into the block.
    UpdateChannelPointers();
    return *this;
}

// Compares what shapes the sound: band count, common bands, channel sets and preamp. Id, name,
// description and bound devices are left out, so a renamed copy still compares equal.
bool SEQPreset::operator==(const SEQPreset& other) const {
    if (&other == this) return true;
    const int32_t n = BandCount();
    if (n != other.BandCount() || channelSets.size() != other.channelSets.size()) return false;
    const auto same = [n](const SEQBand* a, const SEQBand* b) {
        // The stored count is not clamped, so the second bound keeps the loop inside the slots.
        for (int32_t i = 0; i < n && i < static_cast<int32_t>(kEqBandSlots); ++i) {
            if (a[i].kind != b[i].kind || a[i].frequency != b[i].frequency ||
                a[i].form != b[i].form || a[i].value != b[i].value || a[i].gain != b[i].gain)
                return false;
        }
        return true;
    };
    // The common bands count even when channel sets exist.
    if (!same(CommonBands(), other.CommonBands())) return false;
    for (size_t s = 0; s < channelSets.size(); ++s)
        if (!same(channelSets[s].data(), other.channelSets[s].data())) return false;
    const float a = preamp;
    const float b = other.preamp;
    // The tolerance is absolute for small values and relative for larger ones: 1e-6 around 0.5,
    // but 1.2e-5 around -12. Band values above are compared exactly.
    return std::fabs(a - b) <= 1e-6f * std::max({1.0f, std::fabs(a), std::fabs(b)});
}

// A view into the parameter block, not a copy: writing through it changes params directly.
SEQBand* SEQPreset::CommonBands() {
    return reinterpret_cast<SEQBand*>(reinterpret_cast<uint8_t*>(&params) + kEqBandsOffset);
}
const SEQBand* SEQPreset::CommonBands() const {
    return reinterpret_cast<const SEQBand*>(reinterpret_cast<const uint8_t*>(&params) +
                                            kEqBandsOffset);
}

// The raw stored value, which may be negative or exceed the slots; code that loops over bands must
// bound it.
int32_t SEQPreset::BandCount() const { return params.At<int32_t>(kEqBandCountOffset); }

void SEQPreset::SetBandCount(int32_t count) { params.Put<int32_t>(kEqBandCountOffset, count); }

// A negative channel means the common bands. The band is checked against the slots, not BandCount,
// so slots past the count can be read. A reference into a channel set lasts only until the sets
// are resized or replaced.
const SEQBand& SEQPreset::GetBand(int32_t channel, uint32_t band) const {
    if (band >= kEqBandSlots) return kEmptyBand;
    if (channel < 0) return CommonBands()[band];
    if (static_cast<size_t>(channel) >= channelSets.size()) return kEmptyBand;
    return channelSets[static_cast<size_t>(channel)][band];
}

// Ignores a band or channel out of range, and leaves the band count alone even when it writes a
// slot past it.
void SEQPreset::SetBand(int32_t channel, uint32_t band, const SEQBand& record) {
    if (band >= kEqBandSlots) return;
    if (channel < 0) {
        CommonBands()[band] = record;
    } else if (static_cast<size_t>(channel) < channelSets.size()) {
        channelSets[static_cast<size_t>(channel)][band] = record;
    }
}

// Returns true only when a stored gain was replaced, so false covers both an unchanged value and a
// band or channel that does not exist.
bool SEQPreset::SetBandGain(int32_t channel, uint32_t band, float gain) {
    if (band >= kEqBandSlots) return false;
    SEQBand* target = nullptr;
    if (channel < 0) {
        target = &CommonBands()[band];
    } else if (static_cast<size_t>(channel) < channelSets.size()) {
        target = &channelSets[static_cast<size_t>(channel)][band];
    }
    if (target == nullptr || target->gain == gain) return false;
    target->gain = gain;
    return true;
}

// A channel without its own set falls back to the common bands, whereas GetBand returns the empty
// band for one past the end. The pointers allow editing in place and go stale when the channel
// sets are resized or replaced.
void SEQPreset::GetBandPointers(int32_t channel, std::vector<SEQBand*>& out) {
    const int32_t n = std::clamp<int32_t>(BandCount(), 0, kEqBandSlots);
    SEQBand* bands = channel >= 0 && static_cast<size_t>(channel) < channelSets.size()
                         ? channelSets[static_cast<size_t>(channel)].data()
                         : CommonBands();
    out.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) out[static_cast<size_t>(i)] = &bands[i];
}

// Clears gains in the common bands and in the channel sets, so no stale gain returns when
// SetChannelCount switches between them. Frequencies, kinds and widths stay.
void SEQPreset::ResetGains() {
    const int32_t n = std::clamp<int32_t>(BandCount(), 0, kEqBandSlots);
    for (int32_t i = 0; i < n; ++i) CommonBands()[i].gain = 0.0f;
    for (EqBandSet& set : channelSets)
        for (int32_t i = 0; i < n; ++i) set[static_cast<size_t>(i)].gain = 0.0f;
    preamp = 0.0f;
}

std::pair<float, float> SEQPreset::GetGainRange() const {
    const int32_t n = std::clamp<int32_t>(BandCount(), 0, kEqBandSlots);
    // Both ends start at 0, so the range includes 0: gains from 2 to 5 give (0, 5), not (2, 5).
    // NewPreset relies on this for its preamp.
    float lowest = 0.0f;
    float highest = 0.0f;
    const auto scan = [&](const SEQBand* bands) {
        for (int32_t i = 0; i < n; ++i) {
            lowest = std::min(lowest, bands[i].gain);
            highest = std::max(highest, bands[i].gain);
        }
    };
    // Channel sets, once present, replace the common bands here; the two are not merged.
    if (channelSets.empty()) {
        scan(CommonBands());
    } else {
        for (const EqBandSet& set : channelSets) scan(set.data());
    }
    return {lowest, highest};
}

// Going from 0 to 2 gives both channels a copy of the common bands; from 2 to 4, channels 2 and 3
// copy channel 1. Shrinking drops the last sets. Going to 0 makes channel 0 the common bands and
// discards the others.
void SEQPreset::SetChannelCount(uint32_t count) {
    if (count > 0 && channelSets.empty()) {
        EqBandSet common;
        std::copy_n(CommonBands(), kEqBandSlots, common.begin());
        channelSets.assign(count, common);
    } else if (count > 0) {
        const EqBandSet last = channelSets.back();
        channelSets.resize(count, last);
    } else if (!channelSets.empty()) {
        // Has to come before the clear, which destroys the set being copied.
        std::copy(channelSets[0].begin(), channelSets[0].end(), CommonBands());
        channelSets.clear();
    }
    // Resizing may move the sets in memory, so the old pointers cannot be kept.
    UpdateChannelPointers();
}

// Rebuilds the chain the parameter block refers to: block to channelPointers, and from there to
// each set's bands. Call it after any change to channelSets, or the block holds dangling
// addresses.
void SEQPreset::UpdateChannelPointers() {
    channelPointers.clear();
    for (EqBandSet& set : channelSets) channelPointers.push_back(set.data());
    params.Put<uint32_t>(kEqSetCountOffset, static_cast<uint32_t>(channelPointers.size()));
    // Taken after the loop, because push_back may move the array. Without sets the block gets a
    // null table and a count of 0.
    SEQBand** table = channelPointers.empty() ? nullptr : channelPointers.data();
    params.Put<SEQBand**>(kEqTableOffset, table);
}

// Copies the common bands in all slots. The channel sets are represented only by their count;
// their bands are not in the block.
void SEQPreset::ReadBandBlock(SEqBandBlock& out) const {
    out.bandCount = BandCount();
    out.setCount = params.At<uint32_t>(kEqSetCountOffset);
    std::copy_n(CommonBands(), kEqBandSlots, out.bands.begin());
}

// The incoming setCount is not used: UpdateChannelPointers writes the count from this preset's own
// channelSets, which stay as they are.
void SEQPreset::WriteBandBlock(const SEqBandBlock& in) {
    SetBandCount(in.bandCount);
    std::copy(in.bands.begin(), in.bands.end(), CommonBands());
    UpdateChannelPointers();
}

// ---- the box and the list ---------------------------------------------------------

namespace {

// A spin lock over a box's lock word, held for its scope. It is not recursive: a thread locking
// the same box twice would spin forever. Keep the guarded work as short as the count updates
// below.
class CBoxLock {
public:
    explicit CBoxLock(std::atomic<uint32_t>& word) : word_(word) {
        // The exchange returns the previous value, so 0 means the word was free and now belongs to
        // this thread. Acquire pairs with the release store in the destructor, making the last
        // holder's count visible.
        while (word_.exchange(1, std::memory_order_acquire) != 0) {
        }
    }
    ~CBoxLock() { word_.store(0, std::memory_order_release); }
    CBoxLock(const CBoxLock&) = delete;
    CBoxLock& operator=(const CBoxLock&) = delete;

private:
    std::atomic<uint32_t>& word_;
};

}  // namespace

// The box takes over the preset, which ReleaseEqPresetRef deletes together with the box.
SEQPresetRef* MakeEqPresetRef(SEQPreset* preset) {
    auto* box = new SEQPresetRef;
    box->object = preset;
    return box;
}

// The caller must already hold a reference, otherwise the box could be deleted before the lock is
// taken. Returning the box lets push_back and insert store it in one expression.
SEQPresetRef* AddEqPresetRef(SEQPresetRef* box) {
    if (box == nullptr) return nullptr;
    CBoxLock lock(box->lock);
    ++box->count;
    return box;
}

void ReleaseEqPresetRef(SEQPresetRef* box) {
    if (box == nullptr) return;
    // The decision is carried out of the locked block, so that the count is not read again after
    // unlocking.
    bool last = false;
    {
        // The inner scope ends the lock before the deletes, since its destructor writes to a word
        // inside the box.
        CBoxLock lock(box->lock);
        last = --box->count <= 0;
    }
    if (!last) return;
    delete box->object;
    delete box;
}

EQPresetList::~EQPresetList() { clear(); }

// The list adds its own reference; the caller keeps its own and still has to release it.
void EQPresetList::push_back(SEQPresetRef* box) {
    if (box != nullptr) nodes_.push_back(AddEqPresetRef(box));
}

void EQPresetList::push_front(SEQPresetRef* box) {
    if (box != nullptr) nodes_.push_front(AddEqPresetRef(box));
}

EQPresetList::Nodes::iterator EQPresetList::erase(Nodes::iterator node) {
    SEQPresetRef* box = *node;
    // The node goes first, so the list no longer refers to the box when the release may delete it.
    const Nodes::iterator next = nodes_.erase(node);
    ReleaseEqPresetRef(box);
    return next;
}

EQPresetList::Nodes::iterator EQPresetList::insert(Nodes::iterator before, SEQPresetRef* box) {
    // With nothing to insert, the given position comes back unchanged.
    if (box == nullptr) return before;
    return nodes_.insert(before, AddEqPresetRef(box));
}

void EQPresetList::clear() {
    Nodes nodes;
    // Emptying the list before releasing means nodes_ holds no box that is being deleted.
    nodes.swap(nodes_);
    for (SEQPresetRef* box : nodes) ReleaseEqPresetRef(box);
}

// Gives 0 for an empty list or one whose boxes hold no preset.
uint32_t EQPresetList::GetMaxId() const {
    uint32_t highest = 0;
    for (const SEQPresetRef* box : nodes_)
        if (box->object != nullptr) highest = std::max(highest, box->object->id);
    return highest;
}

// Takes over a newly created preset and inserts its new box directly, without the extra reference
// push_back adds. The null check absorbs the result of a catalogue index out of range.
void EQPresetList::Adopt(SEQPreset* preset, Nodes::iterator before) {
    if (preset == nullptr) return;
    nodes_.insert(before, MakeEqPresetRef(preset));
}

void EQPresetList::AddAllGraphic(int32_t& counter) {
    // Inserting before the old first node puts the catalogue ahead of existing entries, still in
    // its own order. This needs iterators that survive insertion.
    const Nodes::iterator front = nodes_.begin();
    for (int32_t k = 0; k < kGraphicCatalogueSize; ++k)
        Adopt(CreateGraphicPreset(k, static_cast<uint32_t>(counter + k + 1)), front);
    // With a counter of 5, the 31 presets got ids 6 to 36 and the counter ends at 36, the last id
    // used.
    counter += kGraphicCatalogueSize;
}

// Works as AddAllGraphic does, for the 22 parametric entries.
void EQPresetList::AddAllParametric(int32_t& counter) {
    const Nodes::iterator front = nodes_.begin();
    for (int32_t k = 0; k < kParametricCatalogueSize; ++k)
        Adopt(CreateParametricPreset(k, static_cast<uint32_t>(counter + k + 1)), front);
    counter += kParametricCatalogueSize;
}

void EQPresetList::AddGraphic(int32_t index, int32_t& counter) {
    // Raised first, so the counter holds the last id given out. An index out of range adds no
    // preset but still uses an id.
    ++counter;
    Adopt(CreateGraphicPreset(index, static_cast<uint32_t>(counter)), nodes_.end());
}

// A minimum of 30 appends entries 23 to 30, eight presets; 10 or less appends the whole catalogue.
void EQPresetList::AddGraphicFrom(int32_t minimumBands, int32_t& counter) {
    for (int32_t k = 0; k < kGraphicCatalogueSize; ++k)
        if (GraphicPresetBandCount(k) >= minimumBands) AddGraphic(k, counter);
}

void EQPresetList::AddParametricFrom(int32_t minimumBands, int32_t& counter) {
    for (int32_t k = 0; k < kParametricCatalogueSize; ++k) {
        // Skipping before the increment keeps the ids consecutive.
        if (ParametricPresetBandCount(k) < minimumBands) continue;
        ++counter;
        Adopt(CreateParametricPreset(k, static_cast<uint32_t>(counter)), nodes_.end());
    }
}

// ---- the catalogues -----------------------------------------------------------------

int32_t GraphicPresetBandCount(int32_t index) {
    if (index < 0 || index >= kGraphicCatalogueSize) return 0;
    return index < kFixedGraphicCount ? 10 : kGeneratedGraphic[index - kFixedGraphicCount].bands;
}

int32_t ParametricPresetBandCount(int32_t index) {
    if (index < 0 || index >= kParametricCatalogueSize) return 0;
    if (index < kFixedParametricCount) {
        // The two are the shelves FillFixedParametric adds: index 4 has five peaks, hence 7 bands.
        return static_cast<int32_t>(FixedParametric()[static_cast<size_t>(index)].peaks.size()) + 2;
    }
    return kGeneratedParametricBands[index - kFixedParametricCount];
}

// The caller owns the result, which is null for an index out of range.
SEQPreset* CreateGraphicPreset(int32_t index, uint32_t id) {
    if (index < 0 || index >= kGraphicCatalogueSize) return nullptr;
    SEqBandBlock bands;
    if (index < kFixedGraphicCount) {
        const SGraphicEntry& entry = kFixedGraphic[index];
        bands.bandCount = 10;
        // Neighbouring centres are an octave apart, which the bandwidth of 1 matches.
        for (size_t i = 0; i < 10; ++i)
            bands.bands[i] = {kEqFilterPeaking, kOctaveCentres[i], kEqFormBandwidth, 1.0f,
                              entry.gains[i]};
        return NewPreset(id, bands, GraphicName(entry.name, 10));
    }
    const SGeneratedEntry& entry = kGeneratedGraphic[index - kFixedGraphicCount];
    GenerateEqBands(entry.bands, entry.top, true, bands);
    return NewPreset(id, bands, GraphicName(entry.name, entry.bands));
}

SEQPreset* CreateParametricPreset(int32_t index, uint32_t id) {
    if (index < 0 || index >= kParametricCatalogueSize) return nullptr;
    SEqBandBlock bands;
    if (index < kFixedParametricCount) {
        const SFixedParametric& entry = FixedParametric()[static_cast<size_t>(index)];
        FillFixedParametric(entry, bands);
        return NewPreset(id, bands, entry.name);
    }
    const int32_t n = kGeneratedParametricBands[index - kFixedParametricCount];
    // The three largest sets reach up to 20 kHz, the others to 18 kHz.
    GenerateEqBands(n, index >= 19 ? 20000.0f : 18000.0f, false, bands);
    return NewPreset(id, bands, std::to_string(n) + "-Band Parametric");
}

// Spaces the bands evenly in octaves below topFrequency. Twenty graphic bands from 16000 have a
// step of 10/20 = 0.5 octave, so the centres fall to about 11314, 8000 and on down to about 22 Hz.
void GenerateEqBands(int32_t count, float topFrequency, bool graphic, SEqBandBlock& out) {
    out = SEqBandBlock{};
    out.bandCount = count;
    if (count <= 0) return;
    const int32_t n = std::min<int32_t>(count, kEqBandSlots);
    // The correction narrows the parametric step: for 20 bands it is 0.5 - 0.125 = 0.375 octave,
    // so from 18000 the lowest band lies near 129 Hz.
    const float c = graphic ? 0.0f : ParametricCorrection(count);
    const float d = 10.0f / static_cast<float>(count) - c;
    const float r = std::pow(2.0f, -d);
    std::array<float, kEqBandSlots> frequencies{};
    frequencies[0] = topFrequency;
    for (int32_t k = 0; k + 1 < n; ++k) frequencies[k + 1] = frequencies[k] * r;
    for (int32_t i = 0; i < n; ++i) {
        SEQBand& band = out.bands[static_cast<size_t>(i)];
        // The series runs from the top down while the bands are stored from low to high, so it is
        // read backwards: with 20 bands, band 0 takes frequencies[19].
        band.frequency = frequencies[static_cast<size_t>(n - 1 - i)];
        band.kind = kEqFilterPeaking;
        band.form = kEqFormBandwidth;
        // The bandwidth equals the spacing of the centres.
        band.value = d;
        band.gain = 0.0f;
    }
    // The end bands become shelves but keep their frequencies and zero gain.
    if (!graphic) {
        out.bands[0].kind = kEqFilterLowShelf;
        out.bands[0].form = kEqFormQ;
        out.bands[0].value = kGeneratedShelfQ;
        // With a single band the high shelf would overwrite the low shelf just set.
        if (n > 1) {
            SEQBand& top = out.bands[static_cast<size_t>(n - 1)];
            top.kind = kEqFilterHighShelf;
            top.form = kEqFormQ;
            top.value = kGeneratedShelfQ;
        }
    }
}

// The result can have more bands than asked for: a count of 4 or less, even 0, gives the default
// four-band layout. A count of 7 picks entry 4, the 7-band one.
void GetParametricTemplate(int32_t count, SEqBandBlock& out) {
    if (count <= 4) {
        FillFixedParametric(FixedParametric()[0], out);
    } else if (count <= 10) {
        // Entries 2 to 7 hold 5 to 10 bands.
        FillFixedParametric(FixedParametric()[static_cast<size_t>(count - 3)], out);
    } else {
        // The switch at 40 bands agrees with CreateParametricPreset, where index 19 is the 40-band
        // set. Counts between catalogue sizes work here too.
        GenerateEqBands(count, count < 40 ? 18000.0f : 20000.0f, false, out);
    }
}

}  // namespace ovix::mp
