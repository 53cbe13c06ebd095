// The lock screen's copy of a remote picture. The platform takes local files
// only, so a picture on a share or a web server is downloaded first, on a job
// thread of the task processor. Two downloads at most are kept: the copy the
// lock screen may still show and the one replacing it. A newer picture stops
// the download before it without waiting for it to end.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "fs/file_utils.h"
#include "fs/url_file.h"
#include "online/install.h"
#include "online/task_processor.h"
#include "online/task_records.h"
#include "oxalib/fs.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/player_instance.h"
#include "player/playback/playback_part.h"
#include "player/playback/playback_part_data.h"
#include "player/playback/station_info.h"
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

// One download: its address and the stop a newer request sets. A newer
// request never waits for it: the task processor would stall for as long as
// a slow server holds the picture back.
struct SArtJob {
    std::string url;
    bool useCache = false;
    bool forScreen = false;  // the main screen's art asked for it
    CUrlTransferStop stop;
};

std::mutex g_cacheMutex;
std::deque<std::string> g_downloads;  // oldest first
SArtJob* g_newest = nullptr;          // the download a newer request would stop

// The key that makes a later hand-over replace one still queued.
const char kHandOverKey = 0;

// Values of the task's useCache: kept among the copies, and also for the
// main screen's art.
constexpr uint8_t kKeep = 1;
constexpr uint8_t kKeepForScreen = 2;

struct SArtPath final : UserData {
    SArtPath(std::string value, std::string from, bool screen)
        : path(std::move(value)), url(std::move(from)), forScreen(screen) {}
    std::string path;
    std::string url;
    bool forScreen;
};

void HandOver(const UserDataList& args) {
    if (args.empty()) return;
    const auto* art = dynamic_cast<const SArtPath*>(args.front().get());
    if (art == nullptr) return;
    if (!art->forScreen) {
        platform::SetLockScreenArtwork(art->path.c_str(), nullptr, 0);
    } else if (CPlayerPlayback* player = GetPlayerPart<CPlayerPlayback>()) {
        player->PlaybackPart().Ports().OnRemoteArtCopy(
            art->url, art->path == kLogo ? std::string() : art->path);
    }
}

void DropOldDownloads() {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    while (g_downloads.size() > kKeptBeforeNext) {
        oxa::fs::remove_file(g_downloads.front().c_str());
        g_downloads.pop_front();
    }
}

void Log(const char* text) {
    if (oxalcp::CLog* log = util::GetLogger()) log->information("MP", "%s", text);
}

// Under g_cacheMutex: the job is no longer the one a newer request stops.
void Forget(SArtJob* job) {
    if (g_newest == job) g_newest = nullptr;
}

void ReleaseJobWords(oxa::threads::task_args& args) {
    auto* job = CTaskProcessor::WordPointer<SArtJob>(args, 0);
    if (job == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(g_cacheMutex);
        Forget(job);
    }
    delete job;
}

void FileCacheJob(CTaskProcessor&, oxa::threads::task_args& args) {
    const std::unique_ptr<SArtJob> job(CTaskProcessor::WordPointer<SArtJob>(args, 0));
    if (job == nullptr) return;
    if (job->useCache) DropOldDownloads();
    std::string path;
    bool downloaded = false;
    {
        const CUrlTransferStop::Scope bound(job->stop);
        downloaded = fs::DownloadToTempFile(job->url.c_str(), job->stop.Flag(), path);
    }
    // The outcome is decided under the lock a newer request takes to stop
    // this one, so a stopped download never hands its picture over.
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    Forget(job.get());
    if (job->stop.Requested()) {
        if (downloaded) oxa::fs::remove_file(path.c_str());
        Log("lock screen: the download a newer picture replaced has ended");
        return;
    }
    if (!downloaded) {
        // The address is not logged: it may name a share's login.
        Log("lock screen: the remote picture could not be downloaded");
        path = kLogo;
    } else if (job->useCache) {
        g_downloads.push_back(path);
    } else {
        return;
    }
    CPlayerPlayback* player = GetPlayerPart<CPlayerPlayback>();
    if (player == nullptr) return;
    UserDataList out;
    out.emplace_back(new (std::nothrow) SArtPath(std::move(path), job->url, job->forScreen));
    if (out.front() == nullptr) return;
    player->PlaybackPorts().PostCall(&HandOver, &kHandOverKey, std::move(out), true, 0);
}

void OnFileCache(CTaskProcessor& processor, oxautil::EventObject& task) {
    SFileCacheTask* record = TaskPayload<SFileCacheTask>(task, kBgFileCache);
    if (record == nullptr || record->url == nullptr) return;
    std::unique_ptr<SArtJob> job(new (std::nothrow) SArtJob);
    if (job == nullptr) return;
    job->url = *record->url;
    job->useCache = record->useCache != 0;
    job->forScreen = record->useCache == kKeepForScreen;
    {
        // The download before ends on its own thread; its result is dropped.
        std::lock_guard<std::mutex> lock(g_cacheMutex);
        if (g_newest != nullptr) {
            g_newest->stop.Request();
            Log("lock screen: a newer picture stops the download before it");
        }
        g_newest = job.get();
    }
    // From a started job on, the words own the job.
    if (processor.StartJobWith(&FileCacheJob, {CTaskProcessor::Word(job.get())}, kJobName,
                               kJobPriority, &ReleaseJobWords)) {
        job.release();
        return;
    }
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    Forget(job.get());
}

}  // namespace

void playback::StopArtDownloads() {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    if (g_newest != nullptr) g_newest->stop.Request();
}

bool CPlayerPlayback::PostLockScreenArtFetch(const std::string& url, bool forScreen) {
    CTaskProcessor* processor = online::GetTaskProcessor();
    if (processor == nullptr || url.empty()) return false;
    SFileCacheTask record;
    record.head.handler = &OnFileCache;
    record.useCache = forScreen ? kKeepForScreen : kKeep;
    oxautil::EventObject* task = NewTaskWithText(kBgFileCache, record, &SFileCacheTask::url, url);
    if (task == nullptr) return false;
    processor->PostReplaceDelayed(task, kFetchDelayMs);
    return true;
}

}  // namespace ovix::mp
