// The start-up pass: the settings rows loaded and applied after the engine
// start (and after a restore), the player brought into its resting state, and
// the same pass in its interface form on the first frame of a new interface.

#include <cstdint>
#include <ctime>
#include <set>
#include <string>

#include "db/db.h"
#include "online/install.h"
#include "online/news_feed.h"
#include "ovixsql/sql.h"
#include "oxalib/thread.h"
#include "player/core/player_instance.h"
#include "player/core/player_posts.h"
#include "player/core/small_tasks.h"
#include "player/ports/platform_callbacks.h"
#include "player/ports/player_hosts.h"
#include "player/ports/screen_calls.h"
#include "player/ports/start_ports.h"
#include "player/start/start_part.h"
#include "player/start/start_part_data.h"
#include "player/state/app_state.h"
#include "player/state/frame_timers.h"
#include "player/tasks/task_types.h"
#include "playlists/list_kinds.h"
#include "playlists/source_tasks.h"
#include "settings/setting_areas.h"
#include "shares/smb_client.h"
#include "uikit/screen_grid.h"
#include "upnp/net_output.h"
#include "util/player_context.h"

namespace ovix::mp {

namespace {

using namespace frame;

// The platform kind whose start posts the news feed.
constexpr int32_t kNewsPlatformKind = 1;
constexpr uint32_t kNewsDelayMs = 120000;
constexpr int32_t kStartSourceRefreshMs = 15000;
constexpr int32_t kControlCommandDelayMs = 1;
constexpr int32_t kControlEventCommand = 14;
constexpr int32_t kControlValueCommand = 40;
// Network kind of a UPnP server source.
constexpr uint32_t kNetworkKindUpnp = 2;

// No settings row keeps a choice to put the display page first: the pages
// change places for a wide screen only.
bool DisplayPageFirst() { return false; }

// No widget of the main screen sends key events of its own: keys reach the
// player through the host's keyboard entry, so the callback (OnControlEvent)
// is registered nowhere.
void RegisterControlWidgetCallback(void (*callback)(const SControlEventRecord*)) { (void)callback; }

// The level analysis's listener goes on the output bus with the first
// sound's set-up (the bus has no format before), and the analysis update
// posted next attaches it whenever a display or the gain wants it.
void InstallOutputListener() {}

// The network kinds (bits by kind) the library's enabled sources use.
uint32_t NetworkSourceKinds(CDb* db) {
    if (db == nullptr) return 0;
    std::set<int> kinds;
    db->CollectNetworkKinds(kinds, true);
    uint32_t bits = 0;
    for (const int kind : kinds)
        if (kind > 0 && kind < 32) bits |= 1u << kind;
    return bits;
}

bool SharesNeedNetwork() { return smb::HasHostNameEntry(); }

// Whether the network outputs are wanted at once: a UPnP chooser is open,
// or (`hasTarget`) a renderer marked for automatic connection waits to be
// found, which also asks for a renderer search.
bool NetworkOutputKnown(const start::IStartPorts& ports, bool* hasTarget) {
    *hasTarget = NetOutputHasAutoConnect();
    return ports.UpnpChooserOpen();
}

void OpenDacModeWindow() { ui::ShowDacModeWindow(); }

// Whether a day has passed since the news feed's last check (never checked
// counts as long ago).
bool NewsFetchDueAtStart() {
    const CNewsFeed* news = online::GetNewsFeed();
    return news != nullptr && small_tasks::NewsFetchDue(news->GetLastCheck(),
                                                        static_cast<int64_t>(std::time(nullptr)));
}

// The interface shows the settings just loaded through the steps that
// follow (the refresh after the start-up, the browser's categories): no
// state of it needs a refresh of its own here.
void RefreshInterfaceState() {}

// Whether a library table holds a row (a failed query reads as none). The
// statement is fixed text.
bool HasRows(CDb& db, const char* statement) {
    std::int32_t code = 0;
    auto rows = sql::SelectQuery(db.GetConnection(), sql::Query().Set(statement), &code);
    return code == 0 && rows && rows->GetRowCount() != 0;
}

// The layout the interface starts in: the reported orientation while the
// screen may rotate, else the docked one.
int32_t StartLayout(const CPlayerState& player, int32_t reported) {
    if (player.settings.AutoRotate) return reported;
    return player.settings.RotateDockLandscape ? CPlayerState::kLayoutLandscape
                                               : CPlayerState::kLayoutPortrait;
}

// The order of the main screen's first two pages: on a landscape phone
// screen (tablets keep the order; this host reports none), or when the
// interface flag asks for it, the artwork and display pages change places,
// so the page in view (the second) is the artwork page.
void OrderMainPages() {
    const util::SScreenGrid& g = util::ScreenGrid();
    const bool wider = g.screenH != 0 && g.screenW > g.screenH;
    constexpr bool kTablet = false;
    if (DisplayPageFirst() || (wider && !kTablet))
        util::SetPanelSlots(1, 0, 2);
    else
        util::SetPanelSlots(0, 1, 2);
}

// The all-songs list in place of a last list that did not open. A library
// without a source has no songs to open: an empty list made current now
// would stay current, and empty, after the first scan.
void FallBackToAllSongs(CPlayerLists& player, CDb* db) {
    if (player.IsBusy() || db == nullptr || db->GetPlaylistCount() == 0) return;
    CPlayList* list = player.FindPlayList(kListAllSongs, kAllSongsListId);
    if (list == nullptr) list = player.OpenPlayList(kListAllSongs, kAllSongsListId, true, nullptr);
    if (list == nullptr) return;
    player.ActivatePlayList(list, false, true);
}

// The call the play-on-start option posts: the play command, as the host
// would send it.
void PlayOnStartCall(const UserDataList&) {
    if (CPlayerStart* player = GetPlayerPart<CPlayerStart>())
        player->QueueCommand(kCommandPlay, 0, 0);
}

}  // namespace

void CPlayerStart::ApplyFirstRunDefaults() {
    CorePorts().ClearArtEffects();
    settings.SwipeTrack = false;
    settings.SwipePlay = true;
    settings.AutoHidePlayCtrl = false;
    // The play controls answer a tap on the title and stay when the rest is
    // tapped, matching the controls that no longer hide by themselves.
    settings.TapTitleCtrl = true;
    settings.TapHideCtrl = false;
    SetDirtyFlag(settings::kAreaMisc);
}

void CPlayerStart::UpdateRotationMask() {
    StartPart().UpdateRotationMask(settings.AutoRotate, settings.RotateDockLandscape);
}

bool CPlayerStart::RunStartupPass(bool interfacePass, bool keepTimers) {
    // The setters the rows reach note nothing in a profile while they
    // load; the flag goes also when something throws.
    struct SLoadScope {
        start::IStartPorts& ports;
        explicit SLoadScope(start::IStartPorts& p) : ports(p) { ports.SetDspSettingsLoading(true); }
        ~SLoadScope() { ports.SetDspSettingsLoading(false); }
    } loading(StartPorts());
    CDb* db = GetPlayerDatabase();

    int32_t layout;
    if (!interfacePass) {
        // The built-in DSP defaults come first; the rows then override
        // them. A row that does not parse, or a table without rows (a new
        // database), keeps the defaults: the pass goes on.
        StartPorts().ResetDspDefaults();
        if (db != nullptr) db->LoadSettings();
        StartPorts().ApplyHostMiscItems();
        ApplyFeatureOptions(false);
        SetSmb1Option(settings.NetSMB1);
        StartPart().ApplyLoadMarks();
        UpdateRotationMask();
        layout = settings.RotateDockLandscape && !settings.AutoRotate ? kLayoutLandscape
                                                                      : kLayoutPortrait;
    } else {
        // The first frame of a new database saves its rows once.
        StartPart().SaveNewDatabaseOnce();
        // The interface starts not laid out, so that the first layout runs.
        StartPorts().ForgetScreenLayout();
        layout = StartLayout(*this, StartPorts().ReportedOrientation());
    }
    // The main screen in the layout the options choose.
    StartPorts().ApplyOrientationLayout(layout, false);
    if (StartPorts().InterfaceBuilt()) RefreshInterfaceState();

    // The output listener and the analysis state, or the interface's refresh.
    if (!interfacePass) {
        InstallOutputListener();
        StartPorts().SetAgpActive(false);
        PostAnalysisUpdate(1);
        ForgetPollResult();
    } else {
        ForgetPollResult();
        RefreshAfterStartup();
        // The orientation and the view size for the new GUI's camera and
        // viewport (a rebuild made them from the plain layout), run at once.
        RunQueuedTasksNow(kTaskScreenUpright);
        RunQueuedTasksNow(kTaskViewSize);
    }

    // The browser's lists and the track list in view.
    if (StartPorts().InterfaceBuilt()) {
        // The TOP list's counts as the loaded library has them.
        StartPorts().RefreshAllCategoryCounts(false);
        // A new library asks by itself: its language, then its sources. A
        // later start of a library still without a source tells how to get
        // music in the notice line; the library page asks when tapped.
        const bool newLibrary = db != nullptr && db->Localization().IsNewDatabase();
        if (StartPorts().PromptSourceSetup(5, !newLibrary) == 0) {
            PromptThemeChoice();
            if (soundOptions.History) {
                StartPorts().ShowListByRef(StartPart().SavedListPos().c_str());
                const int32_t c = StartPorts().CurrentBrowserCategory();
                // Without a saved layer the category opens at its root.
                if (c >= 0 && c < kCategoryCount && StartPorts().BrowserIndex(c) <= 0)
                    StartPorts().NavigateBrowser(c);
            }
            if (ActiveList() == nullptr && CurrentSound() == 0 && soundOptions.History)
                FallBackToAllSongs(*this, db);
        }
    }

    // The network, the settings version, the sources and the last playing list.
    if (!interfacePass) {
        const uint32_t kinds = NetworkSourceKinds(db);
        // UPnP sources need the control point to find their servers; its
        // start also sets up the own renderer and server (task 82).
        if ((kinds & (1u << kNetworkKindUpnp)) != 0) ScheduleNetOutputCheck(true, 0);
        if (settings.OptNetwork && IsNetworkUsable() && SharesNeedNetwork())
            PostNetStateCheck(true, false, false);
        else if (kinds != 0)
            PostNetStateCheck(false, false, false);
        // The settings version row, written by the background processor.
        ScheduleFirstRunCheck();
        // A scan an earlier run left unfinished (killed, crashed, stopped on
        // the way) is done again; no source job of this start has run yet.
        ScheduleUnfinishedScans();
        if (!keepTimers) RefreshSourcesAtStart(kStartSourceRefreshMs, false);
        if (soundOptions.History) {
            const std::string& reference = StartPart().SavedListRef();
            if (!reference.empty()) OpenPlayListByRef(reference.c_str(), false);
            if (ActiveList() == nullptr && CurrentSound() == 0) FallBackToAllSongs(*this, db);
        }
    }

    // The main screen's page order and its control widget.
    if (StartPorts().InterfaceBuilt()) {
        OrderMainPages();
        RegisterControlWidgetCallback(&OnControlEvent);
    }

    // Analysis workers with queued work, the playback poll and the network output.
    if (!interfacePass) {
        if (db != nullptr) {
            if (!StartPorts().HasAnalysisWorker(false) &&
                HasRows(*db, "SELECT guid FROM normalize_queue LIMIT 1"))
                StartPorts().StartAnalysisWorker(false);
            if (!StartPorts().HasAnalysisWorker(true) &&
                HasRows(*db, "SELECT guid FROM bpm_analysis_queue LIMIT 1"))
                StartPorts().StartAnalysisWorker(true);
        }
        if (TakePollResult(static_cast<uint8_t>(PollPlaybackState()))) {
            ArmTimer(kIdleSuspendTimer, IsPlaying() ? kIdleSuspendDelayMs : 0);
            StartPorts().UpdateMeterWidgets();
            RechooseFrameRateLater();
        }
        RefreshState();
        if (IsNetworkUsable()) {
            bool hasTarget = false;
            if (NetworkOutputKnown(StartPorts(), &hasTarget) || hasTarget) {
                ScheduleNetOutputCheck(true, 0);
                if (hasTarget) PostNetOutputUpdate(false, 0);
            } else if (settings.UPnPDMR || settings.UPnPDMS) {
                ScheduleNetOutputCheck(true, 0);
            }
        }
        RestartFrameClock();
    } else {
        if (StartPart().ArmFrameTimerOnce()) RechooseFrameRateLater();
        OnUserActivity();
    }

    // The settings are applied: the setters note their changes again.
    StartPorts().SetDspSettingsLoading(false);
    PostWakeLockUpdate();

    // A news feed the user named is fetched as the store build's is, when a
    // day has passed since the last check; without a feed address nothing is.
    if (GetPlatformKind() != kNewsPlatformKind && StartPorts().InterfaceBuilt() &&
        NewsFetchDueAtStart())
        PostNewsFetch(kNewsDelayMs);

    // The damaged-database notice: also over the new database that took a
    // damaged one's place (the notice empties the message, so it comes once).
    if (StartPorts().InterfaceBuilt() && db != nullptr) StartPorts().CheckDatabaseNotice();

    // The DAC-mode window, the output check and the play on start.
    if (interfacePass) {
        if (StartPart().DacModeWindowWanted() && StartPorts().InterfaceBuilt()) OpenDacModeWindow();
    } else {
        PostOutputRateCheck();
        if (!keepTimers && CorePorts().RowValues().PlayOnStart)
            PostCall(&PlayOnStartCall, nullptr, {}, true,
                     static_cast<uint32_t>(settings.PlayOnStartDelay) * 1000u);
    }
    return true;
}

}  // namespace ovix::mp
