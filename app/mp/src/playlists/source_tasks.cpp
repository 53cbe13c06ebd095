// Scheduling the library-source tasks, the refresh batch, a source's options
// and the bodies of the new-source, rescan and refresh tasks; the handlers
// and the jobs around the bodies are in source_jobs.cpp.
#include "playlists/source_tasks.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "db/db.h"
#include "fs/file_dispatch.h"
#include "online/install.h"
#include "online/task_processor.h"
#include "oxalib/mutex.h"
#include "oxalib/oxalcp/log.h"
#include "playlists/folder_scan.h"
#include "playlists/folder_scan_internal.h"
#include "playlists/lists_host.h"
#include "playlists/play_list.h"
#include "services/app_log.h"
#include "shares/smb_client.h"
#include "shares/web_files.h"
#include "upnp/browse.h"
#include "upnp/upnp_files.h"
#include "util/places/connect_probe.h"
#include "util/places/net_url.h"
#include "util/places/source_path.h"
#include "util/places/url_schemes.h"

namespace ovix::mp {

namespace {

using QueueLock = oxa::threads::unique_lock<oxa::threads::mutex>;

// Queues a task carrying `record` after `delayMs`; false (the record's owned
// fields left to the caller) when there is no processor or no memory.
template <class Record>
bool PostRecord(uint32_t type, const Record& record, uint32_t delayMs) {
    CTaskProcessor* processor = online::GetTaskProcessor();
    if (processor == nullptr) return false;
    oxautil::EventObject* task = NewTask(type, record);
    if (task == nullptr) return false;
    processor->PostDelayed(task, delayMs);
    return true;
}

}  // namespace

bool ScheduleNewSource(SourceFolderList* folders, bool notify, const char* name) {
    std::unique_ptr<SourceFolderList> owned(folders);
    std::unique_ptr<std::string> ownedName(name != nullptr ? new std::string(name) : nullptr);
    SNewSourceTask record;
    record.head.handler = &OnNewSource;
    record.folders = owned.get();
    record.name = ownedName.get();
    record.notify = notify ? 1 : 0;
    if (!PostRecord(kBgNewSource, record, 0)) return false;
    owned.release();
    ownedName.release();
    return true;
}

bool ScheduleSourceDelete(uint32_t sourceId, bool notify, bool now) {
    SDeleteSourceTask record;
    record.head.handler = &OnDeleteSource;
    record.sourceId = sourceId;
    record.notify = notify ? 1 : 0;
    return PostRecord(kBgDeleteSource, record, now ? 0 : kSourceJobRetryMs);
}

uint32_t ScheduleSourceScan(uint32_t sourceId, bool refresh, SourceFolderList* folders, bool notify,
                            uint32_t delayMs) {
    std::unique_ptr<SourceFolderList> owned(folders);
    CTaskProcessor* processor = online::GetTaskProcessor();
    if (processor == nullptr) return sourceId;
    if (refresh) {
        // At most one refresh per source waits: a second request moves its time.
        bool merged = false;
        {
            oxautil::EventQueue& queue = processor->Queue();
            QueueLock lock(queue.mutex());
            oxautil::EventQueue::event_list queued;
            queue.collect(kBgUpdateSource, queued);
            for (oxautil::EventObject* task : queued) {
                auto* update = TaskPayload<SUpdateSourceTask>(*task, kBgUpdateSource);
                if (update != nullptr && update->sourceId == sourceId) {
                    queue.redelay(task, delayMs);
                    merged = true;
                    break;
                }
            }
        }
        if (merged) {
            processor->Wake();
            return sourceId;
        }
        SUpdateSourceTask record;
        record.head.handler = &OnUpdateSource;
        record.sourceId = sourceId;
        PostRecord(kBgUpdateSource, record, delayMs);
        return sourceId;
    }
    SRescanSourceTask record;
    record.head.handler = &OnRescanSource;
    record.sourceId = sourceId;
    record.folders = owned.get();
    record.notify = notify ? 1 : 0;
    if (PostRecord(kBgRescanSource, record, delayMs)) owned.release();
    return sourceId;
}

void ScheduleAllSourcesScan(bool all, bool refresh, bool notify) {
    CDb* db = ListsHost().LibraryDatabase();
    std::vector<uint32_t> ids;
    if (db == nullptr || !db->GetPlaylistIds(ids)) return;
    for (uint32_t id : ids) {
        SSourceRecord record;
        db->GetPlaylistOptions(id, record, false);
        if (record.Ignore || (!all && !record.AutoRefresh)) continue;
        ScheduleSourceScan(id, refresh, nullptr, notify, kAllSourcesScanDelayMs);
    }
}

void ScheduleSourceRefreshBatch(bool full, uint32_t sourceId, bool option, uint32_t delayMs) {
    CTaskProcessor* processor = online::GetTaskProcessor();
    if (processor == nullptr) return;
    {
        oxautil::EventQueue& queue = processor->Queue();
        QueueLock lock(queue.mutex());
        if (oxautil::EventObject* task = queue.find(kBgRefreshSources)) {
            if (auto* batch = TaskPayload<SRefreshBatchTask>(*task, kBgRefreshSources)) {
                if (full) batch->full = 1;
                if (!option) batch->option = 0;
                if (sourceId == 0) {
                    batch->allSources = 1;
                } else {
                    if (batch->ids == nullptr) batch->ids = new std::set<uint32_t>;
                    batch->ids->insert(sourceId);
                }
                queue.redelay(task, delayMs);
            }
        } else {
            SRefreshBatchTask record;
            record.head.handler = &OnRefreshSources;
            record.full = full ? 1 : 0;
            record.allSources = sourceId == 0 ? 1 : 0;
            record.option = option ? 1 : 0;
            std::unique_ptr<std::set<uint32_t>> ids;
            if (sourceId != 0)
                ids =
                    std::make_unique<std::set<uint32_t>>(std::initializer_list<uint32_t>{sourceId});
            record.ids = ids.get();
            if (oxautil::EventObject* batch = NewTask(kBgRefreshSources, record, delayMs)) {
                ids.release();
                queue.add(batch);
            }
        }
    }
    processor->Wake();
}

bool IsTaskQueued(oxautil::EventQueue& queue, uint32_t type) {
    QueueLock lock(queue.mutex());
    return queue.find(type) != nullptr;
}

void StopSourceScans(std::atomic<uint32_t>& token, uint32_t sourceId) {
    CTaskProcessor* processor = online::GetTaskProcessor();
    oxautil::EventQueue::event_list dropped;
    {
        // The token changes under the queue's mutex, so no scan of the source
        // can be taken from the queue between the two steps.
        std::unique_ptr<QueueLock> lock;
        if (processor != nullptr) lock = std::make_unique<QueueLock>(processor->Queue().mutex());
        if (sourceId == 0) {
            token.exchange(0);
        } else {
            uint32_t expected = sourceId;
            token.compare_exchange_strong(expected, 0);
        }
        if (processor == nullptr) return;
        oxautil::EventQueue& queue = processor->Queue();
        if (oxautil::EventObject* task = queue.find(kBgRefreshSources)) {
            auto* batch = TaskPayload<SRefreshBatchTask>(*task, kBgRefreshSources);
            if (sourceId == 0) {
                queue.unlink(task);
                dropped.push_back(task);
            } else if (batch != nullptr && batch->ids != nullptr) {
                batch->ids->erase(sourceId);
            }
        }
        for (uint32_t type : {kBgRescanSource, kBgUpdateSource}) {
            oxautil::EventQueue::event_list queued;
            queue.collect(type, queued);
            for (oxautil::EventObject* task : queued) {
                uint32_t id = 0;
                if (auto* rescan = TaskPayload<SRescanSourceTask>(*task, kBgRescanSource))
                    id = rescan->sourceId;
                else if (auto* update = TaskPayload<SUpdateSourceTask>(*task, kBgUpdateSource))
                    id = update->sourceId;
                if (sourceId != 0 && id != sourceId) continue;
                queue.unlink(task);
                dropped.push_back(task);
            }
        }
    }
    for (oxautil::EventObject* task : dropped) CTaskProcessor::ReleaseTask(task);
}

void ScheduleFirstRunCheck() {
    CTaskProcessor* processor = online::GetTaskProcessor();
    if (processor == nullptr) return;
    SEmptyTask record;
    record.head.handler = &OnFirstRunCheck;
    processor->PostReplace(NewTask(kBgFirstRunCheck, record));
}

bool GetSourceInfo(uint32_t sourceId, SSourceRecord& out, bool withName) {
    CDb* db = ListsHost().LibraryDatabase();
    return db != nullptr && db->GetPlaylistOptions(sourceId, out, withName);
}

namespace {

// The first top folder of every library source, classified (the source's
// kind is that folder's), with the source's id.
std::vector<std::pair<uint32_t, fs::SSourcePath>> FirstTopFolders() {
    std::vector<std::pair<uint32_t, fs::SSourcePath>> out;
    CDb* db = ListsHost().LibraryDatabase();
    std::vector<uint32_t> ids;
    if (db == nullptr || !db->GetPlaylistIds(ids)) return out;
    for (uint32_t id : ids) {
        std::vector<std::string> tops;
        fs::SSourcePath first;
        if (db->GetTopLevelFolders(id, tops, first)) out.emplace_back(id, std::move(first));
    }
    return out;
}

}  // namespace

uint32_t FindServerSources(const std::string& udn, std::vector<uint32_t>& out) {
    uint32_t added = 0;
    if (udn.empty()) return 0;
    for (const auto& [id, folder] : FirstTopFolders()) {
        std::string server, path;
        if (!upnp::ParseUpnpUrl(folder.path, server, path) || server != udn) continue;
        out.push_back(id);
        ++added;
    }
    return added;
}

uint64_t CountServerSources() {
    uint64_t away = 0, active = 0;
    for (const auto& [id, folder] : FirstTopFolders()) {
        if (!folder.Is(fs::kSourceUpnp)) continue;
        SSourceRecord record;
        if (!GetSourceInfo(id, record, false)) continue;
        if (record.Ignore && !record.IgnoreUser) ++away;
        if (!record.Ignore) ++active;
    }
    return (away << 32) | active;
}

namespace {

// Reads the switches (all 0 when the record cannot be read), changes them
// and stores them; the name is left as it is.
template <class Change>
void ChangeSourceRecord(uint32_t sourceId, Change change) {
    CDb* db = ListsHost().LibraryDatabase();
    if (db == nullptr) return;
    SSourceRecord record;
    db->GetPlaylistOptions(sourceId, record, false);
    record.name.clear();
    change(record);
    db->SetPlaylistOptions(sourceId, record);
}

// The record of a source while its scan is open: automatic refresh off, so
// that no refresh is queued for it meanwhile, and what the scan gives back
// once it finishes. One statement writes it: a kill leaves the row before or
// the open one.
bool StoreOpenScan(CDb& db, uint32_t sourceId, SSourceRecord record, bool autoRefreshAfter) {
    record.AutoRefresh = false;
    record.AutoRefreshAfterScan = autoRefreshAfter;
    return db.SetPlaylistOptions(sourceId, record);
}

// A finished scan closes the record: its automatic refresh is `autoRefresh`
// and no scan is open any more.
void StoreFinishedScan(uint32_t sourceId, bool autoRefresh) {
    ChangeSourceRecord(sourceId, [&](SSourceRecord& r) {
        r.AutoRefresh = autoRefresh;
        r.AutoRefreshAfterScan.reset();
    });
}

}  // namespace

bool IsScanUnfinished(const SSourceRecord& record) {
    // A source switched off is not scanned; its open scan waits until it is
    // on again at a start.
    return record.AutoRefreshAfterScan.has_value() && !record.Ignore;
}

uint32_t ScheduleUnfinishedScans() {
    CDb* db = ListsHost().LibraryDatabase();
    std::vector<uint32_t> ids;
    if (db == nullptr || !db->GetPlaylistIds(ids)) return 0;
    uint32_t asked = 0;
    for (uint32_t id : ids) {
        SSourceRecord record;
        if (!db->GetPlaylistOptions(id, record, false) || !IsScanUnfinished(record)) continue;
        // From scratch: what the scan left (songs, folders, album links) may
        // stop anywhere, and a rescan keeps the ratings and statistics of
        // the songs it finds again.
        ScheduleSourceScan(id, false, nullptr, true, 0);
        ++asked;
    }
    return asked;
}

void SetSourceAutoRefresh(uint32_t sourceId, bool value) {
    // While a scan is open the choice is what the scan gives back once it
    // finishes; the stored switch stays off until then.
    ChangeSourceRecord(sourceId, [&](SSourceRecord& r) {
        if (r.AutoRefreshAfterScan)
            r.AutoRefreshAfterScan = value;
        else
            r.AutoRefresh = value;
    });
}

void SetSourceMetaFilename(uint32_t sourceId, bool value) {
    ChangeSourceRecord(sourceId, [&](SSourceRecord& r) { r.MetaFilename = value; });
}

void SetSourceIgnore(uint32_t sourceId, bool ignore, bool ignoreUser) {
    ChangeSourceRecord(sourceId, [&](SSourceRecord& r) {
        r.Ignore = ignore;
        r.IgnoreUser = ignoreUser;
    });
    ListsHost().NotifyMediaServerContent();
}

// ---- Bodies ----

namespace {

// What a source's first folder answers: 0 a local folder (or any other path
// that needs no server), the source's kind for a network source that
// answers, -1 one that does not.
constexpr int32_t kReachableLocal = 0;
constexpr int32_t kReachableUpnp = 2;
constexpr int32_t kNotReachable = -1;

int32_t CheckSourceReachable(const fs::SSourcePath& top) {
    const std::string& path = top.path;
    const int kind = top.kind;
    if (!top.IsNetwork()) return kReachableLocal;
    // A media server answers with the source's folder; its cached listings
    // are dropped on the way, so the scan reads what it serves now.
    if (fs::ReachOf(kind) == fs::EKindReach::kServerListed) {
        return fs::UpnpSourceAnswers(path) ? kReachableUpnp : kNotReachable;
    }
    // A share or server answers when its client lists the folder; the answer
    // is the source's kind (1 SMB, 3 FTP, 4 SFTP, 5 WebDAV).
    return fs::DirectoryExists(path.c_str(), static_cast<uint32_t>(path.size()), top.kind)
               ? kind
               : kNotReachable;
}

// A folder the scan reads from the device (not a network server and not the
// device library).
bool IsLocalFolder(const fs::SSourcePath& folder) {
    return !folder.IsNetwork() && !folder.Is(fs::kSourceDeviceLibrary);
}

// True when every local folder of the list exists and can be listed: a
// folder that is gone (an unplugged disk) must not empty its source.
bool LocalFoldersListable(const std::vector<std::string>& folders) {
    for (const std::string& text : folders) {
        if (text.empty()) continue;
        const fs::SSourcePath folder(text);
        if (!IsLocalFolder(folder)) continue;
        oxa::fs::dir_list probe;
        // A listable local folder always holds "." and "..".
        if (!fs::DirectoryExists(folder.c_str(), 0, folder.kind) ||
            fs::ListDirectory(probe, folder.path, 0, 0, folder.kind) == 0)
            return false;
    }
    return true;
}

// How long the look at a server that did not list a folder waits for its
// port to take a connection.
constexpr int kServerProbeMs = 2000;

// Whether the server of a share or server folder takes a TCP connection at
// its port: what tells a server away from one that refused the login or has
// no such folder. A LAN host's learnt address serves its SMB name.
bool ServerTakesConnections(const std::string& url) {
    util::SNetUrl split;
    if (!util::SplitNetUrl(url, split) || split.host.empty()) return false;
    std::string host = split.host;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (split.scheme == "smb") {
        const std::string learnt = smb::LanHostAddress(host);
        if (!learnt.empty()) host = learnt;
    }
    const uint16_t port = split.port != 0 ? split.port : util::DefaultPortOf(split.scheme);
    return util::TakesTcpConnection(host, port, kServerProbeMs);
}

// A source's folder on a share or server that did not answer its check,
// named without its login and with what is known of why: a server that
// takes no connection is away; one that does refused the login or has no
// such folder.
void LogSourceFolderUnanswered(const std::string& path) {
    oxalcp::CLog* log = util::GetLogger();
    if (log == nullptr) return;
    const std::string shown = fs::UrlWithoutCredentials(path);
    if (ServerTakesConnections(path))
        log->print(oxalcp::level_warning, "MP",
                   "scan: %s cannot be listed (the login refused or the folder gone)",
                   shown.c_str());
    else
        log->print(oxalcp::level_warning, "MP", "scan: %s: server not reachable", shown.c_str());
}

// True when the server of every network folder of the list answers; the
// first that does not is named in the log. A rescan that is not made in
// place takes the source's rows out before its walk: a source of a local
// folder and a share (the local folder first) would otherwise lose the
// share's songs to a rescan while the share is away.
bool ServersAnswer(const std::vector<std::string>& folders) {
    for (const std::string& text : folders) {
        if (text.empty()) continue;
        const fs::SSourcePath folder(text);
        if (CheckSourceReachable(folder) != kNotReachable) continue;
        if (fs::IsShareKind(folder.kind)) LogSourceFolderUnanswered(folder.path);
        return false;
    }
    return true;
}

// A folder on a share or server (SMB, FTP, SFTP, WebDAV; not a media
// server).
bool IsShareFolder(const std::string& folder) {
    return fs::IsShareKind(fs::ClassifyUrl(folder.c_str()));
}

// A rescan of a source on shares or servers alone, of the folders it has,
// is made in place: the files found are written again over their rows.
bool RescansInPlace(CDb& db, uint32_t sourceId, const std::vector<std::string>& folders) {
    std::vector<std::string> stored;
    if (!db.GetTopLevelFolders(sourceId, stored)) return false;
    std::vector<std::string> given = folders;
    std::sort(given.begin(), given.end());
    std::sort(stored.begin(), stored.end());
    if (given.empty() || given != stored) return false;
    return std::all_of(given.begin(), given.end(), IsShareFolder);
}

// After a whole in-place walk: the files, pictures and play lists the
// source's server no longer holds go, as a refresh takes them out (nothing
// while the server does not answer). False when the server stopped
// answering on the way: the scan is not done.
bool TakeOutWhatIsGone(CDb& db, uint32_t sourceId, const fs::SSourcePath& top) {
    if (CheckSourceReachable(top) == kNotReachable) return false;
    CDb::DirListCache listings;
    std::unordered_set<std::string> songs;
    std::map<std::string, uint64_t> pictures;
    std::unordered_set<std::string> lists;
    db.CheckPlaylistFiles(sourceId, listings, songs, pictures);
    db.CheckPlaylistExtFiles(sourceId, listings, lists);
    db.RemoveOrphans(false, 0);
    return CheckSourceReachable(top) != kNotReachable;
}

// The scan token: a body sets it to its source before the walk and clears it
// after; the player withdraws it to stop the walk.
void SetToken(uint32_t sourceId) { ListsHost().ExchangeScanToken(sourceId); }
bool TokenNames(uint32_t sourceId) { return ListsHost().GetScanToken() == sourceId; }

// The scan mark of a body: set when made, cleared when it goes, on every path.
class CScanMark {
public:
    CScanMark(uint32_t sourceId, bool refresh) : sourceId_(sourceId), refresh_(refresh) {
        ListsHost().PostSourceScanState(sourceId_, refresh_, true);
    }
    ~CScanMark() { ListsHost().PostSourceScanState(sourceId_, refresh_, false); }
    CScanMark(const CScanMark&) = delete;
    CScanMark& operator=(const CScanMark&) = delete;

private:
    uint32_t sourceId_;
    bool refresh_;
};

}  // namespace

uint32_t RunNewSource(const SourceFolderList* folders, bool notify, const char* name) {
    CDb* db = ListsHost().LibraryDatabase();
    if (db == nullptr) return 0;
    CPlayList list;
    const bool network = folders != nullptr && !folders->empty() &&
                         fs::IsNetworkKind(fs::ClassifyUrl(folders->front().c_str()));
    {
        // The row, its open scan and its top folders are committed together:
        // a start after a kill finds either no source (and makes it again)
        // or one whose folders it can scan again.
        CDb::TransactionScope scope(db->GetConnection());
        const bool stored = CreateSourceRecord(&list, 0, name);
        if (stored) {
            const auto id = static_cast<uint32_t>(list.id);
            StoreOpenScan(*db, id, SSourceRecord{}, true);
            if (folders != nullptr) {
                for (const std::string& folder : *folders) {
                    if (!folder.empty())
                        db->SetTopLevelFolder(id, folder_scan::PathId(folder), folder);
                }
            }
        }
        if (!stored || scope.End() != 0) return 0;
    }
    const auto sourceId = static_cast<uint32_t>(list.id);
    ListsHost().PostSourceModified(sourceId, true, false);
    CScanMark mark(sourceId, false);

    SFolderScanContext context;
    InitScanContext(context);
    SetToken(sourceId);
    if (folders == nullptr || folders->empty()) {
        SetToken(0);
        db->Optimize();
        StoreFinishedScan(sourceId, true);
    } else {
        bool all = true;
        for (const std::string& folder : *folders) {
            if (!folder.empty())
                all = ScanSourceFolder(&list, context, folder, notify, nullptr) && all;
        }
        SetToken(0);
        // A scan that did not get through (stopped, or a folder that failed)
        // stays open: the next start scans the source again.
        if (all) {
            db->Optimize();
            StoreFinishedScan(sourceId, true);
        } else {
            db->RemoveOrphans(true, 0);
        }
    }
    FinishScanContext(context);
    if (network) ListsHost().PostNetStateCheck(false, false, false);
    return sourceId;
}

void RunSourceRescan(uint32_t sourceId, const SourceFolderList* given, bool notify) {
    CScanMark mark(sourceId, false);
    CDb* db = ListsHost().LibraryDatabase();
    if (db == nullptr) return;
    std::vector<std::string> folders;
    if (given != nullptr)
        folders = *given;
    else
        db->GetTopLevelFolders(sourceId, folders);
    SSourceRecord record;
    const bool known = db->GetPlaylistOptions(sourceId, record, true);
    if (folders.empty()) {
        // Nothing left to scan: an open scan of the source has nothing to do.
        if (known && record.AutoRefreshAfterScan)
            StoreFinishedScan(sourceId, *record.AutoRefreshAfterScan);
        return;
    }
    const fs::SSourcePath first(folders.front());
    if (!ServersAnswer(folders)) {
        ListsHost().PostNetStateCheck(true, false, false);
        return;
    }
    if (!LocalFoldersListable(folders)) return;

    // What the source gets back once this scan (or the one it takes over
    // from) finishes.
    const bool autoRefreshAfter = record.AutoRefreshAfterScan.value_or(record.AutoRefresh);
    record.AutoRefreshAfterScan.reset();
    // Open before anything is taken out, so a kill on the way leaves a
    // source the next start scans again.
    StoreOpenScan(*db, sourceId, record, autoRefreshAfter);
    SFolderScanContext context;
    InitScanContext(context);
    std::unordered_set<uint64_t> knownSongs;
    db->CollectPlaylistTrackIds(sourceId, knownSongs);
    context.knownTracks = &knownSongs;
    // A share's server may go away in the middle of the walk: its rows stay
    // until a whole walk has written every file again, and only then is
    // what it no longer holds taken out, by the file check a refresh makes.
    const bool inPlace = RescansInPlace(*db, sourceId, folders);
    if (!inPlace) db->RemovePlaylist(sourceId, &folders, false);

    CPlayList list;
    {
        // Made again with its name and options in one step: the row is
        // never without them.
        CDb::TransactionScope scope(db->GetConnection());
        CreateSourceRecord(&list, sourceId, nullptr);
        StoreOpenScan(*db, sourceId, record, autoRefreshAfter);
    }

    SetToken(sourceId);
    bool all = true;
    for (const std::string& folder : folders) {
        if (!folder.empty()) all = ScanSourceFolder(&list, context, folder, notify, &record) && all;
    }
    if (inPlace && all) all = TakeOutWhatIsGone(*db, sourceId, first);
    SetToken(0);
    // A rescan that did not finish (a withdrawn token, a folder that failed)
    // leaves the user's ratings and statistics alone and stays open: a source
    // emptied by a cancelled rescan gets its songs back with the next one, at
    // the latest at the next start. One that finished gives the source its
    // options back.
    if (all) {
        db->Optimize();
        record.AutoRefresh = autoRefreshAfter;
        db->SetPlaylistOptions(sourceId, record);
    } else {
        db->RemoveOrphans(false, 0);
        StoreOpenScan(*db, sourceId, record, autoRefreshAfter);
        // A server that went away in the middle keeps the source's rows; the
        // network check (after the record above is stored, which it then
        // changes) switches the source off.
        if (inPlace && CheckSourceReachable(first) == kNotReachable)
            ListsHost().PostNetStateCheck(true, false, false);
    }
    FinishScanContext(context);
}

bool RunSourceRefresh(uint32_t sourceId) {
    CScanMark mark(sourceId, true);
    CDb* db = ListsHost().LibraryDatabase();
    if (db == nullptr) return false;
    std::vector<SSourceFolder> tops;
    if (!db->GetTopLevelFolderEntries(sourceId, tops) || tops.empty()) return false;
    std::vector<std::string> paths;
    for (const SSourceFolder& top : tops) paths.push_back(top.path);
    const fs::SSourcePath first(paths.front());
    if (CheckSourceReachable(first) == kNotReachable) {
        if (fs::IsShareKind(first.kind)) LogSourceFolderUnanswered(first.path);
        ListsHost().PostNetStateCheck(true, false, false);
        return false;
    }
    if (!LocalFoldersListable(paths)) return false;

    SetToken(sourceId);
    SSourceRecord record;
    db->GetPlaylistOptions(sourceId, record, false);

    CDb::DirListCache listings;
    // What is still there is not added again: the checks put it straight
    // into the sets of paths the walk leaves out.
    auto music = std::make_shared<std::unordered_set<std::string>>();
    auto playlists = std::make_shared<std::unordered_set<std::string>>();
    std::map<std::string, uint64_t> picturePaths;
    // A file written since its row (its tags edited by another program) is
    // read again by the walk, in place: same id, its ratings and plays kept.
    CDb::CChangedFiles changedFiles;
    uint32_t changes =
        db->CheckPlaylistFiles(sourceId, listings, *music, picturePaths, &changedFiles);
    changes += db->CheckPlaylistExtFiles(sourceId, listings, *playlists);
    std::unordered_set<uint64_t> changed;
    if (TokenNames(sourceId)) {
        auto ignoredFolders = std::make_shared<std::unordered_set<uint64_t>>();
        std::unordered_set<std::string> ignoredMusic;
        db->GetIgnoredTrackPaths(ignoredMusic);
        db->GetIgnoredExtPlaylistPaths(*playlists);
        db->GetIgnoredFolderIds(*ignoredFolders);
        changes += db->RemoveOrphans(true, 0);
        std::unordered_map<uint64_t, SStoredFolder> knownFolders;
        db->GetStoredFolders(knownFolders);
        // The files' times were read beside all of the above. The ignore
        // list joins the paths left out after them: an ignored file stays
        // out, changed or not.
        for (const auto& [id, path] : changedFiles.Take()) {
            changed.insert(id);
            music->erase(path);
        }
        music->merge(ignoredMusic);
        if (TokenNames(sourceId)) {
            // Open while it adds: killed on the way, the next start scans the
            // source again. An open scan it met stays open after it (a
            // refresh does not finish a rescan).
            StoreOpenScan(*db, sourceId, record,
                          record.AutoRefreshAfterScan.value_or(record.AutoRefresh));
            std::unordered_set<std::string> pictures;
            for (const auto& picture : picturePaths) pictures.insert(picture.first);
            SFolderScanContext context;
            InitScanContext(context);
            context.sourceId = sourceId;
            context.ignoredMusic = std::move(music);
            context.ignoredPlaylists = std::move(playlists);
            context.ignoredFolders = std::move(ignoredFolders);
            context.ignoredArt = &pictures;
            context.quietFolders = &knownFolders;
            context.checkedListings = &listings;
            context.metaFromFileName = record.MetaFilename;
            // Read again, not added: no recently-added mark.
            context.knownTracks = &changed;
            for (const SSourceFolder& top : tops) {
                if (top.path.empty()) continue;
                context.parentFolderId = top.guid;
                SScanShared shared;
                shared.db = db;
                shared.transaction = std::make_unique<CDb::TransactionScope>(db->GetConnection());
                context.shared = &shared;
                ScanFolder(context, top.path, 0);
                shared.Close();
                context.shared = nullptr;
            }
            changes += static_cast<uint32_t>(context.filesAdded + context.playlistsAdded +
                                             context.artLinked + context.foldersDone);
            // A file read again may have left its album, artist or genre
            // without tracks.
            if (!changed.empty() && context.filesAdded != 0 && TokenNames(sourceId))
                changes += db->RemoveOrphans(true, 0);
            if (TokenNames(sourceId)) {
                SetToken(0);
                if (changes != 0) db->Optimize();
            }
            db->SetPlaylistOptions(sourceId, record);
            FinishScanContext(context);
        }
    }
    // A share's server that went away on the way had nothing taken out; the
    // network check switches the source off.
    if (first.IsShare() && CheckSourceReachable(first) == kNotReachable)
        ListsHost().PostNetStateCheck(true, false, false);
    return changes != 0;
}

}  // namespace ovix::mp
