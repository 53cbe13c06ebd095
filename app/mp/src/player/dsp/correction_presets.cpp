// The frequency-response correction list: the presets of "fc_presets.xml",
// their device index, the preset in force and how it reaches the master
// mix's equaliser (its bands and the gain of its preamp, while the
// correction switch is on), the choice by output device or output kind, and
// the presets bound to the output kinds. The records and their file are the
// equaliser preset list's; only the choice differs.
#include <cmath>
#include <cstdint>
#include <iterator>

#include "ovixgfx/gui.h"
#include "player/dsp/dsp_part.h"
#include "player/dsp/dsp_part_data.h"
#include "player/dsp/eq_preset_list.h"
#include "player/ports/dsp_engine.h"
#include "player/state/engine_options.h"
#include "settings/audio_profiles.h"
#include "settings/dsp_state.h"
#include "settings/install.h"
#include "settings/preset_files.h"
#include "settings/setting_areas.h"
#include "util/units/output_names.h"

namespace ovix::mp {

namespace {

// Also the id of an absent preset: FrcIdOf gives it for a null box and for a box without an
// object. Cast to uint32_t it is 4294967295, the form in which the output-kind bindings and the
// window event carry it.
constexpr int32_t kNoFrcPreset = -1;
// The event the preset list dialog moves its selection on.
constexpr int32_t kFrcSelectionEvent = 2;
constexpr char kFrcPresetListWindow[] = "FCPRST-LIST";

int32_t FrcIdOf(const SEQPresetRef* box) {
    return box != nullptr && box->object != nullptr ? static_cast<int32_t>(box->object->id)
                                                    : kNoFrcPreset;
}

// A kind never bound keeps the row's default 0, which names no preset
// either: both fall back to the profile's choice.
bool IsFrcBinding(uint32_t id) { return id != 0 && id != static_cast<uint32_t>(kNoFrcPreset); }

// Drops the reference a lookup handed out when the scope ends.
struct CHeldFrcPreset {
    // Takes over a reference that is already counted and adds none. Copying is deleted because a
    // second holder would release the same reference again.
    explicit CHeldFrcPreset(SEQPresetRef* held) : box(held) {}
    ~CHeldFrcPreset() { ReleaseEqPresetRef(box); }
    CHeldFrcPreset(const CHeldFrcPreset&) = delete;
    CHeldFrcPreset& operator=(const CHeldFrcPreset&) = delete;
    SEQPresetRef* box;
};

}  // namespace

EQPresetList& CPlayerDsp::GetFrcPresetList() const { return DspPart().FrcPresets().list; }

bool CPlayerDsp::SaveFcPresetFile() const {
    if (GetFrcPresetList().size() == 0 || !HasEqPresetFolder()) return true;
    return SaveFcPresets(GetFrcPresetList());
}

// ---- loading and indexing ---------------------------------------------------------

void CPlayerDsp::ReloadFrcPresets(bool updateWindow) {
    SFrcPresetListState& st = DspPart().FrcPresets();
    st.currentId = kNoFrcPreset;
    DspPart().SetProfileFrcPresetId(kNoFrcPreset);
    ReleaseEqPresetRef(st.applied);
    st.applied = nullptr;
    // The index holds positions in the list, so it is emptied first; the other order would leave
    // it for a moment with nodes that are gone.
    st.byDevice.clear();
    st.list.clear();
    // The engine keeps the bands it has until a selection runs.
    if (!HasEqPresetFolder() || !LoadFcPresets(st.list, kFcPresetsUser)) return;
    DspPart().RebuildFrcPresetIndex();
    SelectFrcPresetById(st.currentId, false, updateWindow);
}

// Reads the file again without touching the current id or the profile's id, so the choice in force
// outlives the reload. No bands are sent to the master mix; only the list, the index, the applied
// reference and the dialog's selection are renewed.
void CPlayerDsp::ReloadFrcPresetsKeepSelection() {
    SFrcPresetListState& st = DspPart().FrcPresets();
    st.byDevice.clear();
    st.list.clear();
    if (HasEqPresetFolder()) LoadFcPresets(st.list, kFcPresetsUser);
    DspPart().RebuildFrcPresetIndex();
    // The preset with the current id (the reloaded record) is the applied
    // one again; the engine keeps the bands it has.
    SEQPresetRef* again = DspPart().LockFrcPreset(st.currentId);
    // The lookup's own reference passes to st.applied, hence no AddEqPresetRef here. The old
    // record stayed held through the reload and is let go only once its successor is known.
    ReleaseEqPresetRef(st.applied);
    st.applied = again;
    if (DspPorts().InterfaceSuspended() || !DspPorts().HasGui()) return;
    if (gfx::IGUIWindow* window = DspPorts().GuiRoot()->FindWindow(kFrcPresetListWindow)) {
        const gfx::SGUIWindowParams params{static_cast<uint32_t>(st.currentId), 0, 0};
        window->PostEvent(kFrcSelectionEvent, &params);
    }
}

SEQPresetRef* CPlayerDsp::FindFrcPreset(int32_t id) { return DspPart().LockFrcPreset(id); }

int32_t CPlayerDsp::GetMaxFrcPresetId() const { return DspPart().MaxFrcPresetId(); }

// ---- the preset in force --------------------------------------------------------

int32_t CPlayerDsp::SelectFrcPresetById(int32_t id, bool markSaved, bool updateWindow) {
    // Choosing the id already in force sends nothing to the engine or the window. To send the same
    // preset again, after an edit or a turn of the correction switch, use ApplyFrcPresetRef or
    // ApplyFrcPreset, which have no such test.
    if (id == DspPart().FrcPresets().currentId) return 1;
    // ApplyFrcPresetRef counts a reference of its own, so the one from the lookup can go when this
    // scope ends. If the lookup gives null, the correction is taken off and the current id becomes
    // -1.
    CHeldFrcPreset found(DspPart().LockFrcPreset(id));
    return ApplyFrcPresetRef(found.box, markSaved, updateWindow);
}

// Makes the preset the one in force: id, held reference, engine, then the dialog. With markSaved
// the id also becomes the profile's choice; the choice by output passes false, so plugging in a
// device does not overwrite what the user picked. A null preset stands for no correction.
int32_t CPlayerDsp::ApplyFrcPresetRef(SEQPresetRef* preset, bool markSaved, bool updateWindow) {
    SFrcPresetListState& st = DspPart().FrcPresets();
    st.currentId = FrcIdOf(preset);
    if (preset != st.applied) {
        SEQPresetRef* old = st.applied;
        // The new reference is counted before the old one is released, so st.applied never names a
        // preset without a reference behind it.
        st.applied = AddEqPresetRef(preset);
        ReleaseEqPresetRef(old);
    }
    // Has to come before NoteDspChange below, whose callback reads the profile's id back from the
    // DSP part.
    if (markSaved) DspPart().SetProfileFrcPresetId(st.currentId);
    ApplyFrcPreset(st.applied);
    if (markSaved)
        NoteDspChange([this](SDspState& s) { s.fc.preset = DspPart().ProfileFrcPresetId(); });
    if (updateWindow && !DspPorts().InterfaceSuspended() && DspPorts().HasGui()) {
        if (gfx::IGUIWindow* window = DspPorts().GuiRoot()->FindWindow(kFrcPresetListWindow)) {
            const gfx::SGUIWindowParams params{static_cast<uint32_t>(st.currentId), 0, 0};
            window->PostEvent(kFrcSelectionEvent, &params);
        }
    }
    return 1;
}

// Sends the bands and the preamp's gain to the master mix, or turns its equaliser off when there
// is no preset or the correction switch is off. In the second case the preset stays the applied
// one, so calling this again with it after the switch goes on restores the sound.
void CPlayerDsp::ApplyFrcPreset(SEQPresetRef* preset) {
    SFrcPresetListState& st = DspPart().FrcPresets();
    sfx::IMasterMix* master = dsp::OutputMaster();
    const SEQPreset* p = preset != nullptr ? preset->object : nullptr;
    if (p != nullptr && DspOptions().frcEnabled) {
        // Decibels to a linear factor, 10^(dB/20): a preamp of -6 gives about 0.501, and 0 gives
        // 1.
        st.gain = static_cast<float>(std::pow(10.0, static_cast<double>(p->preamp) * 0.05));
        if (master != nullptr) master->SetEqualizer(p->params.Slots, st.gain);
    } else {
        st.gain = 1.0f;
        if (master != nullptr) master->SetEqualizer(nullptr, 1.0f);
    }
    // Kept even when there is no master mix, so the options agree with the preset in force before
    // an output exists.
    MutableDspOptions().frcGain = st.gain;
}

SEQPresetRef* CPlayerDsp::GetAppliedFrcPreset() const { return DspPart().FrcPresets().applied; }

int32_t CPlayerDsp::GetCurrentFrcPresetId() const { return DspPart().FrcPresets().currentId; }

// ---- the choice by output ---------------------------------------------------------

void CPlayerDsp::SelectFrcPresetForDevice(int64_t deviceKey) {
    SFrcPresetListState& st = DspPart().FrcPresets();
    const auto bound = st.byDevice.find(deviceKey);
    // A preset bound to the device itself wins over any choice by output kind; with several bound,
    // the first in the index is taken.
    if (bound != st.byDevice.end() && !bound->second.empty()) {
        ApplyFrcPresetRef(*bound->second.front(), false, true);
        return;
    }
    // Without a route there is no output kind to choose by, so the preset in force stays.
    if (DspPorts().EngineOptions().routeMask == 0) return;
    const uint32_t kind = util::RouteMaskToOutputKind(DspPorts().EngineOptions().routeMask);
    int32_t id = kNoFrcPreset;
    // With a binding of 7 for this kind, preset 7 is chosen; a binding of 0 or 4294967295 counts
    // as none and leads to the profile's choice.
    if (kind < DspOptions().frcBindings.size() && IsFrcBinding(DspOptions().frcBindings[kind])) {
        id = static_cast<int32_t>(DspOptions().frcBindings[kind]);
    } else {
        CAudioProfiles* profiles = settings::GetAudioProfiles();
        const SDspState* active =
            profiles != nullptr ? profiles->Find(profiles->currentId) : nullptr;
        // The active audio profile's preset comes first; the id kept by the DSP part serves when
        // there are no profiles or the current one is not found.
        id = active != nullptr ? active->fc.preset : DspPart().ProfileFrcPresetId();
    }
    SelectFrcPresetById(id, false, true);
}

void CPlayerDsp::UnbindFrcDevice(int64_t deviceKey) {
    SFrcPresetListState& st = DspPart().FrcPresets();
    if (const auto it = st.byDevice.find(deviceKey); it != st.byDevice.end()) {
        // The key is removed from the presets as well as from the index, since an index rebuilt
        // from presets that still named the device would bring the binding back.
        for (const SFrcPresetListState::Node node : it->second)
            if ((*node)->object != nullptr) (*node)->object->boundDevices.erase(deviceKey);
        st.byDevice.erase(it);
    }
    // Chooses again for the device that is open now, which need not be the one unbound; if it is,
    // its choice falls to the output kind or the profile.
    SelectFrcPresetForDevice(DspPorts().OpenDeviceId());
    DspPorts().SetDirtyFlag(settings::kAreaFcPresetFile);
}

// ---- adding and removing ------------------------------------------------------------

void CPlayerDsp::AddFrcPreset(SEQPresetRef* reference, bool select, bool atFront) {
    if (reference == nullptr || reference->object == nullptr) return;
    SFrcPresetListState& st = DspPart().FrcPresets();
    if (atFront)
        st.list.push_front(reference);
    else
        st.list.push_back(reference);
    // The index is renewed before the selection, so the lookup by id runs on a list and an index
    // that agree.
    DspPart().RebuildFrcPresetIndex();
    if (select) SelectFrcPresetById(FrcIdOf(reference), true, true);
}

void CPlayerDsp::DeleteFrcPreset(int32_t id) {
    // Boxes without an object also report -1, so without this test the search below could match
    // one of them.
    if (id == kNoFrcPreset) return;
    SFrcPresetListState& st = DspPart().FrcPresets();
    auto node = st.list.begin();
    while (node != st.list.end() && FrcIdOf(*node) != id) ++node;
    if (node == st.list.end()) return;
    // Taken out of force while its node is still in the list. As markSaved is true, the profile's
    // choice becomes -1 too and does not go on naming a deleted preset.
    if (id == st.currentId) ApplyFrcPresetRef(nullptr, true, true);
    st.list.erase(node);
    // The index may still hold the erased node's position, so it is rebuilt before anything looks
    // a device up.
    DspPart().RebuildFrcPresetIndex();
    DspPorts().SetDirtyFlag(settings::kAreaFcPresetFile);
}

// ---- output kinds ---------------------------------------------------------------

bool CPlayerDsp::GetCorrectionPresetOutputKinds(int32_t id, uint32_t& mask) const {
    uint32_t found = 0;
    // Bit n stands for output kind n: with bindings 5, 0, 5 and id 5, bits 0 and 2 are set and the
    // mask is 5.
    for (uint32_t kind = 0; kind < DspOptions().frcBindings.size(); ++kind)
        if (DspOptions().frcBindings[kind] == static_cast<uint32_t>(id)) found |= 1u << kind;
    // The caller's mask is written only on success and keeps its value when no kind is bound to
    // the preset.
    if (found == 0) return false;
    mask = found;
    return true;
}

void CPlayerDsp::SetFcPresetForOutputs(uint32_t routeMask, int32_t id) {
    if (routeMask == 0) return;
    const uint32_t kind = util::RouteMaskToOutputKind(routeMask);
    if (kind >= DspOptions().frcBindings.size()) return;
    // Only stored, not applied: the binding takes effect the next time SelectFrcPresetForDevice
    // runs. An id of -1 is stored as 4294967295, which that choice reads as unbound.
    MutableDspOptions().frcBindings[kind] = static_cast<uint32_t>(id);
    DspPorts().SetDirtyFlag(settings::kAreaDspFrc);
}

// ---- the other names the callers know these by ---------------------------------------

void CPlayerDsp::ReloadCorrectionPresets() { ReloadFrcPresetsKeepSelection(); }
void CPlayerDsp::ReloadFcPresets(bool updateWindow) { ReloadFrcPresets(updateWindow); }
void CPlayerDsp::RebuildFcPresetIndex() { DspPart().RebuildFrcPresetIndex(); }
SEQPresetRef* CPlayerDsp::LockFrcPreset(int32_t id) { return DspPart().LockFrcPreset(id); }
SEQPresetRef* CPlayerDsp::LockFcPreset(int32_t id) { return DspPart().LockFrcPreset(id); }
int32_t CPlayerDsp::SelectCorrectionPresetById(int32_t id, bool markSaved, bool updateWindow) {
    return SelectFrcPresetById(id, markSaved, updateWindow);
}
int32_t CPlayerDsp::SetCurrentCorrectionPreset(SEQPresetRef* preset, bool markSaved,
                                               bool updateWindow) {
    return ApplyFrcPresetRef(preset, markSaved, updateWindow);
}
void CPlayerDsp::SelectFcPresetForDevice(int64_t deviceKey) { SelectFrcPresetForDevice(deviceKey); }
void CPlayerDsp::UnbindDeviceFromFCPresets(int64_t deviceKey) { UnbindFrcDevice(deviceKey); }
void CPlayerDsp::AddFcPreset(SEQPresetRef* reference, bool select, bool atFront) {
    AddFrcPreset(reference, select, atFront);
}
void CPlayerDsp::AddCorrectionPreset(SEQPresetRef* reference, bool select, bool atFront) {
    AddFrcPreset(reference, select, atFront);
}
void CPlayerDsp::DeleteFcPreset(int32_t id) { DeleteFrcPreset(id); }
int32_t CPlayerDsp::GetFcPresetMaxId() const { return GetMaxFrcPresetId(); }
int32_t CPlayerDsp::GetFrcPresetMaxId() const { return GetMaxFrcPresetId(); }
int32_t CPlayerDsp::GetMaxCorrectionPresetId() const { return GetMaxFrcPresetId(); }
bool CPlayerDsp::GetFcPresetOutputBindings(int32_t id, uint32_t& mask) const {
    return GetCorrectionPresetOutputKinds(id, mask);
}

}  // namespace ovix::mp
