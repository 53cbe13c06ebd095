// The start-up pass: the settings rows loaded and applied after the engine
// start (and after a restore), the player brought into its resting state, and
// the same pass in its interface form on the first frame of a new interface.

#include <cstdint>
#include <string>

#include "player/ports/start_ports.h"
#include "player/start/start_operations.h"
#include "player/start/start_part_data.h"
#include "player/state/frame_timers.h"

namespace ovix::mp::start {

namespace {

using namespace frame;

constexpr uint32_t kNewsDelayMs = 120000;
constexpr uint32_t kStartSourceRefreshMs = 15000;
// Network kind of a UPnP server source.
constexpr uint32_t kNetworkKindUpnp = 2;
// The library page a library without sources asks from.
constexpr int32_t kSourcesCategory = 5;

// The level analysis's listener goes on the output bus with the first
// sound's set-up (the bus has no format before), and the analysis update
// posted next attaches it whenever a display or the gain wants it.
void InstallOutputListener() {}

// The interface shows the settings just loaded through the steps that
// follow (the refresh after the start-up, the browser's categories): no
// state of it needs a refresh of its own here.
void RefreshInterfaceState() {}

// The layout the interface starts in: the reported orientation while the
// screen may rotate, else the docked one.
int32_t StartLayout(const SStartOptions& options, int32_t reported) {
    if (options.autoRotate) return reported;
    return options.dockLandscape ? kLayoutLandscape : kLayoutPortrait;
}

}  // namespace

void UpdateRotationMask(CStartPart& part) {
    const SStartOptions options = part.Ports().StartOptions();
    part.UpdateRotationMask(options.autoRotate, options.dockLandscape);
}

bool RunStartupPass(CStartPart& part, bool interfacePass, bool keepTimers) {
    IStartPorts& ports = part.Ports();
    // The setters the rows reach note nothing in a profile while they
    // load; the flag goes also when something throws.
    struct SLoadScope {
        IStartPorts& ports;
        explicit SLoadScope(IStartPorts& p) : ports(p) { ports.SetDspSettingsLoading(true); }
        ~SLoadScope() { ports.SetDspSettingsLoading(false); }
    } loading(ports);

    int32_t layout;
    if (!interfacePass) {
        // The built-in DSP defaults come first; the rows then override
        // them. A row that does not parse, or a table without rows (a new
        // database), keeps the defaults: the pass goes on.
        ports.ResetDspDefaults();
        ports.LoadSettingsRows();
        ports.ApplyHostMiscItems();
        ports.ApplyFeatureOptions();
        part.ApplyLoadMarks();
        UpdateRotationMask(part);
        const SStartOptions options = ports.StartOptions();
        layout = options.dockLandscape && !options.autoRotate ? kLayoutLandscape : kLayoutPortrait;
    } else {
        // The first frame of a new database saves its rows once.
        part.SaveNewDatabaseOnce();
        // The interface starts not laid out, so that the first layout runs.
        ports.ForgetScreenLayout();
        layout = StartLayout(ports.StartOptions(), ports.ReportedOrientation());
    }
    // The main screen in the layout the options choose.
    ports.ApplyOrientationLayout(layout, false);
    if (ports.InterfaceBuilt()) RefreshInterfaceState();

    // The output listener and the analysis state, or the interface's refresh.
    if (!interfacePass) {
        InstallOutputListener();
        ports.SetAgpActive(false);
        ports.PostAnalysisUpdate();
        ports.ForgetPollResult();
    } else {
        ports.ForgetPollResult();
        RefreshAfterStartup(part);
        // The orientation and the view size for the new GUI's camera and
        // viewport (a rebuild made them from the plain layout), run at once.
        ports.RunViewTasksNow();
    }

    // The browser's lists and the track list in view.
    if (ports.InterfaceBuilt()) {
        // The TOP list's counts as the loaded library has them.
        ports.RefreshAllCategoryCounts(false);
        // A new library asks by itself: its language, then its sources. A
        // later start of a library still without a source tells how to get
        // music in the notice line; the library page asks when tapped.
        const bool newLibrary = ports.IsNewLibrary();
        if (ports.PromptSourceSetup(kSourcesCategory, !newLibrary) == 0) {
            ports.PromptThemeChoice();
            if (ports.StartOptions().history) {
                // The browser position the last run saved ("SETTING__PLIST").
                ports.ShowListByRef(part.SavedListRef().c_str());
                const int32_t c = ports.CurrentBrowserCategory();
                // Without a saved layer the category opens at its root.
                if (c >= 0 && c < kBrowserCategoryCount && ports.BrowserIndex(c) <= 0)
                    ports.NavigateBrowser(c);
            }
            if (!ports.HasListOrSound() && ports.StartOptions().history) ports.FallBackToAllSongs();
        }
    }

    // The network, the settings version, the sources and the last playing list.
    if (!interfacePass) {
        const uint32_t kinds = ports.NetworkSourceKinds();
        // UPnP sources need the control point to find their servers; its
        // start also sets up the own renderer and server.
        if ((kinds & (1u << kNetworkKindUpnp)) != 0) ports.ScheduleNetOutputCheck();
        if (ports.StartOptions().network && ports.IsNetworkUsable() && ports.SharesNeedNetwork())
            ports.PostNetStateCheck(true);
        else if (kinds != 0)
            ports.PostNetStateCheck(false);
        // The settings version row, written by the background processor.
        ports.ScheduleFirstRunCheck();
        // A scan an earlier run left unfinished (killed, crashed, stopped on
        // the way) is done again; no source job of this start has run yet.
        ports.ScheduleUnfinishedScans();
        if (!keepTimers) ports.RefreshSourcesAtStart(kStartSourceRefreshMs);
        if (ports.StartOptions().history) {
            // The list that played, at its entry ("SETTING__PLIST_POS"); the
            // browser position is no list to open.
            const std::string& reference = part.SavedListPos();
            if (!reference.empty()) ports.OpenPlayListByRef(reference.c_str());
            if (!ports.HasListOrSound()) ports.FallBackToAllSongs();
        }
    }

    // The main screen's page order. No widget of it sends key events of its
    // own: keys reach the player through the host's keyboard entry.
    if (ports.InterfaceBuilt()) ports.OrderMainPages();

    // Analysis workers with queued work, the playback poll and the network output.
    if (!interfacePass) {
        for (const bool tempo : {false, true}) {
            if (!ports.HasAnalysisWorker(tempo) && ports.AnalysisQueued(tempo))
                ports.StartAnalysisWorker(tempo);
        }
        if (ports.TakePlaybackPollChange()) {
            ports.ArmTimer(kIdleSuspendTimer, ports.IsPlaying() ? kIdleSuspendDelayMs : 0);
            ports.UpdateMeterWidgets();
            ports.RechooseFrameRateLater();
        }
        ports.RefreshState();
        if (ports.IsNetworkUsable()) {
            // The network outputs are wanted at once while a UPnP chooser is
            // open or a renderer marked for automatic connection waits to be
            // found, which also asks for a renderer search.
            const bool hasTarget = ports.NetOutputAutoConnect();
            if (ports.UpnpChooserOpen() || hasTarget) {
                ports.ScheduleNetOutputCheck();
                if (hasTarget) ports.PostNetOutputUpdate();
            } else if (ports.StartOptions().ownDevices) {
                ports.ScheduleNetOutputCheck();
            }
        }
        ports.RestartFrameClock();
    } else {
        if (part.ArmFrameTimerOnce()) ports.RechooseFrameRateLater();
        ports.OnUserActivity();
    }

    // The settings are applied: the setters note their changes again.
    ports.SetDspSettingsLoading(false);
    ports.PostWakeLockUpdate();

    // A news feed the user named is fetched as the store build's is, when a
    // day has passed since the last check; without a feed address nothing is.
    if (ports.InterfaceBuilt() && ports.NewsFetchDue()) ports.PostNewsFetch(kNewsDelayMs);

    // The damaged-database notice: also over the new database that took a
    // damaged one's place (the notice empties the message, so it comes once).
    if (ports.InterfaceBuilt() && ports.HasDatabase()) ports.CheckDatabaseNotice();

    // The DAC-mode window, the output check and the play on start.
    if (interfacePass) {
        if (part.DacModeWindowWanted() && ports.InterfaceBuilt()) ports.OpenDacModeWindow();
    } else {
        ports.PostOutputRateCheck();
        const SStartOptions options = ports.StartOptions();
        if (!keepTimers && options.playOnStart)
            ports.PostPlayOnStart(static_cast<uint32_t>(options.playOnStartDelaySeconds) * 1000u);
    }
    return true;
}

}  // namespace ovix::mp::start
