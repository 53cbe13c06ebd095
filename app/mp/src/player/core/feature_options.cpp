// The feature options of SETTING__OPT and the tests and prompts the start-up
// pass asks: busy, network usable, source set-up, theme and language, and the
// refresh of the library sources at start.
#include <cstdint>
#include <vector>

#include "db/db.h"
#include "db/db_records.h"
#include "online/install.h"
#include "online/task_processor.h"
#include "online/task_records.h"
#include "ovixgfx/gui.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/core_part.h"
#include "player/core/event_bus.h"
#include "player/ports/core_ports.h"
#include "player/ports/platform_callbacks.h"
#include "player/ports/player_hosts.h"
#include "player/ports/screen_calls.h"
#include "player/state/frame_timers.h"
#include "player/state/settings_block.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_types.h"
#include "playlists/list_kinds.h"
#include "playlists/play_list.h"
#include "playlists/source_tasks.h"
#include "services/app_log.h"
#include "settings/setting_areas.h"

namespace ovix::mp {

namespace {

using namespace frame;

// The browser categories the options show or hide.
constexpr int32_t kOptPlaylistCategory = 0;
constexpr int32_t kOptQueueCategory = 6;
constexpr int32_t kOptNetworkCategory = 7;
// The language chooser's window.
constexpr char kLanguageWindowId[] = "LANG-SELECT";
// Player tasks that start or open a track, and the processor's stream open.
constexpr uint32_t kBusyTasks[] = {kTaskOpenUrl, 7, kTaskPlayRequest, kTaskSourceRetry};

// The network option switched off ends the remote console's link; switched
// on, the link comes back while the network is there. The own UPnP devices
// follow their own switches, the FTP share follows the option in
// ApplyFeatureOptions.
void SwitchNetworkFeatures(CPlayerCore& player, bool on) {
    if (!on)
        player.StopRemoteConsole();
    else if (player.NetworkAvailable())
        player.StartRemoteConsole();
}

// No setting asks for a theme choice of its own: the theme stays the
// built-in one until the user picks another in the theme list.
bool ThemeChoiceWanted() { return false; }
// A library database made at this start asks for the language until the
// language dialog is done or cancelled, which clears its flag.
bool LanguageChoiceWanted() {
    CDb* db = GetPlayerDatabase();
    return db != nullptr && db->Localization().IsNewDatabase();
}

// From the dialog the category follows the option both ways; at start an
// option that is off only hides it.
void FollowOption(core::ICorePorts& ports, int32_t category, bool on, bool fromDialog) {
    if (fromDialog)
        ports.SetCategoryShown(category, on);
    else if (!on)
        ports.SetCategoryShown(category, false);
}

}  // namespace

void CPlayerCore::ApplyFeatureOptions(bool fromDialog) {
    if (!CorePorts().Settings().OptClock && ui::ClockShown()) {
        if (CorePorts().InterfaceBuilt()) ui::HideClock();
    }
    if (!CorePorts().Settings().OptSleepTimer) {
        for (int index : {kSleepTimer, kSleepNoticeTimer, kSleepBlinkTimer, kSleepDisplayTimer})
            StopTimer(index);
        CorePorts().ForgetSleepMinutesShown();
        if (CorePorts().InterfaceBuilt()) {
            const SEventArg off{kEventArgBool, 0};
            DispatchOnBus("DEVENT_TYPE__TIMER_SLEEP", &off);
        }
    }
    if (!CorePorts().Settings().OptWakeTimer) {
        CorePorts().SetWakeTime(0);
        CorePorts().ForgetNextWakeAlarm();
        if (CorePorts().InterfaceBuilt()) {
            const SEventArg off{kEventArgBool, 0};
            DispatchOnBus("DEVENT_TYPE__TIMER_WAKE", &off);
        }
        platform::ScheduleWakeAlarm(false, 0, 0);
        SetDirtyFlag(settings::kAreaWake);
    }
    FollowOption(CorePorts(), kOptPlaylistCategory, CorePorts().Settings().OptPlaylist, fromDialog);
    if (!CorePorts().Settings().OptQueue) CorePorts().ClearQueueList();
    FollowOption(CorePorts(), kOptQueueCategory, CorePorts().Settings().OptQueue, fromDialog);
    SwitchNetworkFeatures(*this, CorePorts().Settings().OptNetwork);
    FollowNetworkOptionWithFtpShare();
    FollowOption(CorePorts(), kOptNetworkCategory, CorePorts().Settings().OptNetwork, fromDialog);
}

void CPlayerCore::PromptThemeChoice() {
    if (CorePorts().InterfaceBuilt() && ThemeChoiceWanted()) ui::ShowThemeChoice();
}

void CPlayerCore::PromptThemeAndLanguage() {
    PromptThemeChoice();
    // Once: a second prompt while the chooser is open would stack another.
    if (!CorePorts().InterfaceBuilt() || !LanguageChoiceWanted() ||
        CorePorts().GuiRoot()->FindWindow(kLanguageWindowId) != nullptr)
        return;
    ui::ShowLanguageChoice();
    oxalcp::CLog* log = util::GetLogger();
    if (log != nullptr && CorePorts().GuiRoot()->FindWindow(kLanguageWindowId) != nullptr)
        log->print(oxalcp::level_information, "MP", "new library: language choice shown");
}

void CPlayerCore::RefreshSourcesAtStart(uint32_t delayMs, bool force) {
    if (!force) {
        CDb* db = GetPlayerDatabase();
        std::vector<uint32_t> ids;
        if (db == nullptr || !db->GetPlaylistIds(ids)) return;
        bool any = false;
        for (uint32_t id : ids) {
            SSourceRecord record;
            // A source the user switched off is neither scanned nor shown.
            if (GetSourceInfo(id, record, false) && !record.Ignore) {
                any = true;
                break;
            }
        }
        if (!any) return;
    }
    ScheduleSourceRefreshBatch(false, 0, true, delayMs);
}

bool CPlayerCore::IsBusy() const {
    // The pending track open, read until two reads agree.
    int64_t pending = PendingOpen();
    for (int64_t again; (again = PendingOpen()) != pending;) pending = again;
    if (pending != 0) return true;
    {
        // The queue's lock only while its tasks are looked at.
        oxautil::EventQueue& queue = TaskQueue().GetTaskQueue();
        oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
        for (uint32_t type : kBusyTasks)
            if (queue.find(type) != nullptr) return true;
    }
    if (CTaskProcessor* processor = online::GetTaskProcessor()) {
        if (processor->IsQueuedOrRunning(kBgOpenStream)) return true;
    }
    return false;
}

bool CPlayerCore::IsNetworkUsable() const { return IsNetworkUpForSources() && NetworkAvailable(); }

bool CPlayerCore::IsNetworkUpForSources() const {
    return CorePorts().Settings().OptNetwork && CorePorts().NetworkReachable();
}

}  // namespace ovix::mp
