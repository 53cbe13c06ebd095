// Equaliser presets: the band record, the preset that carries the engine's
// equaliser parameter block (effect type 14) inside itself, the counted box
// through which lists, the player and dialogs share a preset, the list type,
// and the built-in graphic and parametric catalogues.
//
// Threads: presets and lists are built and changed on the player's main
// thread. A box may be referenced and released from any thread; its count
// changes only under the box's spin word. A preset handed to the engine must
// not have its channel sets resized while the engine may read them.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "oxalib/memory.h"
#include "oxalib/reference_counted.h"
#include "sfx/effect_types.h"

namespace ovix::mp {

// Filter kinds of a band (the preset files use the names without "FILTER__").
enum EEqFilterKind : uint32_t {
    kEqFilterNull = 0,
    kEqFilterLowPass = 1,
    kEqFilterLowPassOcclusion = 2,
    kEqFilterLowPassBw = 3,
    kEqFilterHighPass = 4,
    kEqFilterHighPassOcclusion = 5,
    kEqFilterHighPassBw = 6,
    kEqFilterBandPass = 7,
    kEqFilterBandPassBw = 8,
    kEqFilterBandStop = 9,
    kEqFilterBandStopBw = 10,
    kEqFilterPeaking = 11,
    kEqFilterLowShelf = 12,
    kEqFilterHighShelf = 13,
    kEqFilterCustom = 14,
    kEqFilterKindCount = 15,
};
// "FILTER__NULL" ... "FILTER__CUSTOM"; null outside the table.
const char* EqFilterKindName(uint32_t kind);

// What a band's value field holds.
enum EEqBandForm : uint32_t {
    kEqFormQ = 0,
    kEqFormBandwidth = 1,  // octaves
    kEqFormSlope = 2,      // shelf slope S
    kEqFormNone = 3,
};

// One equaliser band, laid out as the engine's band record.
struct SEQBand {
    uint32_t kind = kEqFilterNull;
    float frequency = 0.0f;
    uint32_t form = kEqFormNone;
    float value = 0.0f;
    float gain = 0.0f;  // dB
};
static_assert(sizeof(SEQBand) == sizeof(ovix::sfx::SBandRecord));

inline constexpr uint32_t kEqBandSlots = ovix::sfx::kEqMaxBandRecords;  // 60
using EqBandSet = std::array<SEQBand, kEqBandSlots>;

// The band part of an equaliser block: band count, channel-set count and
// the common set.
struct SEqBandBlock {
    int32_t bandCount = 0;
    uint32_t setCount = 0;
    EqBandSet bands{};
};

// The channel index that means the common set.
inline constexpr int32_t kEqCommonSet = -1;

struct SEQPreset : oxa::memory::class_linker_sys,
                   oxa::pointers::reference_ptr_host_linker<SEQPreset> {
    static constexpr uint32_t kNoId = 0xFFFFFFFF;
    // Bits of `lock`.
    static constexpr int32_t kLockBands = 1;   // "LBL__EQ"
    static constexpr int32_t kLockPreamp = 2;  // "LBL__PREAMP"

    SEQPreset();
    SEQPreset(const SEQPreset& other);
    virtual ~SEQPreset();
    SEQPreset& operator=(const SEQPreset& other);
    // Same object, or the same bands in use, channel sets and (within 1e-6
    // relative) preamp.
    bool operator==(const SEQPreset& other) const;

    int32_t BandCount() const;
    void SetBandCount(int32_t count);
    uint32_t ChannelSetCount() const { return static_cast<uint32_t>(channelSets.size()); }

    // Channel -1 is the common set. A channel set that does not exist gives
    // the shared empty band, takes nothing and answers false.
    const SEQBand& GetBand(int32_t channel, uint32_t band) const;
    void SetBand(int32_t channel, uint32_t band, const SEQBand& record);
    bool SetBandGain(int32_t channel, uint32_t band, float gain);
    // Pointers to the bands in use of that set (the common set for a negative
    // or missing channel); they live as long as the preset and its sets.
    void GetBandPointers(int32_t channel, std::vector<SEQBand*>& out);
    void ResetGains();
    // (lowest, highest) gain of the bands in use, both starting from 0.
    std::pair<float, float> GetGainRange() const;
    void SetChannelCount(uint32_t count);
    void UpdateChannelPointers();
    // The band part of the block.
    void ReadBandBlock(SEqBandBlock& out) const;
    void WriteBandBlock(const SEqBandBlock& in);

    uint32_t id = kNoId;
    // The block handed to the engine unchanged; it points into this preset.
    ovix::sfx::SEffectParams params{};
    float preamp = 0.0f;  // dB
    std::string name;
    std::string description;
    int32_t bind = 0;  // 0 free, 3 genre, 5 album, 9 folder
    int32_t lock = 0;
    std::set<int64_t> boundDevices;
    std::vector<EqBandSet> channelSets;
    std::vector<SEQBand*> channelPointers;

private:
    SEQBand* CommonBands();
    const SEQBand* CommonBands() const;
};

// The counted box a preset is shared through: the last release deletes the
// preset and the box.
struct SEQPresetRef {
    SEQPreset* object = nullptr;
    int64_t count = 1;
    std::atomic<uint32_t> lock{0};  // spin word: guards `count`
};
// A new box holding one reference to `preset` (which it owns from now on).
SEQPresetRef* MakeEqPresetRef(SEQPreset* preset);
// One more reference (null gives null); any thread.
SEQPresetRef* AddEqPresetRef(SEQPresetRef* box);
// Drops one reference (null does nothing); any thread.
void ReleaseEqPresetRef(SEQPresetRef* box);

// A list of shared presets; the list holds one reference per node.
class EQPresetList {
public:
    using Nodes = std::list<SEQPresetRef*>;
    EQPresetList() = default;
    ~EQPresetList();
    EQPresetList(const EQPresetList&) = delete;
    EQPresetList& operator=(const EQPresetList&) = delete;

    // Each takes one further reference of the box.
    void push_back(SEQPresetRef* box);
    void push_front(SEQPresetRef* box);
    Nodes::iterator insert(Nodes::iterator before, SEQPresetRef* box);
    void clear();
    // Unlinks the node and releases the list's reference; the node after it.
    Nodes::iterator erase(Nodes::iterator node);
    size_t size() const { return nodes_.size(); }
    Nodes::iterator begin() { return nodes_.begin(); }
    Nodes::iterator end() { return nodes_.end(); }
    Nodes::const_iterator begin() const { return nodes_.begin(); }
    Nodes::const_iterator end() const { return nodes_.end(); }
    // Highest preset id, 0 for an empty list.
    uint32_t GetMaxId() const;

    // The catalogue builders; `counter` is the caller's id counter.
    void AddAllGraphic(int32_t& counter);
    void AddAllParametric(int32_t& counter);
    void AddGraphic(int32_t index, int32_t& counter);
    void AddGraphicFrom(int32_t minimumBands, int32_t& counter);
    void AddParametricFrom(int32_t minimumBands, int32_t& counter);

private:
    // Appends or front-inserts a new preset with its list reference.
    void Adopt(SEQPreset* preset, Nodes::iterator before);
    Nodes nodes_;
};

inline constexpr int32_t kGraphicCatalogueSize = 31;
inline constexpr int32_t kParametricCatalogueSize = 22;

// The catalogue entry as a new preset (caller owns it), or null for an index
// outside the catalogue.
SEQPreset* CreateGraphicPreset(int32_t index, uint32_t id);
SEQPreset* CreateParametricPreset(int32_t index, uint32_t id);
// The band count of a catalogue entry, 0 outside it.
int32_t GraphicPresetBandCount(int32_t index);
int32_t ParametricPresetBandCount(int32_t index);

// Log-spaced bands: n bands below and at `topFrequency`, all peaking bands
// spanning ten octaves for a graphic set, a low shelf, peaking bands and a
// high shelf for a parametric one. 32-bit arithmetic throughout.
void GenerateEqBands(int32_t count, float topFrequency, bool graphic, SEqBandBlock& out);
// A fresh parametric band layout for `count` bands.
void GetParametricTemplate(int32_t count, SEqBandBlock& out);

}  // namespace ovix::mp
