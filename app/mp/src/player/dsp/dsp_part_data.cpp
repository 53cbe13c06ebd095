// The DSP part's data and the calls that keep it: the stages' options and
// the profile they are noted in, the preset lists made on
// first use with their indexes and lookups, the analysis workers and the
// side of the player they call, the stored track gain, a preset file
// import's request and the level dialogs' count.
#include "player/dsp/dsp_part_data.h"

#include <cmath>
#include <optional>
#include <set>
#include <vector>

#include "analysis/normalize.h"
#include "db/db_records.h"
#include "player/dsp/eq_preset_list.h"
#include "player/ports/dsp_engine.h"
#include "settings/dsp_state.h"
#include "settings/eq_presets.h"
#include "sfxmini/sfx_mini.h"

namespace ovix::mp {

// Keeps the state behind the player's DSP calls and asks the player for the rest through the ports
// given at construction. The preset lists, the equaliser panel and the workers are made on first
// use, so even a const getter may allocate. The indexes hold iterators into the lists and must be
// rebuilt after a list changes. The Lock calls add a reference which their caller has to release.
// Both workers call back through one host object, which reads the equaliser index and turns
// results into posted tasks.
SEqPresetListState::~SEqPresetListState() { ReleaseEqPresetRef(previous); }
SFrcPresetListState::~SFrcPresetListState() { ReleaseEqPresetRef(applied); }

}  // namespace ovix::mp

namespace ovix::mp::dsp {

namespace {

// The id of no correction preset.
constexpr int32_t kNoFrcPreset = -1;

// What the workers ask of the player: the equaliser presets (on the caller's
// thread, the main one: the list is the main thread's) and the way of their
// results to the main thread (any thread).
class CWorkerHost final : public INormalizeHost {
public:
    explicit CWorkerHost(CDspPart& part) : part_(part) {}

    // Copies the parameters out while holding a reference, so the result stays valid after the
    // preset goes. An unknown id and an entry without a preset object both give nullopt.
    std::optional<sfx::SEffectParams> FindEqPreset(int32_t id) override {
        SEQPresetRef* box = part_.LockEqPreset(id);
        if (box == nullptr) return std::nullopt;
        std::optional<sfx::SEffectParams> params;
        if (box->object != nullptr) params = box->object->params;
        ReleaseEqPresetRef(box);
        return params;
    }
    bool ListEqPresetIds(std::set<uint32_t>& ids) override {
        // Adds to the caller's set without clearing it, and reads the index, so an entry the last
        // rebuild left out is not reported.
        for (const auto& [id, box] : part_.EqPresets().byId) ids.insert(id);
        return true;
    }
    void OnResult(uint64_t trackId, uint8_t kind, uint8_t analysed, int32_t tempo) override {
        part_.Ports().PostAnalysisTask(trackId, kind, analysed, tempo);
    }

private:
    CDspPart& part_;
};

CNormalize::SOptions AnalysisOptions(const IDspPorts& ports) {
    const SAnalysisSettings settings = ports.AnalysisSettings();
    CNormalize::SOptions options;
    options.r128 = settings.r128;
    const float reference = settings.referenceLufs;
    // Limits the reference to -36..0: -50 becomes -36 and 3 becomes 0. The finite test comes first
    // because fmax ignores a NaN and would turn it into -36; NaN and the infinities give -14
    // instead.
    options.referenceLufs =
        std::isfinite(reference) ? std::fmin(0.0f, std::fmax(-36.0f, reference)) : -14.0f;
    options.strict = settings.strict;
    return options;
}

}  // namespace

void SDspPartFree::operator()(CDspPart* part) const { delete part; }

DspPartPtr MakeDspPart(IDspPorts& ports) { return DspPartPtr(new CDspPart(ports)); }

CDspPart::CDspPart(IDspPorts& ports) : ports_(ports) {}

// A request still pending at the end holds a reference to its target preset.
CDspPart::~CDspPart() { ReleaseEqPresetRef(importTarget_); }

void CDspPart::SetGlobalVolume(int32_t millibel, bool writeSlider, bool apply) {
    // Read before the overwrite below, because the level display needs both the old and the new
    // value. 100 millibel are 1 dB, so -650 gives -6.5.
    const float oldDb = static_cast<float>(masterVolumeMb_) / 100.0f;
    masterVolumeMb_ = millibel;
    // Without apply only the millibel value changes; the linear volume and the engine's listener
    // stay as they were.
    if (apply) {
        masterVolume_ = MillibelToLinear(millibel);
        if (sfx::IListener* listener = sfx::mini::System::Instance().listener)
            listener->SetGain(masterVolume_);
    }
    // The level is already stored and applied at this point, so a player without a screen skips
    // only the display work.
    if (!ports_.HasGui()) return;
    if (writeSlider) ports_.MoveLevelKnob(ui::ELevelSlider::kVolume, millibel);
    ports_.NoteGainChange();
    ShowLevelChange(static_cast<int32_t>(ui::ELevelSlider::kVolume),
                    static_cast<float>(millibel) / 100.0f, oldDb);
    ports_.RefreshMuteDisplay();
}

void CDspPart::ShowLevelChange(int32_t slider, float newValue, float oldValue) {
    if (ports_.IsGainSliderShown(slider))
        ports_.UpdateGainScale(false, newValue, oldValue);
    else
        ports_.RefreshVolumeDisplay();
}

SEqPresetListState& CDspPart::EqPresets() const {
    if (!eqPresets_) eqPresets_ = std::make_unique<SEqPresetListState>();
    return *eqPresets_;
}

SFrcPresetListState& CDspPart::FrcPresets() const {
    if (!frcPresets_) frcPresets_ = std::make_unique<SFrcPresetListState>();
    return *frcPresets_;
}

SEqPanelState& CDspPart::EqPanel() {
    if (!eqPanel_) eqPanel_ = std::make_unique<SEqPanelState>();
    return *eqPanel_;
}

// Looks in the index and not in the list, so a preset that is in the list but not yet indexed is
// not found.
SEQPresetRef* CDspPart::LockEqPreset(int32_t presetId) const {
    if (presetId == kNoEqPreset) return nullptr;
    SEqPresetListState& st = EqPresets();
    const auto it = st.byId.find(static_cast<uint32_t>(presetId));
    return it != st.byId.end() ? AddEqPresetRef(*it->second) : nullptr;
}

int32_t CDspPart::RebuildEqPresetIndex() {
    SEqPresetListState& st = EqPresets();
    // Both indexes are emptied first, as their iterators may point at entries that have since left
    // the list.
    st.byId.clear();
    st.byDevice.clear();
    for (auto node = st.list.begin(); node != st.list.end(); ++node) {
        const SEQPreset* p = (*node)->object;
        if (p == nullptr) continue;
        // When two entries share an id, the later one in the list wins.
        st.byId[p->id] = node;
        for (const int64_t device : p->boundDevices) st.byDevice[device].push_back(node);
    }
    return FirstEqPresetId();
}

SEQPresetRef* CDspPart::LockDeviceEqPreset(int64_t deviceId) const {
    SEqPresetListState& st = EqPresets();
    const auto it = st.byDevice.find(deviceId);
    if (it == st.byDevice.end() || it->second.empty()) return nullptr;
    // The index is filled in list order, so with several presets bound to the device the one
    // nearest the front of the list is chosen.
    return AddEqPresetRef(*it->second.front());
}

int32_t CDspPart::FirstEqPresetId() const {
    const EQPresetList& list = EqPresets().list;
    if (list.size() == 0) return kNoEqPreset;
    const SEQPresetRef* first = *list.begin();
    // Only the first entry counts: if it has no preset object the answer is kNoEqPreset, even when
    // later entries have one.
    if (first == nullptr || first->object == nullptr) return kNoEqPreset;
    return static_cast<int32_t>(first->object->id);
}

int32_t CDspPart::MaxEqPresetId() const {
    return static_cast<int32_t>(EqPresets().list.GetMaxId());
}

void CDspPart::RebuildFrcPresetIndex() {
    SFrcPresetListState& st = FrcPresets();
    st.byDevice.clear();
    for (auto node = st.list.begin(); node != st.list.end(); ++node) {
        const SEQPreset* p = (*node)->object;
        if (p == nullptr) continue;
        for (const int64_t device : p->boundDevices) {
            std::vector<SFrcPresetListState::Node>& entries = st.byDevice[device];
            // Inserting at the front reverses the list order: with A before B in the list, both
            // bound to one device, the entries are B, A. The equaliser index would hold A, B, so
            // the two must not be read alike.
            entries.insert(entries.begin(), node);
        }
    }
}

// Corrections have no index by id, so this walks the list and answers the first match with a
// reference added.
SEQPresetRef* CDspPart::LockFrcPreset(int32_t id) const {
    if (id == kNoFrcPreset) return nullptr;
    for (SEQPresetRef* box : FrcPresets().list)
        if (box != nullptr && box->object != nullptr && static_cast<int32_t>(box->object->id) == id)
            return AddEqPresetRef(box);
    return nullptr;
}

int32_t CDspPart::MaxFrcPresetId() const {
    return static_cast<int32_t>(FrcPresets().list.GetMaxId());
}

// Answers null for an unknown mode, a missing database or a failed start. The slot is filled only
// after a successful start, so the next call tries again. An existing worker gets the current
// options on each call, but the network state only when it is made.
CNormalize* CDspPart::Worker(int32_t mode) {
    std::unique_ptr<CNormalize>* slot = mode == CNormalize::kModeGain    ? &normalizer_
                                        : mode == CNormalize::kModeTempo ? &bpmAnalyzer_
                                                                         : nullptr;
    if (slot == nullptr) return nullptr;
    if (*slot == nullptr) {
        CDb* db = ports_.Database();
        if (db == nullptr) return nullptr;
        if (workerHost_ == nullptr) workerHost_ = std::make_unique<CWorkerHost>(*this);
        auto worker = std::make_unique<CNormalize>(*db, *workerHost_);
        // Options and network state are set before Start, so the worker has them from its first
        // item on.
        worker->SetOptions(AnalysisOptions(ports_));
        worker->SetNetworkUsable(ports_.IsNetworkUsable());
        if (!worker->Start(mode)) return nullptr;
        *slot = std::move(worker);
    }
    (*slot)->SetOptions(AnalysisOptions(ports_));
    return slot->get();
}

CNormalize* CDspPart::PeekWorker(int32_t mode) const {
    if (mode == CNormalize::kModeGain) return normalizer_.get();
    if (mode == CNormalize::kModeTempo) return bpmAnalyzer_.get();
    return nullptr;
}

// Ownership moves to the caller and the slot is left empty, so the next Worker call for this mode
// makes a new one.
std::unique_ptr<CNormalize> CDspPart::TakeWorker(int32_t mode) {
    if (mode == CNormalize::kModeGain) return std::move(normalizer_);
    if (mode == CNormalize::kModeTempo) return std::move(bpmAnalyzer_);
    return nullptr;
}

void CDspPart::StopWorkers() {
    normalizer_.reset();
    bpmAnalyzer_.reset();
}

void CDspPart::PostAnalysisResult(uint64_t trackId, uint8_t kind, uint8_t analysed, float tempo) {
    // Rounds to the nearest whole number, halves away from zero: 127.5 is posted as 128.
    ports_.PostAnalysisTask(trackId, kind, analysed, static_cast<int32_t>(std::lround(tempo)));
}

bool CDspPart::NoteChange(const std::function<void(SDspState&)>& note) {
    // Applying a profile runs the same setters that note changes; without this test the values
    // being applied would be written back into the active record.
    if (options_.applyingProfile || options_.loadingSettings) return false;
    if (options_.activeProfile == nullptr) {
        // Before the first play applies a profile the change stays in the
        // player, which the profile then takes over.
        MarkChangedUnapplied();
        return false;
    }
    note(*options_.activeProfile);
    return true;
}

// The record is not owned and must not be null. Whoever deletes it has to call ForgetProfile
// first, or later notes would write through a dangling pointer.
void CDspPart::TakeProfile(SDspState* record) {
    options_.activeProfile = record;
    options_.activeProfileId = record->id;
}

void CDspPart::ForgetProfile(const SDspState* record) {
    if (options_.activeProfile != record) return;
    options_.activeProfile = nullptr;
    options_.activeProfileId = 0;
}

void CDspPart::CountLevelDialog(bool opened) {
    if (opened)
        ++analysis_.liveLevelDialogs;
    else if (analysis_.liveLevelDialogs > 0)
        --analysis_.liveLevelDialogs;
}

void CDspPart::ClearLevels() {
    analysis_.levels.fill(0);
    analysis_.noLevelYet = -1;
}

void CDspPart::SaveLevelsBeforeGain(float volume, int32_t preampMb) {
    trackGain_.savedVolume = volume;
    trackGain_.savedPreampMb = preampMb;
}

// Leaves the saved volume and preamp alone, so SaveLevelsBeforeGain may run before or after it.
void CDspPart::TakeTrackGain(uint64_t trackId, float normGain, float dcOffset, bool isRms) {
    trackGain_.normGain = normGain;
    trackGain_.dcOffset = dcOffset;
    trackGain_.isRms = isRms;
    trackGain_.trackId = trackId;
}

// Resets the whole record, the saved volume and preamp included, so a caller that restores those
// must read them first.
void CDspPart::ClearTrackGain() { trackGain_ = STrackGain{}; }

void CDspPart::SetImportRequest(SEQPresetRef* target, int32_t kind) {
    // The new reference is added before the old one is released, so asking again for the same
    // preset cannot drop its last reference in between. The caller keeps its own reference.
    ReleaseEqPresetRef(std::exchange(importTarget_, AddEqPresetRef(target)));
    importKind_ = kind;
}

// The request's reference passes to the caller, who must release it. The request is empty
// afterwards, so a second call gets null and 0.
std::pair<SEQPresetRef*, int32_t> CDspPart::TakeImportRequest() {
    return {std::exchange(importTarget_, nullptr), std::exchange(importKind_, 0)};
}

void CDspPart::ClearImportRequest() {
    ReleaseEqPresetRef(std::exchange(importTarget_, nullptr));
    importKind_ = 0;
}

}  // namespace ovix::mp::dsp
