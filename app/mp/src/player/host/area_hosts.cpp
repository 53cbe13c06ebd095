// The hosts through which the areas below the player call back up (the
// library database, its localisation table, its data fix-ups, the settings
// store, the media sources and the play lists), each answering from the
// player object it was installed with; their installation and removal, and
// the database they read settings from. The areas and the start and stop see
// them through ports/player_hosts.h.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "analysis/normalize.h"
#include "db/data_fixes.h"
#include "db/db.h"
#include "db/db_host.h"
#include "db/localization.h"
#include "fs/sources_host.h"
#include "online/install.h"
#include "online/news_feed.h"
#include "player/core/event_bus.h"
#include "player/dsp/eq_preset_list.h"
#include "player/dsp/option_writes.h"
#include "player/host/player_object.h"
#include "player/host/rows/settings_rows.h"
#include "player/lists/player_lists_host.h"
#include "player/ports/app_entry.h"
#include "player/ports/platform_callbacks.h"
#include "player/ports/player_hosts.h"
#include "player/start/start_services.h"
#include "player/state/route_bits.h"
#include "player/state/settings_block.h"
#include "player/tasks/player_lock.h"
#include "playlists/library_tree.h"
#include "playlists/lists_host.h"
#include "playlists/play_list.h"
#include "playlists/source_tasks.h"
#include "settings/audio_profiles.h"
#include "settings/install.h"
#include "settings/setting_areas.h"
#include "settings/settings_host.h"
#include "tracks/track_text.h"
#include "uikit/theme_store.h"

namespace ovix::mp {

namespace {

std::atomic<CDb*> g_database{nullptr};

// The value of `key` in the settings row `row` of the player's database.
bool ReadSetting(const char* row, const char* key, std::string& value) {
    CDb* db = g_database.load();
    return db != nullptr && db->GetSettingValue(row, key, value);
}

constexpr const char* kMiscRow = "SETTING__MISC";

class CLocalizationHost final : public ILocalizationHost {
public:
    explicit CLocalizationHost(CPlayer& player) : player_(player) {}
    SFolders GetFolders() override {
        const SStartValues& v = player_.StartValues();
        return {v.mediaFolder, v.dataFolder, v.startLocale};
    }
    bool GetMiscSettingValue(const char* key, std::string& value) override {
        return ReadSetting(kMiscRow, key, value);
    }
    void MarkMiscSettingsChanged() override { player_.SetDirtyFlag(settings::kAreaMisc); }
    void SetLanguage(const char* locale, bool from_file) override {
        player_.SetLanguage(locale, from_file);
    }

private:
    CPlayer& player_;
};

class CDbHost final : public db::IDbHost {
public:
    explicit CDbHost(CPlayer& player) : player_(player), strings_(player) {}
    std::string GetLibraryFolder() override { return player_.StartValues().libraryFolder; }
    // The default library folder is the product-data folder.
    std::string ResetLibraryFolder() override { return player_.ResetLibraryFolder(); }
    std::string GetTempFolder() override { return player_.StartValues().tempFolder; }
    std::string GetDeviceIdentity() override { return player_.StartValues().deviceId; }
    // A new database has its settings table made anew: no interface defaults
    // of an older library are due.
    void MarkNewDatabase() override { player_.MarkNewDatabase(); }
    ILocalizationHost* GetLocalizationHost() override { return &strings_; }
    bool IsMainThread() override { return ovix::mp::IsMainThread(); }
    std::uint32_t GetSearchSongDetails() override { return player_.RowValues().searchSongDetails; }
    bool GetTempoRangeName(std::int32_t bpm, WString& out) override {
        const char* name = libtree::GetTempoRangeName(bpm);
        if (name == nullptr) return false;
        out = util::WideFromUtf8(name);
        return true;
    }
    // The calls below also come from the database's destructor, which the
    // stop runs after the player is gone: they answer as without a player
    // then.
    void NotifySearchCleared() override {
        CPlayer* player = Live();
        if (player != nullptr && IsLibraryReady() && player->EventBus())
            player->EventBus()->Dispatch(EventTypeId("DEVENT_TYPE__CLEAR_SEARCH"), nullptr);
    }
    void RemoveLoudnessJob(std::uint64_t track_id) override {
        CPlayer* player = Live();
        if (CNormalize* worker = player != nullptr ? player->PeekNormalizer() : nullptr)
            worker->RemoveJob(track_id);
    }
    void RemoveTempoJob(std::uint64_t track_id) override {
        CPlayer* player = Live();
        if (CNormalize* worker = player != nullptr ? player->PeekBpmAnalyzer() : nullptr)
            worker->RemoveJob(track_id);
    }
    // The caches reload on the main thread.
    void RefreshLibraryRoots() override { player_.RebuildSourceRoots(); }
    // Before the reload hides what switched-off sources hold: a source whose
    // folders are all gone goes off, one whose folders came back comes on
    // again. The reload under way is the library update, so the pass posts
    // none of its own (that would reload the caches a second time).
    void CheckSourceAvailability() override {
        if (CPlayer* player = Live()) player->UpdateSourceAvailability(false);
    }
    bool MarksRecentlyAdded() override {
        CPlayer* player = Live();
        return player != nullptr && player->Settings().OptPlaylist &&
               player->Settings().OptRecentlyAdded;
    }
    std::int64_t GetTimestamp() override {
        CPlayer* player = Live();
        return player != nullptr ? player->GetTimestamp() : IDbHost::GetTimestamp();
    }
    // The player keeps no state of a library reload or a screen teardown yet;
    // stopping is the one busy marker it has.
    bool MayAnnounceLibraryChanges() override {
        CPlayer* player = Live();
        return player != nullptr && !player->PlaybackPart().Steps().Stopping();
    }
    // The caches' list orders follow the live options, so a sort switch
    // counts at once, before any save.
    db::SLibraryOrder GetLibraryOrder() override {
        const CPlayer* player = Live();
        if (player == nullptr) return {};
        return {(player->LibraryFlags() & util::kLibNoPrefix) != 0, player->RowValues().SortAlbums,
                player->RowValues().SortArtistAlbums, player->RowValues().SortComposerAlbums};
    }
    // The scan token: the database's source file check stops with the scan.
    std::uint32_t GetActiveScanSource() override {
        CPlayer* player = Live();
        return player != nullptr ? player->GetScanToken() : 0;
    }
    void DispatchEvent(const char* type_name, int64_t kind, int64_t value) override {
        if (CPlayer* player = Live()) {
            const SEventArg argument{kind, value};
            player->DispatchOnBus(type_name, &argument);
        }
    }

    // ---- the equaliser bindings ----
    bool HasPlayer() override { return Live() != nullptr; }
    bool IsLoadingSettings() override {
        CPlayer* player = Live();
        return player != nullptr && player->DspOptions().loadingSettings;
    }
    bool PostEqBindingRemoved(std::uint32_t category, std::uint64_t id) override {
        CPlayer* player = Live();
        return player != nullptr && player->PostEqBindingRemoved(category, id);
    }
    // The list is the main thread's: elsewhere the posted task removes the
    // preset.
    bool HasEqPreset(std::int32_t id) override {
        CPlayer* player = Live();
        if (player == nullptr || !ovix::mp::IsMainThread()) return false;
        SEQPresetRef* box = player->LockEqPreset(id);
        ReleaseEqPresetRef(box);
        return box != nullptr;
    }
    bool RemoveEqPreset(std::int32_t id) override {
        CPlayer* player = Live();
        return player != nullptr && ovix::mp::IsMainThread() && player->DeleteEqPreset(id);
    }
    void SetSettingsChanged(std::uint32_t bit) override {
        if (CPlayer* player = Live()) player->SetDirtyFlag(bit);
    }
    bool CollectLoadedItemTracks(std::uint32_t category, std::uint64_t id,
                                 std::vector<std::uint64_t>& tracks) override {
        CPlayer* player = Live();
        const auto kind = static_cast<std::int32_t>(category);
        if (player == nullptr || !ovix::mp::IsMainThread() || player->FindPlayList(kind, id))
            return false;
        CPlayList* list = player->OpenPlayList(kind, id, false, nullptr);
        if (list == nullptr) return false;
        for (const PLGroup* group : list->groups)
            for (const PLEntry* entry : group->entries)
                if (entry != nullptr && entry->id != 0) tracks.push_back(entry->id);
        player->ReleasePlayList(list, nullptr);
        return true;
    }

private:
    // The player while it exists.
    CPlayer* Live() const { return GetPlayer() == &player_ ? &player_ : nullptr; }

    CPlayer& player_;
    CLocalizationHost strings_;
};

// What the library's data fix-ups ask of the player: its settings, the
// library's own file paths and the platform's rating callback.
class CDataFixServices final : public db::IDataFixServices {
public:
    db::EServed GetSettingValue(const char* row, const char* key, std::string& value,
                                bool& found) override {
        found = ReadSetting(row, key, value);
        return db::EServed::kServed;
    }
    db::EServed SetMiscValue(const char* key, const char* value) override {
        CDb* db = g_database.load();
        if (db == nullptr) return db::EServed::kNotAvailable;
        db->SetMiscSettingValue(key, value);
        return db::EServed::kServed;
    }
    db::EServed RemoveMiscKey(const char* prefix) override {
        CDb* db = g_database.load();
        if (db == nullptr) return db::EServed::kNotAvailable;
        db->RemoveMiscSettingKey(prefix);
        return db::EServed::kServed;
    }
    db::EServed ClearAllExtPlaylistData() override {
        CDb* db = g_database.load();
        if (db == nullptr) return db::EServed::kNotAvailable;
        db->ClearAllExtPlaylistData();
        return db::EServed::kServed;
    }
    db::EServed InstallBuiltinThemes(int32_t v) override {
        return InstallStoreThemes(v) ? db::EServed::kServed : db::EServed::kNotAvailable;
    }
    db::EServed GetTrackFilePath(int64_t track_id, std::string& path, bool& found) override {
        CDb* db = g_database.load();
        if (db == nullptr) return db::EServed::kNotAvailable;
        found = db->GetTrackFilePath(static_cast<uint64_t>(track_id), path);
        return db::EServed::kServed;
    }
    db::EServed NotifyRatingChanged(int64_t track_id, const std::string& path,
                                    int32_t rating) override {
        platform::NotifyRatingChanged(track_id, path.c_str(), rating);
        return db::EServed::kServed;
    }
};

class CSettingsHost final : public settings::ISettingsHost {
public:
    explicit CSettingsHost(CPlayer& player) : player_(player) {}
    bool HasPlayer() override { return true; }
    void SetDirtyFlag(uint32_t bit) override { player_.SetDirtyFlag(bit); }
    void SetSavedListRef(const std::string& text) override { player_.SetSavedListRef(text); }
    void SetSavedListPos(const std::string& text) override { player_.SetSavedListPos(text); }
    void RefreshThemeList() override { InstallStoreThemes(0); }
    void LoadSelectedTheme() override { LoadStoreTheme(); }
    // ---- the equaliser bindings and preset list ----
    void LoadEqBindings() override {
        if (CDb* db = g_database.load()) db->LoadEqBindings();
    }
    void ReloadEqPresetsIfEmpty() override {
        if (player_.GetEqPresetList().size() == 0)
            player_.ReloadEqPresets(player_.GuiRoot() != nullptr);
    }
    void ReloadFcPresetsIfEmpty() override {
        if (player_.GetFrcPresetList().size() == 0)
            player_.ReloadFrcPresets(player_.GuiRoot() != nullptr);
    }
    // The news store's seen ids and last check, from the library's row.
    void LoadNewsFeedState() override {
        CNewsFeed* news = online::GetNewsFeed();
        CDb* db = g_database.load();
        if (news != nullptr && db != nullptr) news->Load(db->GetConnection());
    }
    // A new settings format scans every source again from scratch.
    void ScheduleSourceRefreshBatch() override {
        ovix::mp::ScheduleSourceRefreshBatch(true, 0, false, 0);
    }

    std::string GetOutputDeviceDisplayName(const sfx::SAudioDeviceInfo& device,
                                           sfx::IDriver* driver) override {
        return player_.GetOutputDeviceDisplayName(device, driver);
    }
    // The platform's volume, or the output device's own where the platform
    // has none.
    float GetSystemVolume() override { return platform::GetSystemVolume(); }
    void SetSystemVolume(float volume) override { platform::SetSystemVolume(volume); }

    // DSP profiles.
    sql::IDevice* GetProfileConnection() override {
        CDb* db = g_database.load();
        return db != nullptr ? db->GetConnection() : nullptr;
    }
    void ApplyDspProfile(SDspState* record, bool force) override {
        player_.ApplyDspState(record, force, false);
    }
    sfx::IEffect* UpdatePluginEffect(bool& active, uint64_t key, const sfx::SEffectParams* params,
                                     const sfx::SEffectDescriptor* descriptor) override {
        return player_.UpdateEffect(active, key, params, descriptor);
    }
    // The profile bound to the current output's kind, else the default.
    void ReapplyOutputProfile() override {
        CAudioProfiles* profiles = settings::GetAudioProfiles();
        if (profiles == nullptr) return;
        const uint32_t kind = routes::OutputKindIndex(player_.OutputRouteKind());
        int64_t id = 0;
        if (kind < CAudioProfiles::kOutputKinds) id = profiles->outputBindings[kind];
        if (id == 0 || profiles->Find(id) == nullptr) id = profiles->defaultId;
        if (id != 0) profiles->Select(id, false);
    }
    // A recording takes the profile bound to its input device again.
    void ReapplyRecorderProfile() override { ovix::mp::ReapplyRecorderProfile(); }
    void ForgetDspProfile(const SDspState* record) override { dsp::ForgetProfile(player_, record); }

private:
    CPlayer& player_;
};

// The media sources' product-data folder (mounts.xml) and the platform's
// media-store connections through the host's callback.
class CSourcesHost final : public fs::ISourcesHost {
public:
    explicit CSourcesHost(CPlayer& player) : player_(player) {}
    std::string GetProductDataFolder() override { return player_.StartValues().dataFolder; }
    std::string GetMediaFolder() override { return player_.StartValues().mediaFolder; }
    int32_t GetConnection(uint32_t id, IMPMediaDBConnection** out) override {
        const SMediaDbConnectionId record{id, kMediaDbConnectionVersion, kMediaDbConnectionFamily};
        return platform::GetMediaDbConnection(&record, out);
    }
    // A commit runs on the main thread, in a dialog's callback; a folder that
    // moved to another slot may take its source's folders with it.
    void OnMountsCommitted() override {
        player_.RebuildSourceRoots();
        player_.UpdateSourceAvailability(true);
    }

private:
    CPlayer& player_;
};

struct SHosts {
    explicit SHosts(CPlayer& player)
        : db(player), settings(player), sources(player), lists(MakePlayerListsHost(player)) {}
    CDbHost db;
    CDataFixServices fixes;
    CSettingsHost settings;
    CSourcesHost sources;
    std::unique_ptr<IListsHost> lists;
};

// Made by the install, deleted by the uninstall; the start's thread only.
std::unique_ptr<SHosts> g_hosts;

}  // namespace

void ApplyHostMiscItems(CPlayer& player) { ApplyMiscSeeds(player); }

void InstallPlayerHosts(CPlayer& player) {
    UninstallPlayerHosts();
    InstallPlayerSettingRows();
    g_hosts = std::make_unique<SHosts>(player);
    db::SetHost(&g_hosts->db);
    db::SetDataFixServices(&g_hosts->fixes);
    settings::SetSettingsHost(&g_hosts->settings);
    fs::SetSourcesHost(&g_hosts->sources);
    SetListsHost(g_hosts->lists.get());
}

void UninstallPlayerHosts() {
    if (!g_hosts) return;
    db::SetHost(nullptr);
    db::SetDataFixServices(nullptr);
    settings::SetSettingsHost(nullptr);
    fs::SetSourcesHost(nullptr);
    SetListsHost(nullptr);
    g_hosts.reset();
}

void SetPlayerDatabase(CDb* db) { g_database.store(db); }
CDb* GetPlayerDatabase() { return g_database.load(); }

std::int32_t FindLibraryEntry(std::uint64_t trackId) {
    CDb* db = g_database.load();
    return db != nullptr ? db->FindCachedRating(trackId) : 0;
}

}  // namespace ovix::mp
