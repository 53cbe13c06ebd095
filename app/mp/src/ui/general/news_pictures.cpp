#include "ui/general/news_pictures.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "fs/file_utils.h"
#include "online/install.h"
#include "online/task_processor.h"
#include "online/task_records.h"
#include "oxalib/fs.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/player_instance.h"
#include "player/core/tasks_part.h"
#include "services/app_log.h"
#include "util/user_data.h"

namespace ovix::mp::general {

namespace {

constexpr const char* kJobName = "mp:task-news_picture";
constexpr int kJobPriority = 6;

struct SPicture {
    bool done = false;
    std::string path;  // empty: none (yet)
};

// Main thread only.
std::map<std::string, SPicture> g_pictures;
void (*g_arrived)() = nullptr;

struct SArrival final : UserData {
    SArrival(std::string u, std::string p) : url(std::move(u)), path(std::move(p)) {}
    std::string url;
    std::string path;
};

void Log(const char* text) {
    // The address is not logged: a feed may name a login in it.
    if (oxalcp::CLog* log = util::GetLogger()) log->information("MP", "news: %s", text);
}

void Arrived(const UserDataList& args) {
    const auto* arrival =
        args.empty() ? nullptr : dynamic_cast<const SArrival*>(args.front().get());
    if (arrival == nullptr) return;
    const auto it = g_pictures.find(arrival->url);
    // The notice closed meanwhile: its copy has no place any more.
    if (it == g_pictures.end() || it->second.done) {
        if (!arrival->path.empty()) oxa::fs::remove_file(arrival->path.c_str());
        return;
    }
    it->second.done = true;
    it->second.path = arrival->path;
    if (!arrival->path.empty() && g_arrived != nullptr) g_arrived();
}

// The picture kind the copy's first bytes name, as the extension the image
// loader goes by; null for anything else.
const char* PictureExtension(const std::string& path) {
    unsigned char head[12] = {};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return nullptr;
    const size_t n = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    if (n >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) return ".png";
    if (n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return ".jpg";
    if (n >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0))
        return ".gif";
    if (n >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0)
        return ".webp";
    return nullptr;
}

void ReleaseJobWords(oxa::threads::task_args& args) {
    delete CTaskProcessor::WordPointer<std::string>(args, 0);
}

void PictureJob(CTaskProcessor&, oxa::threads::task_args& args) {
    const std::unique_ptr<std::string> url(CTaskProcessor::WordPointer<std::string>(args, 0));
    if (url == nullptr) return;
    std::string path;
    if (!fs::DownloadToTempFile(url->c_str(), nullptr, path)) {
        Log("a picture could not be downloaded");
        path.clear();
    } else if (const char* extension = PictureExtension(path)) {
        // The copy is named as its kind: the image loader reads the name.
        const std::string named = path + extension;
        if (std::rename(path.c_str(), named.c_str()) == 0) {
            path = named;
            Log("a picture was downloaded");
        } else {
            oxa::fs::remove_file(path.c_str());
            path.clear();
            Log("a picture could not be kept");
        }
    } else {
        oxa::fs::remove_file(path.c_str());
        path.clear();
        Log("a downloaded picture is no PNG, JPEG, GIF or WebP picture");
    }
    CPlayerTasks* player = GetPlayerPart<CPlayerTasks>();
    UserDataList out;
    out.emplace_back(new (std::nothrow) SArrival(*url, path));
    const bool posted = player != nullptr && out.front() != nullptr &&
                        player->PostCall(&Arrived, nullptr, std::move(out), false, 0);
    if (!posted && !path.empty()) oxa::fs::remove_file(path.c_str());
}

void OnPictureTask(CTaskProcessor& processor, oxautil::EventObject& task) {
    SFileCacheTask* record = TaskPayload<SFileCacheTask>(task, kBgFileCache);
    if (record == nullptr || record->url == nullptr) return;
    // From a started job on, the words own the address.
    if (processor.StartJobWith(&PictureJob, {CTaskProcessor::Word(record->url)}, kJobName,
                               kJobPriority, &ReleaseJobWords))
        record->url = nullptr;
}

// Queues the download of one picture; false when it cannot be asked for.
bool PostDownload(const std::string& url) {
    CTaskProcessor* processor = online::GetTaskProcessor();
    if (processor == nullptr) return false;
    SFileCacheTask record;
    record.head.handler = &OnPictureTask;
    oxautil::EventObject* task = NewTaskWithText(kBgFileCache, record, &SFileCacheTask::url, url);
    if (task == nullptr) return false;
    // Not a replacing post: a lock screen's download of the same type stays.
    processor->Post(task);
    return true;
}

}  // namespace

std::string NewsPictureFile(const std::string& url) {
    const auto it = g_pictures.find(url);
    if (it != g_pictures.end()) return it->second.path;
    SPicture& picture = g_pictures[url];
    if (!PostDownload(url)) picture.done = true;
    return {};
}

void DropNewsPictures() {
    for (const auto& [url, picture] : g_pictures)
        if (!picture.path.empty()) oxa::fs::remove_file(picture.path.c_str());
    g_pictures.clear();
}

void SetNewsPictureListener(void (*arrived)()) { g_arrived = arrived; }

}  // namespace ovix::mp::general
