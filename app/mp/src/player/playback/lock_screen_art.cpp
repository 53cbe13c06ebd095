// The lock screen's copy of a remote picture. The platform takes local files
// only, so a picture on a share or a web server is downloaded first, on a job
// thread of the task processor. Two downloads at most are kept: the copy the
// lock screen may still show and the one replacing it.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "fs/file_utils.h"
#include "online/install.h"
#include "online/task_processor.h"
#include "online/task_records.h"
#include "oxalib/fs.h"
#include "oxalib/oxalcp/log.h"
#include "player/player.h"
#include "player/ports/platform_callbacks.h"
#include "services/app_log.h"
#include "util/user_data.h"

namespace ovix::mp {

namespace {

constexpr const char* kJobName = "mp:task-file_cache";
constexpr int kJobPriority = 6;
constexpr uint32_t kFetchDelayMs = 100;
constexpr const char* kLogo = "LOGO";
// Downloads kept before the next one starts: with it, two exist at most.
constexpr size_t kKeptBeforeNext = 1;

// Set while a newer request stops the running download: the download ends
// at its next read and posts nothing.
std::atomic<int32_t> g_abort{0};

std::mutex g_cacheMutex;
std::deque<std::string> g_downloads;  // oldest first

// The key that makes a later hand-over replace one still queued.
const char kHandOverKey = 0;

struct SArtPath final : UserData {
    explicit SArtPath(std::string value) : path(std::move(value)) {}
    std::string path;
};

void HandOver(const UserDataList& args) {
    if (args.empty()) return;
    if (const auto* art = dynamic_cast<const SArtPath*>(args.front().get()))
        platform::SetLockScreenArtwork(art->path.c_str(), nullptr, 0);
}

void DropOldDownloads() {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    while (g_downloads.size() > kKeptBeforeNext) {
        oxa::fs::remove_file(g_downloads.front().c_str());
        g_downloads.pop_front();
    }
}

void ReleaseJobWords(oxa::threads::task_args& args) {
    if (args.size() > 0) delete reinterpret_cast<std::string*>(static_cast<uintptr_t>(args[0]));
}

void FileCacheJob(CTaskProcessor&, oxa::threads::task_args& args) {
    if (args.size() < 2) return;
    const std::unique_ptr<std::string> url(
        reinterpret_cast<std::string*>(static_cast<uintptr_t>(args[0])));
    const bool useCache = args[1] != 0;
    if (url == nullptr) return;
    if (useCache) DropOldDownloads();
    std::string path;
    if (!fs::DownloadToTempFile(url->c_str(), useCache ? &g_abort : nullptr, path)) {
        if (g_abort.load() != 0) return;  // a newer request takes over
        // The address is not logged: it may name a share's login.
        if (oxalcp::CLog* log = util::GetLogger())
            log->information("MP", "lock screen: the remote picture could not be downloaded");
        path = kLogo;
    } else if (useCache) {
        std::lock_guard<std::mutex> lock(g_cacheMutex);
        g_downloads.push_back(path);
    } else {
        return;
    }
    if (g_abort.load() != 0) return;
    CPlayer* player = GetPlayer();
    if (player == nullptr) return;
    UserDataList out;
    out.emplace_back(new (std::nothrow) SArtPath(std::move(path)));
    if (out.front() == nullptr) return;
    player->PostCall(&HandOver, &kHandOverKey, std::move(out), true, 0);
}

void OnFileCache(CTaskProcessor& processor, oxautil::EventObject& task) {
    SFileCacheTask* record = TaskPayload<SFileCacheTask>(task, kBgFileCache);
    if (record == nullptr || record->url == nullptr) return;
    if (oxa::threads::thread_task* running = processor.FindJob(kJobName)) {
        // It stays in the job set until its own reap task.
        g_abort.store(1);
        running->stop(true);
        g_abort.store(0);
    }
    oxa::threads::task_args* args = oxa::threads::thread_task::new_args();
    if (args == nullptr) return;
    if (!args->push_back(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(record->url))) ||
        !args->push_back(record->useCache)) {
        delete args;
        return;
    }
    // From a started job on, the words own the address.
    if (processor.StartJob(&FileCacheJob, args, kJobName, kJobPriority, &ReleaseJobWords))
        record->url = nullptr;
}

}  // namespace

void CPlayerPlayback::PostLockScreenArtFetch(const std::string& url) {
    CTaskProcessor* processor = online::GetTaskProcessor();
    if (processor == nullptr || url.empty()) return;
    SFileCacheTask record;
    record.head.handler = &OnFileCache;
    record.useCache = 1;
    record.url = new (std::nothrow) std::string(url);
    if (record.url == nullptr) return;
    oxautil::EventObject* task = NewTask(kBgFileCache, record);
    if (task == nullptr) {
        delete record.url;
        return;
    }
    processor->PostReplaceDelayed(task, kFetchDelayMs);
}

}  // namespace ovix::mp
