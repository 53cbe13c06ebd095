// The player's side of the start part's port: each call is the player's own
// operation of that name, or the platform's.
#include <cstdint>
#include <ctime>
#include <set>
#include <utility>

#include "db/db.h"
#include "online/install.h"
#include "online/news_feed.h"
#include "ovixsql/sql.h"
#include "player/core/event_bus.h"
#include "player/core/player_posts.h"
#include "player/core/small_tasks.h"
#include "player/dsp/option_writes.h"
#include "player/dsp/profile_choice.h"
#include "player/host/player_object.h"
#include "player/host/port_forwards.h"
#include "player/host/screens_part_data.h"
#include "player/playback/engine_outputs.h"
#include "player/ports/platform_callbacks.h"
#include "player/ports/player_hosts.h"
#include "player/ports/screen_calls.h"
#include "player/ports/start_ports.h"
#include "player/state/app_state.h"
#include "player/state/frame_timers.h"
#include "player/state/settings_block.h"
#include "player/tasks/task_types.h"
#include "playlists/list_kinds.h"
#include "playlists/source_tasks.h"
#include "settings/setting_areas.h"
#include "shares/smb_client.h"
#include "uikit/screen_grid.h"
#include "upnp/net_output.h"

namespace ovix::mp::start {

namespace {

// Adapts the start part's port to the player: the start logic asks through IStartPorts, and one
// object holding the player answers by calling the player, its screens, the database or the
// platform. Most calls pass straight through with some arguments fixed here; the others turn an
// absent database, news feed or event bus into a plain "no", zero or no action. MakeStartPorts is
// the way in, as the class itself is local to this file. Nothing is cached between calls, so each
// answer reflects the player at that moment.
static_assert(kLayoutPortrait == CPlayerState::kLayoutPortrait);
static_assert(kLayoutLandscape == CPlayerState::kLayoutLandscape);
// Layouts and categories cross the port as plain int32_t without a conversion table, so the
// numbers on both sides have to agree; a change on one side alone stops the build here.
static_assert(kBrowserCategoryCount == CPlayerState::kCategoryCount);

// The platform kind whose own start fetches the news feed.
constexpr int32_t kNewsPlatformKind = 1;

// No settings row keeps a choice to put the display page first: the pages
// change places for a wide screen only.
bool DisplayPageFirst() { return false; }

// Whether a library table holds a row (a failed query reads as none). The
// statement is fixed text.
bool HasRows(CDb& db, const char* statement) {
    // The count is read only after the code is 0 and the result is non-null, so a failed query
    // cannot be dereferenced. Callers pass statements with LIMIT 1, which keeps the test cheap
    // however long the table is.
    std::int32_t code = 0;
    auto rows = sql::SelectQuery(db.GetConnection(), sql::Query().Set(statement), &code);
    return code == 0 && rows && rows->GetRowCount() != 0;
}

// The call the play-on-start option posts: the play command, as the host
// would send it.
void PlayOnStartCall(const UserDataList&) {
    // The player is looked up when the call runs, not when it is posted: the post may be delayed,
    // and by then there may be no player, in which case nothing is queued.
    if (CPlayer* player = GetPlayer()) player->QueueCommand(kCommandPlay, 0, 0);
}

class CStartPortCalls final : public TPortOnPlayer<IStartPorts> {
public:
    explicit CStartPortCalls(CPlayer& player) : TPortOnPlayer(player) {}

    void SetDockRotation(int32_t mask) override { platform::SetDockRotation(mask); }
    void ApplyFirstRunDefaults() override {
        player_.CorePorts().ClearArtEffects();
        SSettingsBlock& settings = player_.MutableSettings();
        settings.SwipeTrack = false;
        settings.SwipePlay = true;
        settings.AutoHidePlayCtrl = false;
        // The play controls answer a tap on the title and stay when the rest
        // is tapped, matching the controls that no longer hide by themselves.
        settings.TapTitleCtrl = true;
        // Kept in step with AutoHidePlayCtrl above: turning this on alone would let a tap hide
        // controls that are set to stay.
        settings.TapHideCtrl = false;
        // This marks the area as changed; writing the settings out is the separate SaveSettings
        // call of this port.
        player_.SetDirtyFlag(settings::kAreaMisc);
    }
    void MarkMiscRowChanged() override { player_.SetDirtyFlag(settings::kAreaMisc); }
    void SaveSettings() override { player_.SaveSettings(true); }

    void ResetDspDefaults() override { player_.ResetDspDefaults(); }
    void ApplyHostMiscItems() override { ovix::mp::ApplyHostMiscItems(player_); }
    void SetAgpActive(bool active) override { player_.SetAgpActive(active); }
    bool HasAnalysisWorker(bool tempo) const override {
        // The Peek calls answer whether a worker exists without asking for one, which lets this
        // stay a const question; StartAnalysisWorker below uses the Get calls instead.
        return (tempo ? player_.PeekBpmAnalyzer() : player_.PeekNormalizer()) != nullptr;
    }
    // The modes the workers are made in: 0 for the gain's, 1 for the tempo's.
    void StartAnalysisWorker(bool tempo) override {
        // The returned worker is not kept: the call is made for its effect, and HasAnalysisWorker
        // can be asked about the same kind afterwards.
        if (tempo)
            player_.GetBpmAnalyzer(1);
        else
            player_.GetNormalizer(0);
    }
    void SetDspSettingsLoading(bool on) override { dsp::SetSettingsLoading(player_, on); }
    bool DspProfileApplied() const override {
        return player_.DspOptions().activeProfile != nullptr;
    }

    bool InterfaceBuilt() const override { return player_.GuiRoot() != nullptr; }
    int32_t ReportedOrientation() const override { return player_.Orientation(); }
    int32_t CurrentBrowserCategory() const override {
        return static_cast<int32_t>(player_.ScreensPart().CurrentCategory());
    }
    bool UpnpChooserOpen() const override { return player_.ScreensPart().UpnpChoosers().AnyOpen(); }
    void ApplyOrientationLayout(int32_t layout, bool force) override {
        player_.ApplyOrientationLayout(layout, force);
    }
    void ForgetScreenLayout() override { player_.ScreensPart().ForgetLayout(); }
    void RefreshAllCategoryCounts(bool flag) override { player_.RefreshAllCategoryCounts(flag); }
    int32_t PromptSourceSetup(int32_t category, bool noticeOnly) override {
        return player_.PromptSourceSetup(category, noticeOnly);
    }
    void ShowListByRef(const char* text) override { player_.ShowListByRef(text); }
    bool NavigateBrowser(int32_t category) override { return player_.NavigateBrowser(category); }
    int32_t BrowserIndex(int32_t category) const override { return player_.BrowserIndex(category); }
    void UpdateMeterWidgets() override { player_.UpdateMeterWidgets(); }
    void CheckDatabaseNotice() override { player_.CheckDatabaseNotice(); }
    void SetAnimatedWidgetsRunning(bool running) override {
        player_.SetAnimatedWidgetsRunning(running);
    }
    void RepostViewSize() override { player_.RepostViewSize(); }
    void UpdateEqWidgets() override { player_.UpdateEqWidgets(); }
    void PostEqUiRebuild(bool ignored, uint32_t flags, int32_t bandIndex) override {
        player_.PostEqUiRebuild(ignored, flags, bandIndex);
    }
    void RefreshOutputControls() override { player_.RefreshOutputControls(); }
    void SetUiVisibility(int32_t state) override { player_.SetUiVisibility(state); }
    bool InterfaceVisible() const override {
        // Hidden and gone with the GUI both answer false here; InterfaceBuilt is the call that
        // asks whether a GUI root exists.
        return player_.InterfaceVisibility() == frame::kUiVisible;
    }
    void CountInterfaceVisible() override {
        // Set is used instead of Change, so no clock step is involved and a running resume half
        // does not refuse it. It matters at the start: the state begins as kUiHidden, so
        // Change(kUiHidden) would answer none, whereas after this call it answers kUiVisible as
        // the state before and the hide counts as a real change.
        player_.ScreensPart().VisibilityStep().Set(frame::kUiVisible);
    }
    bool InterfaceSuspended() const override { return player_.InterfaceSuspended(); }

    void RefreshMuteDisplay() override { player_.RefreshMuteDisplay(); }
    bool ChangeTrack(uint32_t flags, uint32_t preparedSound,
                     const uint64_t* previousEntryId) override {
        return player_.ChangeTrack(flags, preparedSound, previousEntryId);
    }
    void RefreshPlaybackModeState() override { player_.RefreshPlaybackModeState(); }

    // Gathers the options from the settings block, the sound options and the row values into one
    // copy. Later changes do not reach a copy already taken, so it has to be fetched again after
    // LoadSettingsRows.
    SStartOptions StartOptions() const override {
        const SSettingsBlock& s = player_.Settings();
        SStartOptions options;
        options.autoRotate = s.AutoRotate;
        options.dockLandscape = s.RotateDockLandscape;
        options.network = s.OptNetwork;
        // Either of the two switches is enough: with UPnPDMR off and UPnPDMS on this is true.
        options.ownDevices = s.UPnPDMR || s.UPnPDMS;
        options.history = player_.SoundOptions().History;
        options.playOnStart = player_.RowValues().PlayOnStart;
        options.playOnStartDelaySeconds = s.PlayOnStartDelay;
        // A stored wake time of 0 stands for no wake time; the time itself does not cross the
        // port.
        options.wakeTimeSet = player_.RowValues().wakeTime != 0;
        options.particleIntensity = player_.RowValues().WDGIntensity;
        return options;
    }
    void LoadSettingsRows() override {
        // Without a database the settings keep the values they have, and the caller is not told.
        if (CDb* db = GetPlayerDatabase()) db->LoadSettings();
    }
    void ApplyFeatureOptions() override {
        player_.ApplyFeatureOptions(false);
        // Reads the setting as it stands now, so the rows have to be loaded before this for a
        // stored choice to count.
        player_.SetSmb1Option(player_.Settings().NetSMB1);
    }
    void PostAnalysisUpdate() override { player_.PostAnalysisUpdate(1); }
    void ForgetPollResult() override { player_.ForgetPollResult(); }
    bool TakePlaybackPollChange() override {
        // The poll runs first, as the argument, and its result is narrowed to 8 bits before
        // TakePollResult judges it. Each call therefore polls afresh and hands the result in, so
        // asking twice is not the same as asking once.
        return player_.TakePollResult(static_cast<uint8_t>(player_.PollPlaybackState()));
    }
    void RunViewTasksNow() override {
        player_.RunQueuedTasksNow(kTaskScreenUpright);
        player_.RunQueuedTasksNow(kTaskViewSize);
    }
    bool IsNewLibrary() const override {
        CDb* db = GetPlayerDatabase();
        // No database reads as "not new", so a caller that must tell the two cases apart has to
        // ask HasDatabase as well.
        return db != nullptr && db->Localization().IsNewDatabase();
    }
    bool HasDatabase() const override { return GetPlayerDatabase() != nullptr; }
    void PromptThemeChoice() override { player_.PromptThemeChoice(); }
    bool HasListOrSound() const override {
        return player_.ActiveList() != nullptr || player_.CurrentSound() != 0;
    }
    // A library without a source has no songs to open: an empty list made
    // current now would stay current, and empty, after the first scan. A
    // station that played last waits for its directory instead: the list
    // that is active when the directory has loaded is the one kept.
    void FallBackToAllSongs() override {
        CDb* db = GetPlayerDatabase();
        // These tests come before the lookup so that a busy player or a library without playlists
        // has no list opened for it at all.
        if (player_.IsBusy() || db == nullptr || db->GetPlaylistCount() == 0) return;
        // A list that is already there is reused; opening is the second choice, and it may still
        // answer null.
        CPlayList* list = player_.FindPlayList(kListAllSongs, kAllSongsListId);
        if (list == nullptr)
            list = player_.OpenPlayList(kListAllSongs, kAllSongsListId, true, nullptr);
        // The radio test comes after the opening on purpose: while a station is being resumed the
        // list is still opened, but it is not made the active one.
        if (list == nullptr || player_.IsResumingRadio()) return;
        player_.ActivatePlayList(list, false, true);
    }
    void OpenPlayListByRef(const char* reference) override {
        player_.OpenPlayListByRef(reference, false);
    }
    uint32_t NetworkSourceKinds() const override {
        CDb* db = GetPlayerDatabase();
        // The same answer as for a library without network sources: no bits set.
        if (db == nullptr) return 0;
        std::set<int> kinds;
        db->CollectNetworkKinds(kinds, true);
        // One bit per kind, at the position of its number: kinds 1 and 3 give 2 | 8 = 10. Kinds
        // outside 1 to 31 are left out, since a shift by a negative count or by 32 and more is
        // undefined for a 32-bit value; bit 0 is therefore never set.
        uint32_t bits = 0;
        for (const int kind : kinds)
            if (kind > 0 && kind < 32) bits |= 1u << kind;
        return bits;
    }
    bool IsNetworkUsable() const override { return player_.IsNetworkUsable(); }
    bool SharesNeedNetwork() const override { return smb::HasHostNameEntry(); }
    void PostNetStateCheck(bool forced) override {
        player_.PostNetStateCheck(forced, false, false);
    }
    void ScheduleNetOutputCheck() override { player_.ScheduleNetOutputCheck(true, 0); }
    bool NetOutputAutoConnect() const override { return NetOutputHasAutoConnect(); }
    void PostNetOutputUpdate() override { player_.PostNetOutputUpdate(false, 0); }
    void ScheduleFirstRunCheck() override { ovix::mp::ScheduleFirstRunCheck(); }
    void ScheduleUnfinishedScans() override { ovix::mp::ScheduleUnfinishedScans(); }
    void RefreshSourcesAtStart(uint32_t delayMs) override {
        player_.RefreshSourcesAtStart(delayMs, false);
    }
    bool AnalysisQueued(bool tempo) const override {
        CDb* db = GetPlayerDatabase();
        // A row in the table is what counts as queued work, whichever row it is. Without a
        // database the query is skipped and the answer is false.
        return db != nullptr && HasRows(*db, tempo ? "SELECT guid FROM bpm_analysis_queue LIMIT 1"
                                                   : "SELECT guid FROM normalize_queue LIMIT 1");
    }
    int32_t TimerPeriod(int index) const override { return player_.Timer(index).period; }
    void ArmTimer(int index, int32_t periodMs) override { player_.ArmTimer(index, periodMs); }
    void StopTimer(int index) override { player_.StopTimer(index); }
    bool IsPlaying() const override { return player_.IsPlaying(); }
    void RechooseFrameRateLater() override { player_.RechooseFrameRateLater(); }
    void RefreshState() override { player_.RefreshState(); }
    void RestartFrameClock() override { player_.RestartFrameClock(); }
    void OnUserActivity() override { player_.OnUserActivity(); }
    void PostWakeLockUpdate() override { player_.PostWakeLockUpdate(); }
    bool NewsFetchDue() const override {
        // Tested first, so on this platform kind the answer is false whatever the feed's last
        // check was.
        if (GetPlatformKind() == kNewsPlatformKind) return false;
        const CNewsFeed* news = online::GetNewsFeed();
        // Without a feed object nothing is due. The present time goes in as whole seconds widened
        // to 64 bits, to be compared with the feed's last check.
        return news != nullptr &&
               small_tasks::NewsFetchDue(news->GetLastCheck(),
                                         static_cast<int64_t>(std::time(nullptr)));
    }
    void PostNewsFetch(uint32_t delayMs) override { player_.PostNewsFetch(delayMs); }
    void PostOutputRateCheck() override { player_.PostOutputRateCheck(); }
    void PostPlayOnStart(uint32_t delayMs) override {
        // The posted function gets an empty argument list and carries no player with it. The delay
        // is in milliseconds while StartOptions gives seconds, so an option of 5 has to arrive
        // here as 5000.
        player_.PostCall(&PlayOnStartCall, nullptr, {}, true, delayMs);
    }
    void PostScreenUpright() override { player_.PostScreenUpright(); }
    // On a landscape phone screen (tablets keep the order; this host reports
    // none), or when the interface flag asks for it, the artwork and display
    // pages change places, so the page in view (the second) is the artwork
    // page.
    void OrderMainPages() override {
        const util::SScreenGrid& g = util::ScreenGrid();
        // A height of 0 counts as not wide, which keeps the usual order while the grid has no
        // size. A square screen is not wide either, since the comparison is strict.
        const bool wider = g.screenH != 0 && g.screenW > g.screenH;
        constexpr bool kTablet = false;
        // With DisplayPageFirst answering false, the width alone decides: 2400 by 1080 gives slots
        // 1, 0, 2 and 1080 by 2400 gives 0, 1, 2. The else branch sets the order explicitly, so a
        // call after a turn back to upright undoes the swap.
        if (DisplayPageFirst() || (wider && !kTablet))
            util::SetPanelSlots(1, 0, 2);
        else
            util::SetPanelSlots(0, 1, 2);
    }
    void OpenDacModeWindow() override { ui::ShowDacModeWindow(); }
    void AnnounceWakeTimer(bool set) override {
        // The argument is a local whose address is handed on, so it is valid only until this
        // function returns.
        const SEventArg wake{kEventArgBool, set ? 1 : 0};
        player_.DispatchOnBus("DEVENT_TYPE__TIMER_WAKE", &wake);
    }

    void PostToast(int32_t noticeId, const char* imageName) override {
        player_.PostToast(noticeId, imageName);
    }
    void ApplyPerSoundDsp(ovix::sfx::ISound* sound) override {
        playback::ApplyPerSoundDsp(player_, sound);
    }
    void SelectPlaybackProfile() override { dsp::SelectPlaybackProfile(player_); }
    void OnAudioRouteChange(uint32_t routeMask, int32_t changeKind, bool quiet) override {
        player_.OnAudioRouteChange(routeMask, changeKind, quiet);
    }
    bool PostCall(util::IPlayerContext::MainCall fn, const void* key, UserDataList args,
                  bool replace, uint32_t delayMs) override {
        // The arguments are moved on, not copied; the answer is the player's own.
        return player_.PostCall(fn, key, std::move(args), replace, delayMs);
    }
    void NotifyBus(const char* typeName) override {
        // An event without a value still passes a real argument, of type 0 and value 0, so
        // listeners get a non-null pointer.
        const SEventArg none{0, 0};
        player_.DispatchOnBus(typeName, &none);
    }
    void SubscribeSourceDeleted(void* listener, BusCallback callback) override {
        // Without a bus no subscription is made and the caller is not told. The listener pointer
        // is the key that UnsubscribeAll takes later, so the same pointer has to be passed to
        // both.
        if (player_.EventBus() != nullptr)
            player_.EventBus()->Subscribe(listener, EventTypeId("DEVENT_TYPE__SRC_DEL"), callback);
    }
    void UnsubscribeAll(void* listener) override {
        // This drops every subscription held under the pointer, not just the one for deleted
        // sources. A missing bus is skipped, so it can be called late in a shutdown.
        if (player_.EventBus() != nullptr) player_.EventBus()->UnsubscribeAll(listener);
    }
    bool PlayerClosing() const override { return player_.Closing(); }
    void SetFtpServerSource(int32_t source) override {
        player_.SetFtpServerSource(source);
        // The setter is followed by the mark so that the changed source counts as a change of the
        // misc area.
        player_.SetDirtyFlag(settings::kAreaMisc);
    }
    void MarkRecorderRowsChanged() override {
        // The recorder's rows are spread over two areas, and both are marked because the caller
        // does not say which one changed.
        player_.SetDirtyFlag(settings::kAreaRecorder);
        player_.SetDirtyFlag(settings::kAreaRecorderFormats);
    }
    void PostLibraryUpdated(int32_t source) override {
        player_.PostDbUpdated(source, false, false, false);
    }
    void PostListsRefresh() override { player_.PostListsRefresh(false, true, false); }
    void StopSourceRefresh() override { player_.RefreshSources(false); }
};

}  // namespace

// The result keeps using the player it was made with and does not own it, so it has to be
// destroyed before that player.
std::unique_ptr<IStartPorts> MakeStartPorts(CPlayer& player) {
    return std::make_unique<CStartPortCalls>(player);
}

}  // namespace ovix::mp::start
