// Small services the screens ask of the player: closing the front dialog,
// whether the main screen's page drag is under way, and the posts that hand
// library upkeep and the news fetch to the background task processor.
//
// Threads: CloseFrontDialog and IsDragActive on the main thread; the posts
// on any thread (they only take the task processor's queue mutex).
#include "player/small_tasks.h"

#include <cstdint>
#include <ctime>
#include <string>

#include "online/install.h"
#include "online/news_feed.h"
#include "online/task_processor.h"
#include "online/task_records.h"
#include "ovixgfx/gui.h"
#include "player/app_state.h"
#include "player/player.h"
#include "player/swipe.h"
#include "player/task_queue.h"
#include "player/task_types.h"
#include "player/ui_hosts.h"
#include "playlists/source_tasks.h"
#include "services/seam_log.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/window_data.h"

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

// SEAM: fetching the news feed needs the online services' web client, not built; the job
// runs and fetches nothing.
void OnNewsFeedFetch(CTaskProcessor&, oxautil::EventObject& task) {
    if (TaskPayload<SEmptyTask>(task, kBgNewsFeed) == nullptr) return;
    MP_SEAM("news feed fetch");
}

// SEAM: the news store's feed parser and its items come with the online services; a feed
// adds no item yet, and the store holds none.
int32_t ParseNewsFeed(const std::string& text, bool showAdverts) {
    (void)text;
    (void)showAdverts;
    MP_SEAM("news feed parse");
    return 0;
}

}  // namespace

bool CPlayer::CloseFrontDialog() {
    if (uiSuspended || guiRoot == nullptr) return false;
    // The main screen's widgets keep stack entries too (so that a rebuild
    // brings them back), but they lie on the main screen's pages, under every
    // dialog: the front dialog is the newest entry that is not one of them.
    for (const CDialogStack::SEntry* entry : ui::PlayerDialogStack().Entries()) {
        IDialogWindow* dialog =
            IDialogWindow::FromObject(guiRoot->FindWindow(entry->windowId.c_str()));
        if (dialog == nullptr || IsMainScreenWidget(dialog)) continue;
        if (!dialog->IsOpen()) return false;
        dialog->Close(true);
        return true;
    }
    return false;
}

bool CPlayer::IsDragActive() const {
    const ui::SwipeController* swipe = ui::GetSwipeController();
    return swipe != nullptr && swipe->dragStartTime != 0;
}

void CPlayer::PostOrphanCleanup() {
    CTaskProcessor* processor = online::GetTaskProcessor();
    if (processor == nullptr) return;
    SEmptyTask record;
    record.head.handler = &OnRemoveOrphans;
    if (oxautil::EventObject* task = NewTask(kBgRemoveOrphans, record))
        processor->PostReplaceDelayed(task, kOrphanCleanupDelayMs);
}

bool CPlayer::PostNewsFetchIfDue() {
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

void CPlayer::PostNewsFeed(const char* text) {
    if (text == nullptr) return;
    STaskPayload<kTaskNewsFeed>* payload = nullptr;
    oxautil::EventObject* task = MakeTaskOf<kTaskNewsFeed>(&CPlayer::NewsFeedTask, &payload);
    payload->text = new std::string(text);
    PostTaskReplace(task);
}

void CPlayer::PostNewsNotice(bool later) {
    oxautil::EventObject* task = MakeTaskOf<kTaskNewsNotice>(&CPlayer::NewsNoticeTask);
    task->delay = later ? kNewsNoticeLaterDelayMs : kNewsNoticeDelayMs;
    PostTaskReplace(task);
}

void CPlayer::NewsFeedTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskNewsFeed>>(task);
    if (payload == nullptr || payload->text == nullptr) return;
    const bool adverts = GetPlatformKind() == kAdvertsPlatformKind || rowValues.ShowAdverts;
    newsItems = ParseNewsFeed(*payload->text, adverts);
    if (newsItems > 0) PostNewsNotice(false);
}

void CPlayer::NewsNoticeTask(oxautil::EventObject* task) {
    if (TaskPayload<STaskPayload<kTaskNewsNotice>>(task) == nullptr || newsItems <= 0) return;
    PostNamedCommand("NEWS", nullptr, 0, 0);
    OnUserActivity();
}

}  // namespace ovix::mp
