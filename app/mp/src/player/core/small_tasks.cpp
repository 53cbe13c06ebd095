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
#include <mutex>
#include <string>

#include "analysis/recorder/recorder.h"
#include "fs/url_file.h"
#include "online/install.h"
#include "online/news_feed.h"
#include "online/task_processor.h"
#include "online/task_records.h"
#include "ovixgfx/gui.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/core_part.h"
#include "player/core/core_part_data.h"
#include "player/core/player_instance.h"
#include "player/core/process_services.h"
#include "player/core/store_link.h"
#include "player/ports/core_ports.h"
#include "player/ports/screen_calls.h"
#include "player/ports/ui_hosts.h"
#include "player/state/app_state.h"
#include "player/state/settings_block.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_types.h"
#include "playlists/source_tasks.h"
#include "services/app_log.h"
#include "services/unavailable_log.h"
#include "settings/setting_areas.h"
#include "shares/smb_client.h"
#include "upnp/srv/device_host.h"
#include "util/places/net_entry.h"
#include "util/steady_ms.h"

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

constexpr const char* kNewsJobName = "mp:task-news_feed";
constexpr int kNewsJobPriority = 6;
// A feed comes whole within this time, or it is not read.
constexpr int64_t kNewsTimeLimitMs = 60000;

// The feed's address as the last post saw the setting: the job thread reads
// this copy, never the player's settings.
std::mutex g_newsUrlMutex;
std::string g_newsUrl;

void NewsLog(const char* format, const char* detail) {
    if (oxalcp::CLog* log = util::GetLogger()) log->information("MP", format, detail);
}

void NewsFeedJob(CTaskProcessor&, oxa::threads::task_args&) {
    std::string url;
    {
        std::lock_guard<std::mutex> lock(g_newsUrlMutex);
        url = g_newsUrl;
    }
    if (url.empty()) return;
    // A feed that trickles in, or the program's stop, ends the download: the
    // stop joins this job.
    CUrlTransferStop stop;
    stop.RequestAt(util::SteadyMs() + kNewsTimeLimitMs);
    std::string text;
    bool received = false;
    {
        const util::CShutdownStop listed(stop);
        const CUrlTransferStop::Scope bound(stop);
        received = util::FetchUrlText(text, url.c_str());
    }
    if (stop.Requested()) {
        NewsLog("news feed: %s", "stopped or took too long, not read");
        return;
    }
    if (!received) {
        NewsLog("news feed: %s", "nothing received");
        return;
    }
    NewsLog("news feed: %s received", std::to_string(text.size()).append(" bytes").c_str());
    if (CPlayerCore* player = GetPlayerPart<CPlayerCore>()) player->PostNewsFeed(text.c_str());
}

void OnNewsFeedFetch(CTaskProcessor& processor, oxautil::EventObject& task) {
    if (TaskPayload<SEmptyTask>(task, kBgNewsFeed) == nullptr) return;
    if (util::IsShuttingDown() || processor.FindJob(kNewsJobName) != nullptr) return;
    processor.StartJob(&NewsFeedJob, nullptr, kNewsJobName, kNewsJobPriority);
}

// Parses a received feed into the store; the number of items waiting.
int32_t ParseNewsFeed(const std::string& text, bool showAdverts, const std::string& language) {
    CNewsFeed* news = online::GetNewsFeed();
    if (news == nullptr) return 0;
    const size_t count =
        news->Parse(text, showAdverts, language, static_cast<int64_t>(std::time(nullptr)));
    NewsLog("news feed: %s", std::to_string(count).append(" items to show").c_str());
    return static_cast<int32_t>(count);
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
    if (news == nullptr) return false;
    if (!small_tasks::NewsFetchDue(news->GetLastCheck(), static_cast<int64_t>(std::time(nullptr))))
        return false;
    return PostNewsFetch(0);
}

bool CPlayerTasks::PostNewsFetch(uint32_t delayMs) {
    CTaskProcessor* processor = online::GetTaskProcessor();
    if (processor == nullptr) return false;
    const std::string& url = CorePorts().RowValues().NewsFeedUrl;
    // Nothing leaves the machine for the news until the user names a feed.
    if (url.empty()) return false;
    if (!IsNewsWebUrl(url)) {
        NewsLog("news feed: %s", "the feed address is not http or https, not fetched");
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(g_newsUrlMutex);
        g_newsUrl = url;
    }
    SEmptyTask record;
    record.head.handler = &OnNewsFeedFetch;
    oxautil::EventObject* task = NewTask(kBgNewsFeed, record);
    if (task == nullptr) return false;
    processor->PostReplaceDelayed(task, delayMs);
    return true;
}

void CPlayerTasks::PostUpnpCheck() {
    oxautil::EventObject* task =
        MakeTaskOf<kTaskOwnDeviceEvent>(BodyOf<&CPlayerTasks::OwnDeviceEventTask>);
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
    if (CorePorts().Settings().NetPreferDirect == value) return;
    CorePorts().StoreSetting(&SSettingsBlock::NetPreferDirect, value);
    // The network goes down now and, when it was reachable, comes back
    // after the pause, so the stored reachability ends as it was. Both go
    // plainly: a replacing post of the second would drop the first.
    const bool wasUp = CorePorts().NetworkReachable();
    CorePorts().PostWifiState(0, false, 0);
    if (wasUp) CorePorts().PostWifiState(1, false, kLanRestartDelayMs);
}

void CPlayerTasks::SetPreferDirect(bool on) { SetLanOption(on); }

void CPlayerTasks::SetSmb1Option(bool value) {
    CorePorts().StoreSetting(&SSettingsBlock::NetSMB1, value);
    smb::SetAllowSmb1(value);
}

void CPlayerTasks::SetNewsOption(bool value) {
    if (!CorePorts().StoreShowAdverts(value)) return;
    CorePorts().MarkSettingsChanged(settings::kAreaMisc);
}

void CPlayerTasks::SetShowAdverts(bool on) { SetNewsOption(on); }

void CPlayerTasks::RefreshRecordingsSource() {
    // A scan under way would meet the folder it is given; the next refresh
    // brings it in.
    if (CorePorts().IsScanInProgress() || SourceJobQueuedOrRunning()) return;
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
    oxautil::EventObject* task =
        MakeTaskOf<kTaskNewsFeed>(BodyOf<&CPlayerTasks::NewsFeedTask>, &payload);
    payload->text = new std::string(text);
    PostTaskReplace(task);
}

void CPlayerTasks::PostNewsNotice(bool later) {
    oxautil::EventObject* task = MakeTaskOf<kTaskNewsNotice>(BodyOf<&CPlayerTasks::NewsNoticeTask>);
    task->delay = later ? kNewsNoticeLaterDelayMs : kNewsNoticeDelayMs;
    PostTaskReplace(task);
}

void CPlayerTasks::NewsFeedTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskNewsFeed>>(task);
    if (payload == nullptr || payload->text == nullptr) return;
    const bool adverts =
        GetPlatformKind() == kAdvertsPlatformKind || CorePorts().RowValues().ShowAdverts;
    if (CorePart().NoteNewsItems(
            ParseNewsFeed(*payload->text, adverts, CorePorts().InterfaceLanguage())))
        PostNewsNotice(false);
}

void CPlayerCore::NoteNewsItems(int32_t count) { CorePart().NoteNewsItems(count); }

void CPlayerTasks::NewsNoticeTask(oxautil::EventObject* task) {
    if (TaskPayload<STaskPayload<kTaskNewsNotice>>(task) == nullptr) return;
    const CNewsFeed* news = online::GetNewsFeed();
    if (!CorePart().NoteNewsItems(news != nullptr ? static_cast<int32_t>(news->Count()) : 0))
        return;
    NewsLog("news feed: %s",
            std::to_string(CorePart().NewsItems()).append(" items waiting, notice asked").c_str());
    PostNamedCommand("NEWS", nullptr, 0, 0);
    CorePorts().OnUserActivity();
}

// A sound takes its read-ahead when it is made: the current one is made again
// (its position and play state kept) so the new buffer times reach it.
void CPlayerTasks::PostNetBufferUpdate() { PostReopenTrack(); }

// The news feed is asked for after the delay (a negative one is none).
void CPlayerTasks::PostNewsFeedCheck(int32_t delayMs) {
    PostNewsFetch(delayMs > 0 ? static_cast<uint32_t>(delayMs) : 0);
}

// The news notice: soon, or an hour on.
void CPlayerTasks::PostNewsShow(bool longDelay) { PostNewsNotice(longDelay); }

// The news notice again: an hour on when `again`, else soon.
void CPlayerTasks::ScheduleNewsDialog(bool again) { PostNewsNotice(again); }

// Not on Linux: no USB device is driven directly, so no USB device comes or
// goes for the output; a report is only said once.
void CPlayerTasks::PostUsbDeviceChange(uint32_t) {
    util::LogUnavailableOnce("MP", "USB device change (no direct USB output on Linux)");
}

// Not on Linux: there is no direct USB output to ask for a device, so
// nothing is sent; the request is only said once.
void CPlayerTasks::RequestUsbDevice() {
    util::LogUnavailableOnce("MP", "USB device request (no direct USB output on Linux)");
}

}  // namespace ovix::mp
