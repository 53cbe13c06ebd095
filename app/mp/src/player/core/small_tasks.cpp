// Small services the screens ask of the player: whether the main screen's
// page drag is under way, the network and news options, and the posts that
// hand library upkeep, the news fetch and the own network services' event
// pass to the queues (closing the front dialog and the overlay card: the
// screens' interface_entries.cpp).
//
// Threads: IsDragActive and the option setters on the main thread; the posts on any thread (they
// only take a queue's mutex).
#include "player/core/small_tasks.h"

#include <cstdint>
#include <ctime>
#include <string>

#include "analysis/recorder/recorder.h"
#include "online/install.h"
#include "online/news_feed.h"
#include "online/task_processor.h"
#include "online/task_records.h"
#include "ovixgfx/gui.h"
#include "player/core/store_link.h"
#include "player/core/task_queue.h"
#include "player/core/task_types.h"
#include "player/player.h"
#include "player/ports/screen_calls.h"
#include "player/ports/ui_hosts.h"
#include "player/state/app_state.h"
#include "playlists/source_tasks.h"
#include "services/seam_log.h"
#include "settings/setting_areas.h"
#include "shares/smb_client.h"
#include "upnp/srv/device_host.h"

namespace ovix::mp {

namespace small_tasks {

bool NewsFetchDue(int64_t lastFetch, int64_t now) { return now - lastFetch > kNewsFetchPeriodS; }

}  // namespace small_tasks

namespace {

// How long after the last change the library's unused rows are swept: a
// burst of removals costs one sweep.
constexpr uint32_t kOrphanCleanupDelayMs = 1000;

// The news notice's delays: soon after a feed came, or an hour on.
constexpr uint32_t kNewsNoticeDelayMs = 10000;
constexpr uint32_t kNewsNoticeLaterDelayMs = 3600000;

// The platform kind that always shows the feed's adverts.
constexpr int32_t kAdvertsPlatformKind = 1;

// A burst of state changes of the own services is sent once, this long after
// the last one.
constexpr uint32_t kUpnpCheckDelayMs = 500;

// How long the network stays down when its interface choice changes: the
// services that bound the old interface let it go before they start again.
constexpr uint32_t kLanRestartDelayMs = 3000;

// SEAM: fetching comes with the news feed; until it exists the job runs and fetches nothing.
void OnNewsFeedFetch(CTaskProcessor&, oxautil::EventObject& task) {
    if (TaskPayload<SEmptyTask>(task, kBgNewsFeed) == nullptr) return;
    MP_SEAM("news feed fetch");
}

// SEAM: the news feed's parser and its items come with the news feed; until then a feed adds no
// item and the store holds none.
int32_t ParseNewsFeed(const std::string& text, bool showAdverts) {
    (void)text;
    (void)showAdverts;
    MP_SEAM("news feed parse");
    return 0;
}

// The own renderer's and media server's services send their changed state.
void SendOwnServiceEvents() { upnp::srv::SendAllEvents(); }

void AddRecordingsSource() {
    if (CRecorder* recorder = CRecorder::Instance()) recorder->AddRecordingsSource();
}

// A library source job (creating, deleting, refreshing, rescanning or
// updating a source) queued or running on the task processor.
bool SourceJobQueuedOrRunning() {
    CTaskProcessor* processor = online::GetTaskProcessor();
    if (processor == nullptr) return false;
    for (uint32_t type = kBgNewSource; type <= kBgUpdateSource; ++type)
        if (processor->IsQueuedOrRunning(type)) return true;
    return false;
}

}  // namespace

namespace small_tasks {

namespace {

void OnSweepSmbConnections(CTaskProcessor&, oxautil::EventObject& task) {
    if (TaskPayload<SEmptyTask>(task, kBgSweepSmbConnections) == nullptr) return;
    smb::SweepIdleLayers(kSmbIdleMs);
    if (smb::LayerCount() != 0) PostSmbSweep();
}

}  // namespace

void PostSmbSweep() {
    CTaskProcessor* processor = online::GetTaskProcessor();
    if (processor == nullptr) return;
    SEmptyTask record;
    record.head.handler = &OnSweepSmbConnections;
    // One sweep waits at a time: a newer post replaces it.
    if (oxautil::EventObject* task = NewTask(kBgSweepSmbConnections, record))
        processor->PostReplaceDelayed(task, kSmbSweepPeriodMs);
}

}  // namespace small_tasks

void CPlayerTasks::PostOrphanCleanup() {
    CTaskProcessor* processor = online::GetTaskProcessor();
    if (processor == nullptr) return;
    SEmptyTask record;
    record.head.handler = &OnRemoveOrphans;
    if (oxautil::EventObject* task = NewTask(kBgRemoveOrphans, record))
        processor->PostReplaceDelayed(task, kOrphanCleanupDelayMs);
}

bool CPlayerTasks::PostNewsFetchIfDue() {
    const CNewsFeed* news = online::GetNewsFeed();
    CTaskProcessor* processor = online::GetTaskProcessor();
    if (news == nullptr || processor == nullptr) return false;
    if (!small_tasks::NewsFetchDue(news->GetLastCheck(), static_cast<int64_t>(std::time(nullptr))))
        return false;
    SEmptyTask record;
    record.head.handler = &OnNewsFeedFetch;
    oxautil::EventObject* task = NewTask(kBgNewsFeed, record);
    if (task == nullptr) return false;
    processor->PostReplace(task);
    return true;
}

void CPlayerTasks::PostUpnpCheck() {
    oxautil::EventObject* task = MakeTaskOf<kTaskOwnDeviceEvent>(&CPlayer::OwnDeviceEventTask);
    task->delay = kUpnpCheckDelayMs;
    PostTaskReplace(task);
}

// The renderer's and the server's requests for an event pass are the same
// task: either one replaces a waiting pass, so one body serves them all.
void CPlayerTasks::PostOwnDeviceEvent() { PostUpnpCheck(); }
void CPlayerTasks::PostSendUpnpEvents() { PostUpnpCheck(); }
void CPlayerTasks::PostServiceEventFlush() { PostUpnpCheck(); }

void CPlayerTasks::OwnDeviceEventTask(oxautil::EventObject* task) {
    if (TaskPayload<STaskPayload<kTaskOwnDeviceEvent>>(task) == nullptr) return;
    SendOwnServiceEvents();
}

void CPlayerTasks::SetLanOption(bool value) {
    if (settings.NetPreferDirect == value) return;
    settings.NetPreferDirect = value;
    // The network goes down now and, when it was reachable, comes back
    // after the pause, so the stored reachability ends as it was. Both go
    // plainly: a replacing post of the second would drop the first.
    const bool wasUp = services.networkReachable;
    Self().PostWifiState(0, false, 0);
    if (wasUp) Self().PostWifiState(1, false, kLanRestartDelayMs);
}

void CPlayerTasks::SetPreferDirect(bool on) { SetLanOption(on); }

void CPlayerTasks::SetSmb1Option(bool value) {
    settings.NetSMB1 = value;
    smb::SetAllowSmb1(value);
}

void CPlayerTasks::SetNewsOption(bool value) {
    if (rowValues.ShowAdverts == value) return;
    rowValues.ShowAdverts = value;
    Self().SetDirtyFlag(settings::kAreaMisc);
}

void CPlayerTasks::SetShowAdverts(bool on) { SetNewsOption(on); }

void CPlayerTasks::RefreshRecordingsSource() {
    // A scan under way would meet the folder it is given; the next refresh
    // brings it in.
    if (Self().IsScanInProgress() || SourceJobQueuedOrRunning()) return;
    AddRecordingsSource();
}

void CPlayerTasks::StoreLinkTask(oxautil::EventObject* task) {
    if (TaskPayload<STaskPayload<kTaskStoreLink>>(task) == nullptr) return;
    // One store page serves every platform kind here.
    platform::OpenStoreLink();
}

void CPlayerTasks::PostNewsFeed(const char* text) {
    if (text == nullptr) return;
    STaskPayload<kTaskNewsFeed>* payload = nullptr;
    oxautil::EventObject* task = MakeTaskOf<kTaskNewsFeed>(&CPlayer::NewsFeedTask, &payload);
    payload->text = new std::string(text);
    PostTaskReplace(task);
}

void CPlayerTasks::PostNewsNotice(bool later) {
    oxautil::EventObject* task = MakeTaskOf<kTaskNewsNotice>(&CPlayer::NewsNoticeTask);
    task->delay = later ? kNewsNoticeLaterDelayMs : kNewsNoticeDelayMs;
    PostTaskReplace(task);
}

void CPlayerTasks::NewsFeedTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskNewsFeed>>(task);
    if (payload == nullptr || payload->text == nullptr) return;
    const bool adverts = GetPlatformKind() == kAdvertsPlatformKind || rowValues.ShowAdverts;
    newsItems = ParseNewsFeed(*payload->text, adverts);
    if (newsItems > 0) PostNewsNotice(false);
}

void CPlayerTasks::NewsNoticeTask(oxautil::EventObject* task) {
    if (TaskPayload<STaskPayload<kTaskNewsNotice>>(task) == nullptr || newsItems <= 0) return;
    PostNamedCommand("NEWS", nullptr, 0, 0);
    Self().OnUserActivity();
}

}  // namespace ovix::mp
