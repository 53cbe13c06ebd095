// The player's equaliser preset list: loading and indexing it, making a
// preset current by id, by the open output device or by the output kind,
// adding and removing presets, and the presets bound to genres, albums and
// folders together with their library bindings.
#include "player/dsp/eq_preset_list.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/db_records.h"
#include "fs/sources_host.h"
#include "ovixgfx/gui.h"
#include "player/dsp/dsp_part.h"
#include "player/dsp/dsp_part_data.h"
#include "player/ports/player_hosts.h"
#include "player/state/engine_options.h"
#include "player/state/settings_block.h"
#include "playlists/play_list.h"
#include "settings/dsp_state.h"
#include "settings/preset_files.h"
#include "settings/setting_areas.h"
#include "util/text.h"
#include "util/units/output_names.h"

namespace ovix::mp {

namespace {

// The event the preset list dialog moves its selection on.
constexpr int32_t kSelectionEvent = 2;
constexpr char kPresetListWindow[] = "EQPRST-LIST";
// The preamp shown for a gain with no level (not above the smallest normal
// float).
constexpr float kSilentDb = -758.0f;

}  // namespace

// The preset file lies in the product-data folder; without one a bare file
// name would be read and written in whatever the current folder is.
bool HasEqPresetFolder() { return !fs::SourcesHost().GetProductDataFolder().empty(); }

namespace {

// These kinds of binding follow the playing track. SelectEqPresetForDevice does not replace a
// current preset of such a kind, and deleting one also clears its bindings in the database.
bool IsLibraryBind(int32_t bind) {
    return bind == kEqBindGenre || bind == kEqBindAlbum || bind == kEqBindFolder;
}

// A missing box and a box without a preset both give null, so callers need a single test.
const SEQPreset* PresetOf(const SEQPresetRef* box) {
    return box != nullptr ? box->object : nullptr;
}

int32_t IdOf(const SEQPresetRef* box) {
    const SEQPreset* preset = PresetOf(box);
    return preset != nullptr ? static_cast<int32_t>(preset->id) : kNoEqPreset;
}

// Drops the reference a lookup handed out when the scope ends.
struct CHeldPreset {
    // Takes over a reference the caller already owns and adds none. Passing a borrowed pointer
    // would release it once too often. A null box is allowed, as lookups can find nothing.
    explicit CHeldPreset(SEQPresetRef* held) : box(held) {}
    ~CHeldPreset() { ReleaseEqPresetRef(box); }
    // A copy would release the same reference a second time.
    CHeldPreset(const CHeldPreset&) = delete;
    CHeldPreset& operator=(const CHeldPreset&) = delete;
    SEQPresetRef* box;
};

// Null marks a category that cannot have a preset of its own; CreateBoundEqPreset uses this as its
// check of the category.
const char* BoundNameKey(int32_t category) {
    switch (category) {
        case kEqBindGenre:
            return "LBL__DESC_GENRE";
        case kEqBindAlbum:
            return "LBL__DESC_ALBUM";
        case kEqBindFolder:
            return "LBL__DESC_FOLDER";
        default:
            return nullptr;
    }
}

}  // namespace

EQPresetList& CPlayerDsp::GetEqPresetList() const { return DspPart().EqPresets().list; }

SEqPanelState& CPlayerDsp::EqPanel() { return DspPart().EqPanel(); }

// A stored track gain measured as a peak (not RMS) is in force: it was
// measured with the preset current then, which therefore stays.
bool CPlayerDsp::PeakTrackGainInForce() const {
    // An RMS gain does not count here, so presets may still change while one is in force.
    return DspOptions().trackGainInForce && !DspPart().TrackGain().isRms;
}

// ---- loading and indexing ---------------------------------------------------------

void CPlayerDsp::ReloadEqPresets(bool refresh) {
    SEqPresetListState& st = DspPart().EqPresets();
    // The stored ids are cleared first, so that every way out of this method, including the one
    // for an empty list, leaves no id of a preset that is gone.
    MutableDspOptions().currentEqPresetId = kNoEqPreset;
    DspPorts().StoreSetting(&SSettingsBlock::PresetIdUnb, kNoEqPreset);
    st.selectedChannel = kNoEqPreset;
    // Both indexes hold positions inside the list, so they are emptied before the list is.
    st.byId.clear();
    st.byDevice.clear();
    st.list.clear();
    // The current preset has a reference of its own besides the list's, so clearing the list does
    // not free it. The pointer is then set to null, or SetCurrentEqPreset would later keep the
    // released box as the previous preset.
    ReleaseEqPresetRef(DspOptions().currentEqPreset);
    MutableDspOptions().currentEqPreset = nullptr;

    if (!HasEqPresetFolder() || !LoadEqPresets(st.list, nullptr) || st.list.size() == 0) {
        // Nothing to choose from: no preset is current and none is wanted.
        MutableDspOptions().eqPresetToSelect = static_cast<uint32_t>(kNoEqPreset);
        return;
    }
    // While settings load, the list is compared with the library. The database gets every preset's
    // id and binding and hands back the ids no longer in use, and library presets among those are
    // dropped. Free and device presets stay even if their id is returned.
    if (DspOptions().loadingSettings) {
        if (CDb* db = GetPlayerDatabase()) {
            std::vector<SEqPresetKey> keys;
            for (const SEQPresetRef* box : st.list)
                if (const SEQPreset* p = PresetOf(box))
                    keys.push_back({static_cast<int32_t>(p->id), p->bind});
            std::vector<int32_t> unused;
            if (db->CleanEqBindings(keys, unused)) {
                for (auto node = st.list.begin(); node != st.list.end();) {
                    const SEQPreset* p = PresetOf(*node);
                    const bool drop = p != nullptr && IsLibraryBind(p->bind) &&
                                      std::find(unused.begin(), unused.end(),
                                                static_cast<int32_t>(p->id)) != unused.end();
                    // erase returns the following node, so the loop steps on by itself only when a
                    // preset is kept. No index can go stale here, because both are empty until the
                    // rebuild below.
                    node = drop ? st.list.erase(node) : std::next(node);
                }
                DspPorts().SetDirtyFlag(settings::kAreaEqPresetFile);
            }
        }
    }
    // The rebuild also returns the preset to fall back on when the wanted one is not in the list.
    const int32_t first = RebuildEqPresetIndex();
    int32_t wanted = first;
    const auto toSelect = static_cast<int32_t>(DspOptions().eqPresetToSelect);
    // This lookup only tests that the wanted preset exists. If it does not, the first preset is
    // taken and also becomes the one to select from now on.
    CHeldPreset chosen(toSelect != kNoEqPreset ? LockEqPreset(toSelect) : nullptr);
    if (chosen.box != nullptr)
        wanted = toSelect;
    else
        MutableDspOptions().eqPresetToSelect = static_cast<uint32_t>(first);
    if (wanted != DspOptions().currentEqPresetId) {
        CHeldPreset box(LockEqPreset(wanted));
        SetCurrentEqPreset(box.box, refresh);
    }
}

bool CPlayerDsp::SaveEqPresetFile() const {
    // There is nothing of an empty list to keep.
    if (GetEqPresetList().size() == 0 || !HasEqPresetFolder()) return true;
    return SaveEqPresets(GetEqPresetList());
}

// The id has to be saved before the reload, which clears it. If the reloaded list no longer has
// that preset, the reload falls back to the first one.
void CPlayerDsp::ReloadEqPresetsKeepCurrent() {
    if (DspOptions().currentEqPreset != nullptr)
        MutableDspOptions().eqPresetToSelect =
            static_cast<uint32_t>(DspOptions().currentEqPresetId);
    ReloadEqPresets(true);
}

int32_t CPlayerDsp::RebuildEqPresetIndex() { return DspPart().RebuildEqPresetIndex(); }

SEQPresetRef* CPlayerDsp::LockEqPreset(int32_t presetId) {
    return DspPart().LockEqPreset(presetId);
}

SEQPresetRef* CPlayerDsp::LockDeviceEqPreset(int64_t deviceId) {
    return DspPart().LockDeviceEqPreset(deviceId);
}

int32_t CPlayerDsp::GetMaxEqPresetId() const { return DspPart().MaxEqPresetId(); }

int32_t CPlayerDsp::GetEqPresetMaxId() const { return GetMaxEqPresetId(); }

void CPlayerDsp::InitFlatBands(SEqBandBlock& block) {
    // Without a current preset the template is asked for with a band count of 0.
    const SEQPreset* current = PresetOf(DspOptions().currentEqPreset);
    GetParametricTemplate(current != nullptr ? current->BandCount() : 0, block);
}

// ---- the current preset -----------------------------------------------------------

bool CPlayerDsp::SetCurrentEqPreset(SEQPresetRef* reference, bool refresh) {
    // A failed lookup can be passed straight in: the result is false and the current preset stays.
    if (reference == nullptr || reference->object == nullptr) return false;
    SEqPresetListState& st = DspPart().EqPresets();
    // The current reference becomes the previous one; the old previous one goes.
    SEQPresetRef* oldPrevious = st.previous;
    // The current reference moves to the previous place without a change of its count. With A as
    // previous and B as current, selecting C leaves B and C and releases A. The new reference is
    // added before the old one is released, so that going back to A does not free it in between.
    st.previous = DspOptions().currentEqPreset;
    MutableDspOptions().currentEqPreset = AddEqPresetRef(reference);
    ReleaseEqPresetRef(oldPrevious);
    const SEQPreset& preset = *reference->object;
    MutableDspOptions().currentEqPresetId = static_cast<int32_t>(preset.id);
    // The last free preset is remembered separately, as it is the one DeleteEqPreset returns to
    // when a bound preset is removed.
    if (preset.bind == kEqBindFree)
        DspPorts().StoreSetting(&SSettingsBlock::PresetIdUnb, DspOptions().currentEqPresetId);
    // The box is already the current one, so SelectEqPreset skips its own exchange of references.
    // What it still does is adjust the band view and channel and bring the preamp and the running
    // equaliser into line.
    SelectEqPreset(reference, true);
    NoteDspChange([this](SDspState& s) { s.eq.preset = DspOptions().currentEqPresetId; });
    if (!DspPorts().HasGui()) return true;
    DspPorts().PostEqUiRebuild(false, kEqRebuildAll, -1);
    if (refresh) {
        // The preset list dialog follows the new current preset.
        if (gfx::IGUIWindow* window = DspPorts().GuiRoot()->FindWindow(kPresetListWindow)) {
            const gfx::SGUIWindowParams params{
                static_cast<uint32_t>(DspOptions().currentEqPresetId), 0, 0};
            window->PostEvent(kSelectionEvent, &params);
        }
    }
    return true;
}

bool CPlayerDsp::SelectEqPresetById(int32_t id, bool refresh) {
    // The preset that is already current counts as success and is not applied again. An unknown id
    // gives a null box below and so false.
    if (DspOptions().currentEqPreset != nullptr && id == DspOptions().currentEqPresetId)
        return true;
    CHeldPreset box(LockEqPreset(id));
    return SetCurrentEqPreset(box.box, refresh);
}

void CPlayerDsp::SelectEqPresetForDevice(int64_t deviceId) {
    SEqPresetListState& st = DspPart().EqPresets();
    // The device is noted before any early return, because UnbindDeviceFromEQPresets repeats the
    // choice with this id later.
    st.openDeviceId = deviceId;
    // A preset chosen for the playing track, or a stored peak gain measured
    // with the current preset, stays.
    const SEQPreset* current = PresetOf(DspOptions().currentEqPreset);
    if (current != nullptr && IsLibraryBind(current->bind)) return;
    if (PeakTrackGainInForce()) return;
    // A preset bound to this very device comes before the one set for its kind of output.
    if (SEQPresetRef* bound = DspPart().LockDeviceEqPreset(deviceId)) {
        CHeldPreset held(bound);
        SetCurrentEqPreset(bound, true);
        return;
    }
    if (DspPorts().EngineOptions().routeMask == 0) return;
    const uint32_t kind = util::RouteMaskToOutputKind(DspPorts().EngineOptions().routeMask);
    // The order of the entries must match the numbers RouteMaskToOutputKind returns, since the
    // kind is used as the index. A kind of 6 or above has no entry and changes nothing.
    const int32_t byKind[] = {
        DspPorts().Settings().PresetBindSpeaker, DspPorts().Settings().PresetBindJack,
        DspPorts().Settings().PresetBindA2DP,    DspPorts().Settings().PresetBindHDMI,
        DspPorts().Settings().PresetBindUSB,     DspPorts().Settings().PresetBindUPNP};
    if (kind >= std::size(byKind)) return;
    const int32_t id = byKind[kind];
    if (id == kNoEqPreset || id == DspOptions().currentEqPresetId) return;
    CHeldPreset box(LockEqPreset(id));
    SetCurrentEqPreset(box.box, true);
}

void CPlayerDsp::UnbindDeviceFromEQPresets(int64_t deviceId) {
    SEqPresetListState& st = DspPart().EqPresets();
    const auto it = st.byDevice.find(deviceId);
    if (it == st.byDevice.end()) return;
    // The device is taken out of the presets while the index entry still exists, because that
    // entry is what lists them.
    for (const SEqPresetListState::Node node : it->second)
        if ((*node)->object != nullptr) (*node)->object->boundDevices.erase(deviceId);
    st.byDevice.erase(it);
    // The choice is repeated for the device now open, which need not be the one just unbound.
    SelectEqPresetForDevice(st.openDeviceId);
    DspPorts().SetDirtyFlag(settings::kAreaEqPresetFile);
}

// ---- adding and removing ------------------------------------------------------------

void CPlayerDsp::AddEqPreset(SEQPresetRef* reference, bool select, bool atFront) {
    if (reference == nullptr || reference->object == nullptr) return;
    SEqPresetListState& st = DspPart().EqPresets();
    if (atFront)
        st.list.push_front(reference);
    else
        st.list.push_back(reference);
    // The index has to know the new preset before LockEqPreset can find it by id.
    RebuildEqPresetIndex();
    const int32_t id = IdOf(reference);
    if (select && id != DspOptions().currentEqPresetId) {
        CHeldPreset box(LockEqPreset(id));
        SetCurrentEqPreset(box.box, true);
    }
}

bool CPlayerDsp::DeleteEqPreset(int32_t presetId) {
    SEqPresetListState& st = DspPart().EqPresets();
    // Boxes without a preset add to the size of the list but not to this count.
    const auto freeCount =
        std::count_if(st.list.begin(), st.list.end(), [](const SEQPresetRef* box) {
            const SEQPreset* p = PresetOf(box);
            return p != nullptr && p->bind == kEqBindFree;
        });
    // The last free preset always stays.
    if (st.list.size() < 2 || freeCount < 2) return false;
    // This reference keeps the preset alive after its node is erased below; the preset is read,
    // and its box compared, until the end.
    CHeldPreset removed(LockEqPreset(presetId));
    if (removed.box == nullptr) return false;
    const SEQPreset& preset = *removed.box->object;

    int32_t next = kNoEqPreset;
    if (preset.bind != kEqBindFree) {
        // After a bound preset the player returns to the free preset that was last current.
        next = DspPorts().Settings().PresetIdUnb;
        if (IsLibraryBind(preset.bind)) {
            if (CDb* db = GetPlayerDatabase()) {
                std::vector<uint64_t> items;
                if (preset.bind == kEqBindGenre)
                    db->CollectGenreEqBindings(presetId, items);
                else if (preset.bind == kEqBindAlbum)
                    db->GetAlbumsOfEqPreset(presetId, items);
                else
                    db->GetFoldersOfEqPreset(presetId, items);
                // All items lose their binding within one transaction scope, which is opened only
                // if there are any.
                if (!items.empty()) {
                    CDb::TransactionScope scope(db->GetConnection());
                    for (const uint64_t item : items) {
                        if (preset.bind == kEqBindGenre)
                            db->UnbindGenreEqPreset(item);
                        else if (preset.bind == kEqBindAlbum)
                            db->UnbindAlbumEqPreset(item);
                        else
                            db->UnbindFolderEqPreset(item);
                    }
                }
            }
        }
    } else if (presetId != DspOptions().currentEqPresetId) {
        // Removing a free preset that is not current leaves the current one in place.
        next = DspOptions().currentEqPresetId;
    } else {
        // The neighbour after the current preset, or before it at the end.
        const auto node = st.byId.find(static_cast<uint32_t>(presetId))->second;
        // With presets 3, 5 and 8 in the list, removing 5 proposes 8, and removing 8 proposes 5,
        // because nothing follows it.
        auto neighbour = std::next(node);
        if (neighbour == st.list.end())
            neighbour = node == st.list.begin() ? node : std::prev(node);
        next = IdOf(*neighbour);
        CHeldPreset candidate(LockEqPreset(next));
        const SEQPreset* p = PresetOf(candidate.box);
        // The neighbour may be bound to a device or a library item, and such a preset must not
        // become the general choice.
        if (p == nullptr || p->bind != kEqBindFree || next == presetId) {
            // The first other free preset: the one that goes cannot stay current.
            next = kNoEqPreset;
            // This search finds a preset, because at least two free ones were counted above and
            // only one is leaving.
            for (const SEQPresetRef* box : st.list) {
                const SEQPreset* other = PresetOf(box);
                if (other != nullptr && other->bind == kEqBindFree &&
                    static_cast<int32_t>(other->id) != presetId) {
                    next = static_cast<int32_t>(other->id);
                    break;
                }
            }
        }
    }
    for (auto node = st.list.begin(); node != st.list.end(); ++node) {
        if (IdOf(*node) == presetId) {
            st.list.erase(node);
            break;
        }
    }
    // If there was no free preset to return to, the first one left in the list is taken.
    if (next == kNoEqPreset && st.list.size() != 0) next = IdOf(*st.list.begin());
    // The erased node is still in the index until this rebuild, so nothing may be looked up by id
    // between the two steps.
    RebuildEqPresetIndex();
    // The box is compared as well as the id, so the removed preset cannot stay current. The change
    // moves its reference to the previous place, where the preset lives on until the next change.
    if (next != DspOptions().currentEqPresetId || DspOptions().currentEqPreset == removed.box) {
        CHeldPreset box(LockEqPreset(next));
        SetCurrentEqPreset(box.box, true);
    }
    DspPorts().SetDirtyFlag(settings::kAreaEq);
    DspPorts().SetDirtyFlag(settings::kAreaEqPresetFile);
    return true;
}

// ---- presets bound to library items ----------------------------------------------------

void CPlayerDsp::ForgetEqBinding(int32_t category, uint64_t key) {
    // Holds the playing item's id in the given category, and 0 when there is none.
    uint64_t playing = 0;
    switch (category) {
        case kEqBindFolder:
            playing = DspPorts().GetCurrentFolderId();
            break;
        case kEqBindAlbum:
            playing = DspPorts().CurrentEntry() != nullptr ? DspPorts().CurrentEntry()->albumId : 0;
            break;
        case kEqBindGenre:
            playing = DspPorts().CurrentEntry() != nullptr ? DspPorts().CurrentEntry()->genre : 0;
            break;
        default:
            return;
    }
    CDb* db = GetPlayerDatabase();
    int32_t presetId = 0;
    if (db == nullptr || !db->TakeEqBinding(static_cast<uint32_t>(category), key, presetId)) return;
    if (presetId == 0) return;
    DeleteEqPreset(presetId);
    // The test for 0 is needed because nothing playing also gives 0, and a key of 0 would then
    // pass for the playing item.
    if (key != 0 && key == playing) {
        SelectEqPresetForTrack(true);
        // The track's stored gain is worked out again.
        DspPart().ForgetTrackGainTrack();
        ApplyTrackGain(true);
    }
}

uint32_t CPlayerDsp::CreateBoundEqPreset(const CPlayerState::SLibraryItem& item,
                                         SEqBinding* binding) {
    CDb* db = GetPlayerDatabase();
    // A category without a label ends the call here, before anything is created.
    const char* labelKey = BoundNameKey(item.category);
    if (db == nullptr || labelKey == nullptr) return 0;
    util::WString itemName;
    if (!db->GetCategoryItemName({item.category, static_cast<uint64_t>(item.id)}, itemName))
        return 0;
    CHeldPreset current(GetCurrentEqPreset());
    if (current.box == nullptr || current.box->object == nullptr) return 0;

    // The new preset starts as a full copy of the current one, sound and preamp included. Only its
    // id, name and binding are replaced below.
    auto* preset = new SEQPreset(*current.box->object);
    // One above the highest id in use cannot clash: with 12 as the highest the new preset gets 13.
    const uint32_t id = static_cast<uint32_t>(GetMaxEqPresetId()) + 1;
    std::string label;
    // Without a translation the key itself serves as label, so a genre named Jazz would give
    // "LBL__DESC_GENRE: Jazz".
    if (!db->GetLocalizedStdText(labelKey, label)) label = labelKey;
    preset->id = id;
    preset->name = label + ": " + util::ToUtf8(itemName);
    preset->bind = item.category;
    {
        // The list keeps the only reference.
        CHeldPreset made(MakeEqPresetRef(preset));
        GetEqPresetList().push_back(made.box);
    }
    RebuildEqPresetIndex();
    DspPorts().SetDirtyFlag(settings::kAreaEq);
    DspPorts().SetDirtyFlag(settings::kAreaEqPresetFile);

    SEqBinding local;
    // The caller may pass no binding; a local record then stands in for the database call.
    SEqBinding& record = binding != nullptr ? *binding : local;
    record.presetId = static_cast<int32_t>(id);
    db->BindEqPreset(static_cast<uint32_t>(item.category), static_cast<uint64_t>(item.id), record);
    record.category = static_cast<uint32_t>(item.category);
    record.id = static_cast<uint64_t>(item.id);
    // The new binding may concern the track now playing, so the choice for it is made again.
    SelectEqPresetForTrack(true);
    return id;
}

uint32_t CPlayerDsp::BindEqPreset(const CPlayerState::SLibraryItem& item, SEqBinding* binding) {
    switch (item.category) {
        case kEqBindGenre:
        case kEqBindAlbum:
            return CreateBoundEqPreset(item, binding);
        case kEqBindFolder: {
            CDb* db = GetPlayerDatabase();
            if (db == nullptr) return 0;
            // The subfolders first, each level by path, then the folder itself.
            std::vector<uint64_t> folders;
            db->GetSubfolderIds(static_cast<uint64_t>(item.id), folders, true);
            // The folder itself comes last, so if its preset is made, the caller's binding ends up
            // describing it and not a subfolder.
            folders.push_back(static_cast<uint64_t>(item.id));
            for (const uint64_t folder : folders)
                CreateBoundEqPreset({kEqBindFolder, static_cast<int64_t>(folder)}, binding);
            // Several presets may have been made, and no single id is returned: 0 is the result
            // for a folder on success too.
            return 0;
        }
        default:
            return 0;
    }
}

void CPlayerDsp::StorePreampInEqPreset() {
    if (!DspPorts().Settings().EqEnabled || (PeakTrackGainInForce())) return;
    SEQPreset* preset =
        DspOptions().currentEqPreset != nullptr ? DspOptions().currentEqPreset->object : nullptr;
    // A preset can have its preamp locked, and then the current gain is not written into it.
    if (preset == nullptr || (preset->lock & SEQPreset::kLockPreamp) != 0) return;
    const float g = DspPart().SoundGain();
    // The linear gain becomes decibels: 1.0 gives 0, 0.5 gives about -6.02 and 2.0 about +6.02.
    // The test keeps a gain of zero away from the logarithm, which would give minus infinity.
    preset->preamp = std::fabs(g) > FLT_MIN ? 20.0f * std::log10(g) : kSilentDb;
    DspPorts().SetDirtyFlag(settings::kAreaEqPresetFile);
}

// A preset may be bound to several items, and the first one stands for all. Only folders and
// albums are looked up; any other binding gives an empty item, whose category of 0
// IsEqPresetLocked takes as unbound.
CPlayerState::SLibraryItem CPlayerDsp::GetEqPresetBinding(const SEQPresetRef* reference) {
    const SEQPreset* preset = PresetOf(reference);
    CDb* db = GetPlayerDatabase();
    if (preset == nullptr || db == nullptr) return {};
    std::vector<uint64_t> items;
    const auto id = static_cast<int32_t>(preset->id);
    if (preset->bind == kEqBindFolder && db->GetFoldersOfEqPreset(id, items))
        return {kEqBindFolder, static_cast<int64_t>(items.front())};
    if (preset->bind == kEqBindAlbum && db->GetAlbumsOfEqPreset(id, items))
        return {kEqBindAlbum, static_cast<int64_t>(items.front())};
    return {};
}

bool CPlayerDsp::IsEqPresetLocked(const SEQPresetRef* reference) {
    const SEQPreset* preset = PresetOf(reference);
    if (preset == nullptr) return false;
    // A bound preset that is current under a peak gain is locked at once, without a look at the
    // library.
    if (PeakTrackGainInForce() && reference == DspOptions().currentEqPreset &&
        preset->bind != kEqBindFree)
        return true;
    const CPlayerState::SLibraryItem item = GetEqPresetBinding(reference);
    CDb* db = GetPlayerDatabase();
    if (item.category == 0 || db == nullptr) return false;
    const auto id = static_cast<uint64_t>(item.id);
    CPlayList* list =
        DspPorts().FindPlayListByKey(CPlayList::MakeKey(static_cast<uint32_t>(item.category), id));
    // Only a playlist opened here is released at the end; one that was already open belongs to
    // someone else.
    const bool opened = list == nullptr;
    if (opened) list = DspPorts().OpenPlayList(item.category, id);
    if (list == nullptr) return false;
    bool locked = false;
    if (!list->groups.empty()) {
        for (const PLEntry* entry : list->groups.front()->entries) {
            if (entry == nullptr) break;
            // The first entry with a stored gain decides for the whole item: a peak gain locks the
            // preset, an RMS gain does not. Entries without a stored gain are passed over.
            if (const auto proto = db->FindDSPProto(entry->id)) {
                locked = !proto->isRms;
                break;
            }
        }
    }
    if (opened) DspPorts().ReleasePlayList(list);
    return locked;
}

}  // namespace ovix::mp
