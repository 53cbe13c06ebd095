// The start-up pass: the settings rows loaded and applied after the engine
// start (and after a restore), and the new database's first save.
#include "db/db.h"
#include "player/player.h"
#include "player/player_hosts.h"
#include "player/player_posts.h"
#include "player/task_types.h"
#include "services/seam_log.h"
#include "settings/setting_areas.h"
#include "uikit/screen_grid.h"

namespace ovix::mp {

namespace {

// The rest of the pass (feature options, first-run interface defaults,
// orientation, output listener, analysis workers, browser lists, network
// start, settings-version job, source refresh, play on start) lands with its
// subsystems.
// SEAM: the start-up pass's steps after the settings load
void RunStartupStepsNotBuilt() {
    MP_SEAM("CPlayer::RunStartupPass: steps after the settings load");
}

// SEAM: the interface flag that puts the display page first comes with the interface settings rows.
bool DisplayPageFirst() {
    MP_SEAM("display page first");
    return false;
}

// SEAM: the main-screen control widget comes with the widgets; its callback (OnControlEvent) is
// ready.
void RegisterControlWidgetCallback(void (*callback)(const SControlEventRecord*)) {
    (void)callback;
    MP_SEAM("main-screen control widget callback");
}

// The layout the interface starts in: the reported orientation while the
// screen may rotate, else the docked one.
int32_t StartLayout(const CPlayer& player) {
    if (player.settings.AutoRotate) return player.orientation;
    return player.settings.RotateDockLandscape ? CPlayer::kLayoutLandscape
                                               : CPlayer::kLayoutPortrait;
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

}  // namespace

bool CPlayer::RunStartupPass(bool interfacePass, bool /*keepTimers*/) {
    // The setters the rows reach note nothing in a profile while they load.
    struct SLoadScope {
        bool& flag;
        explicit SLoadScope(bool& f) : flag(f) { flag = true; }
        ~SLoadScope() { flag = false; }
    } loading(dsp.loadingSettings);
    if (!interfacePass) {
        // The built-in DSP defaults come first; the rows then override them.
        ResetDspDefaults();
        // A row that does not parse, or a table without rows (a new
        // database), keeps the defaults the constructor set: the pass goes on.
        if (CDb* db = GetPlayerDatabase()) db->LoadSettings();
        if (newDatabase) SetDirtyFlag(settings::kAreaMisc);
    } else {
        if (newDatabase) {
            // The first frame of a new database saves its rows once.
            SetDirtyFlag(settings::kAreaMisc);
            SaveSettings(true);
            newDatabase = false;
        }
        // The interface starts not laid out, so that the first layout runs.
        layoutKind = kLayoutNone;
        ApplyOrientationLayout(StartLayout(*this), false);
        // The view size once more for the new GUI's camera and viewport (a
        // rebuild made them from the plain layout), run at once.
        RepostViewSize();
        RunQueuedTasksNow(kTaskViewSize);
    }
    RunStartupStepsNotBuilt();
    if (interfacePass && guiRoot != nullptr) {
        OrderMainPages();
        RegisterControlWidgetCallback(&OnControlEvent);
    }
    return true;
}

}  // namespace ovix::mp
