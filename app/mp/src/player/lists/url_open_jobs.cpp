// The background opens of URLs and network tracks: what a URL is (a play list
// or one stream) is decided, a web stream's station information and MIME
// type are asked for, and the track's file is opened through the player's
// file factory, all on the task processor's thread, so that the network's
// round trips never hold the main thread. The player makes the sound of the
// opened file when the result arrives (player task 53), and drops it when a
// newer request came meanwhile.
//
// Threads: the posts on the main thread; the handlers on "mp:task_proc".
#include "player/lists/url_open_jobs.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "fs/content_type.h"
#include "fs/file_dispatch.h"
#include "fs/icy_probe.h"
#include "fs/read_ahead_file.h"
#include "fs/url_file.h"
#include "kinds/file_kinds.h"
#include "kinds/playlist_file.h"
#include "online/install.h"
#include "online/task_processor.h"
#include "online/task_records.h"
#include "oxalib/hash.h"
#include "oxalib/interfaces.h"
#include "oxalib/oxalcp/log.h"
#include "oxalib/text.h"
#include "player/core/core_part.h"
#include "player/core/opened_list.h"
#include "player/core/player_instance.h"
#include "player/core/process_services.h"
#include "player/lists/lists_part.h"
#include "player/lists/lists_part_data.h"
#include "player/ports/lists_ports.h"
#include "player/state/settings_block.h"
#include "player/tasks/stream_record.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"
#include "playlists/list_export.h"
#include "playlists/playlist_reader.h"
#include "services/app_log.h"
#include "shares/web_files.h"
#include "tracks/playlist_record.h"
#include "tracks/stream_source.h"
#include "tracks/track_text.h"
#include "upnp/upnp_files.h"
#include "util/places/source_path.h"
#include "util/places/url_coding.h"
#include "util/places/url_schemes.h"

namespace ovix::mp {

namespace {

constexpr const char* kOpenUrlKey = "SRC<url>";
constexpr const char* kOpenFileKey = "SRC<file>";
// An SMB track waits this long for a running host-name or network-state job
// before it is tried again, at most this many times.
constexpr uint32_t kSmbRetryDelayMs = 1000;
constexpr uint8_t kSmbRetryLimit = 30;
// Pooled web connections idle longer than this are closed; the sweep comes
// back after the interval while any are left.
constexpr int64_t kWebIdleMs = 240000;
constexpr uint32_t kWebSweepIntervalMs = 120000;
// A station's information is asked this many times before a fetch gives up.
constexpr int kStreamInfoAttempts = 3;
// What a web stream reads ahead here before the player makes its sound:
// the engine's look at the format's first frames then reads from memory
// instead of waiting for the server on the main thread. Bounded in time, so
// that a server trickling its first bytes still gets played.
constexpr uint32_t kStreamReadAheadBytes = 65536;
constexpr int64_t kStreamReadAheadMs = 10000;
// The most a station's first look at its format may read here and keep for
// the sound's own (FFmpeg's probe takes up to a MiB, its stream analysis a
// few seconds of sound).
constexpr uint32_t kStationLookBytes = 8u << 20;

// What a station probe follows: station information at all ("NetMeta") and
// the capitalisation switches for artists and titles.
fs::SIcyProbeOptions StreamProbeOptions(const CPlayerLists& player) {
    fs::SIcyProbeOptions options;
    options.stationInfo = player.Ports().Settings().NetMeta;
    options.capitaliseArtist = (player.TagNormFlags() & util::kNormCapArtist) != 0;
    options.capitaliseTitle = (player.TagNormFlags() & util::kNormCapTitle) != 0;
    return options;
}

// With station information off a station is asked nothing beyond what its
// address and its HEAD answer tell: the content-type fallback's probe is
// left out too.
uint32_t MimeFlags(const CPlayerLists* player) {
    return player == nullptr || !player->Ports().Settings().NetMeta ? fs::kMimeNoProbe : 0;
}

// A share file (SMB, FTP, SFTP): the background open's copy of it can make
// the first cue track's sound.
bool IsShareFile(const fs::SSourcePath& source) {
    return source.Is(fs::kSourceSmb) || source.Is(fs::kSourceFtp) || source.Is(fs::kSourceSftp);
}

// Share files and media server tracks: their reads wait for a server (an
// SMB one also for another thread's call into the library, which takes one
// call at a time; a media server's track is its web answer).
bool IsServerFile(const fs::SSourcePath& source) {
    return IsShareFile(source) || source.Is(fs::kSourceUpnp);
}

// A web file (an http or https URL, a WebDAV server's file) rather than a
// station: the server named its size. A station's endless answer names none,
// and a look at its tags would wait for its sound.
bool IsWebFileOpen(bool httpOpen, ovix::IFile* file) {
    return httpOpen && file != nullptr && file->GetSize() > 0;
}

// Reads the cue sheet in the tags of the share, media server or web file
// `url`, opened and read ahead as `file`, from what was read (a web file's
// first `heldBytes`, its read-ahead; all a share file holds): its tracks
// stand in the file beside it on the share or server, the last one to the
// end the file's format tells. The file is left at its start, open for the
// sound.
bool ReadShareCueSheet(ovix::IFile* file, const std::string& url, CPlaylistFile& sheet,
                       int64_t heldBytes = -1) {
    int64_t lengthMs = 0;
    ovix::auto_deref_ptr<util::ITagCollection> tags;
    {
        // The look is closed before the file goes back to its start.
        ovix::auto_deref_ptr<ovix::IFile> look(fs::NewLookAt(file, heldBytes));
        if (!look) return false;
        tags.reset(util::ReadTagsOfOpenFile(look.get(), url, &lengthMs));
    }
    file->Seek(0, ovix::kSeekBegin);
    if (!tags) return false;
    const bool read =
        playlists::ReadEmbeddedCueSheet(tags.get(), FolderOfPath(url), FileNameOfPath(url), &sheet);
    if (read) sheet.total = lengthMs;
    return read;
}

// ": login refused" and the like after "cannot be opened", or nothing when
// the reason is not known.
std::string Because(util::EOpenFailure why) {
    const char* words = util::OpenFailureText(why);
    return words != nullptr ? std::string(": ") + words : std::string();
}

void LogOpenInfo(const char* format, const std::string& a, const std::string& b) {
    if (oxalcp::CLog* log = util::GetLogger()) log->information("MP", format, a.c_str(), b.c_str());
}

// Hands the outcome to the player: the opened file (or none; its reference
// taken over) under the name the player waits for.
void PostOpened(const std::string& name, const std::string& url, ovix::IFile* file,
                const std::string& mime, bool stream, bool play, bool standalone,
                const int64_t* resume = nullptr, bool preload = false, bool refused = false,
                util::EOpenFailure why = util::EOpenFailure::kUnknown) {
    ovix::auto_deref_ptr<ovix::IFile> owned(file);
    CPlayerLists* player = GetPlayerPart<CPlayerLists>();
    if (player == nullptr) return;
    STaskPayload<kTaskSourceOpened>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskSourceOpened>(RegisteredTaskBody(kTaskSourceOpened), &payload);
    if (payload == nullptr) {
        ReleaseTask(task);
        return;
    }
    payload->source = owned.detach();
    payload->name = new std::string(name);
    payload->values = new std::map<std::string, std::string>{
        {"url", url}, {"mime", mime}, {"stream", stream ? "1" : "0"}};
    if (refused) (*payload->values)["refused"] = "1";
    if (why != util::EOpenFailure::kUnknown)
        (*payload->values)["why"] = std::to_string(static_cast<int>(why));
    if (resume != nullptr && (resume[0] != 0 || resume[1] != 0)) {
        (*payload->values)["resume-progress"] = std::to_string(resume[0]);
        (*payload->values)["resume-position"] = std::to_string(resume[1]);
    }
    SSourceOpenedArgs args{};
    args.play = play ? 1 : 0;
    args.standalone = standalone ? 1 : 0;
    args.preload = preload ? 1 : 0;
    std::memcpy(payload->args, &args, sizeof args);
    player->Ports().PostTask(task);
}

// Hands a play list of several entries to the player, which plays them as
// its queue when it still waits for this name.
void PostListPlay(const std::string& name, std::unique_ptr<SOpenedList> list, bool play) {
    CPlayerLists* player = GetPlayerPart<CPlayerLists>();
    if (player == nullptr) return;
    STaskPayload<kTaskPlayRequest>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskPlayRequest>(BodyOf<&CPlayerCore::PlayRequestTask>, &payload);
    if (payload == nullptr) {
        ReleaseTask(task);
        return;
    }
    payload->name = new std::string(name);
    payload->record = list.release();
    // The request's flag bytes: not cancelled, then whether it skips the
    // start (the inverse of play).
    payload->args[1] = static_cast<std::byte>(play ? 0 : 1);
    player->Ports().PostTask(task);
}

// Whether the player still waits for this name (a newer open replaced it
// otherwise).
bool StillPending(const std::string& name) {
    CPlayerLists* player = GetPlayerPart<CPlayerLists>();
    if (player == nullptr) return false;
    const auto hash = static_cast<int64_t>(
        oxa::hash::hash_bytes(name.data(), static_cast<uint32_t>(name.size())));
    return player->Ports().PendingOpen() == hash;
}

// An open job's name while its URL opens wait (CUrlOpenWanted): a server that
// answers and then holds back its bytes would keep this thread, and every
// open queued behind it, waiting for the open's whole bound, though a newer
// open has replaced it.
struct SOpenWanted {
    std::string name;
    bool preload = false;
};

bool OpenStillWanted(const void* context) {
    const auto* open = static_cast<const SOpenWanted*>(context);
    return BackgroundOpenWanted(open->name, open->preload);
}

}  // namespace

bool BackgroundOpenWanted(const std::string& name, bool preload) {
    if (util::IsShuttingDown()) return false;
    if (!preload) return StillPending(name);
    // A preload is wanted while the player awaits its answer (it was not
    // cleared or replaced since) and no other open is awaited: a user's
    // next choice, queued behind it on this thread, ends it.
    CPlayerLists* player = GetPlayerPart<CPlayerLists>();
    if (player == nullptr) return false;
    const auto hash = static_cast<int64_t>(
        oxa::hash::hash_bytes(name.data(), static_cast<uint32_t>(name.size())));
    const int64_t pending = player->Ports().PendingOpen();
    return player->Ports().AwaitedPreload() == hash && (pending == 0 || pending == hash);
}

namespace {

// The first sweep of the pooled web connections after a web open; it posts
// itself again while connections are left.
void ScheduleWebSweep(CTaskProcessor& processor) {
    if (processor.IsQueuedOrRunning(kBgSweepUrlConnections)) return;
    SEmptyTask record;
    record.head.handler = &OnSweepUrlConnections;
    if (oxautil::EventObject* task = NewTask(kBgSweepUrlConnections, record))
        processor.PostReplaceDelayed(task, kWebSweepIntervalMs);
}

// The entry the last web play list handed on to be opened in its place:
// the open that follows is that entry's. An entry whose answer is a play
// list again, which only its type tells (an address without an extension),
// ends there: a list naming itself, or two naming each other, would go round
// for ever.
std::mutex g_list_entry_mutex;  // guards g_list_entry
std::string g_list_entry;

void NoteListEntry(const std::string& entry) {
    std::lock_guard<std::mutex> lock(g_list_entry_mutex);
    g_list_entry = entry;
}

// Whether `url` is the entry a play list handed on last; the note is
// spent either way, so any other open starts afresh.
bool TakeListEntry(const std::string& url) {
    std::lock_guard<std::mutex> lock(g_list_entry_mutex);
    return std::exchange(g_list_entry, std::string()) == url;
}

// Reads the web play list at `url` and hands its single entry to the player
// to open in its place. A list of several entries, or one whose entry is a
// play list again (by its name, or `nested`: `url` is a list's entry itself),
// is reported as a stream that cannot be opened.
void OpenWebPlayList(SOpenStreamTask& record, const std::string& url, int32_t kind, bool nested) {
    CPlaylistFile list;
    list.kind = kind;
    bool read = false;
    util::EOpenFailure why = util::EOpenFailure::kUnknown;
    if (nested) {
        // Nothing is asked of the server again.
    } else if (ovix::auto_deref_ptr<ovix::IFile> file{CFileURL::Create(0, nullptr)}) {
        if (file->Open(url.c_str(), "rb", 0) == 0) {
            read = list.Open(url, url, file.get());
        } else {
            why = CFileURL::FailureOf(file.get());
        }
    }
    CPlayerLists* player = GetPlayerPart<CPlayerLists>();
    if (read && list.entries.size() == 1 && list.entries[0] != nullptr && player != nullptr) {
        const std::string entry = list.entries[0]->folder.empty()
                                      ? list.entries[0]->path
                                      : list.entries[0]->folder + "/" + list.entries[0]->path;
        if (util::IsNetStreamUrl(entry.c_str()) && !IsPlaylistFileKind(PlaylistKindOfPath(entry))) {
            LogOpenInfo("open: the play list \"%s\" plays its entry \"%s\"",
                        fs::UrlWithoutCredentials(url), fs::UrlWithoutCredentials(entry));
            NoteListEntry(entry);
            player->PostLoadRedirect(entry.c_str(), record.sourceKey, record.openFlags[0] != 0,
                                     record.play != 0, record.resume[0], record.resume[1], nullptr);
            return;
        }
    }
    LogOpenInfo("open: the play list \"%s\" cannot be opened%s", fs::UrlWithoutCredentials(url),
                Because(why));
    if (record.name != nullptr)
        PostOpened(*record.name, url, nullptr, {}, true, record.play != 0, record.openFlags[0] != 0,
                   nullptr, false, false, why);
}

}  // namespace

void OnSweepUrlConnections(CTaskProcessor& processor, oxautil::EventObject& task) {
    if (TaskPayload<SEmptyTask>(task, kBgSweepUrlConnections) == nullptr) return;
    if (fs::SweepWebHandles(kWebIdleMs) == 0 || util::IsShuttingDown()) return;
    SEmptyTask record;
    record.head.handler = &OnSweepUrlConnections;
    if (oxautil::EventObject* next = NewTask(kBgSweepUrlConnections, record))
        processor.PostReplaceDelayed(next, kWebSweepIntervalMs);
}

void OnFetchStreamInfo(CTaskProcessor&, oxautil::EventObject& task) {
    auto* record = TaskPayload<SFetchStreamInfoTask>(task, kBgFetchStreamInfo);
    if (record == nullptr || record->url == nullptr) return;
    CPlayerLists* player = GetPlayerPart<CPlayerLists>();
    if (player == nullptr) return;
    const fs::SIcyProbeOptions options = StreamProbeOptions(*player);
    fs::SIcyStreamInfo info;
    bool fetched = false;
    for (int attempt = 0; attempt < kStreamInfoAttempts && !fetched; ++attempt) {
        if (util::IsShuttingDown()) return;
        fetched = fs::ProbeStreamInfo(*record->url, info, options);
    }
    player = GetPlayerPart<CPlayerLists>();
    if (!fetched || player == nullptr) return;
    auto* fetchedRecord = new SStreamRecord;
    fetchedRecord->trackId = static_cast<int64_t>(record->id);
    fetchedRecord->info = std::move(info);
    STaskPayload<kTaskStreamInfo>* payload = nullptr;
    oxautil::EventObject* posted =
        MakeTaskOf<kTaskStreamInfo>(RegisteredTaskBody(kTaskStreamInfo), &payload);
    if (payload == nullptr) {
        fetchedRecord->Destroy();
        ReleaseTask(posted);
        return;
    }
    payload->record = fetchedRecord;
    player->Ports().PostTask(posted);
}

void OnOpenUrl(CTaskProcessor& processor, oxautil::EventObject& task) {
    auto* record = TaskPayload<SOpenUrlTask>(task, kBgOpenUrl);
    if (record == nullptr || record->url == nullptr || record->name == nullptr) return;
    const SOpenWanted wantedOpen{*record->name, false};
    const CUrlOpenWanted::Scope wanted(&OpenStillWanted, &wantedOpen);
    const std::string& url = *record->url;
    // Follows the record's URL: a list of one entry puts the entry there.
    fs::SSourcePath source(url);
    int32_t kind = PlaylistKindOfPath(url);
    if (util::IsNetStreamUrl(url.c_str())) {
        std::string mime;
        if (fs::ResolveMimeType(url, mime, MimeFlags(GetPlayerPart<CPlayerLists>()))) {
            const int32_t byMime =
                FileKindOfMimeType(mime.c_str(), static_cast<uint32_t>(mime.size()));
            if (byMime > 1) kind = byMime;
        }
    }
    // An opened URL comes percent-encoded; the SMB and SFTP layers take the
    // plain path, as the library keeps it.
    const bool plainShare = source.Is(fs::kSourceSmb) || source.Is(fs::kSourceSftp);
    bool plain = false;
    // So does a track on this device, as the path OpenUrlTask made of a path
    // or file URL: it is opened by its plain path, or a folder holding a
    // blank or a letter beyond ASCII is not found. (A list's entry below is
    // a plain path already.)
    bool encodedLocal = !url.empty() && url[0] == '/';
    if (IsPlaylistFileKind(kind)) {
        // The list is read here, off the main thread. One that marks itself a
        // stream (HTTP Live Streaming) is opened as one sound; a single entry
        // is opened in its place under the name the player waits for; several
        // go to the player with the list as read.
        std::string listPath = url;
        // A list on this device comes as a percent-encoded path or file URL;
        // it is read, and its folder taken, from the plain path.
        const bool localList = source.IsLocal() || util::HasScheme(url.c_str(), "file://");
        if (plainShare || localList) util::UrlDecode(listPath, url.data(), url.size(), false);
        if (localList && util::HasScheme(listPath.c_str(), "file://")) listPath.erase(0, 7);
        // The plain path is what is opened: its kind is its own.
        const fs::SSourcePath list(listPath);
        auto opened = std::make_unique<SOpenedList>();
        opened->file.kind = kind;
        // A share's list names its tracks beside it: its relative entries
        // stand under its folder there, not on this device; a local list's
        // under its folder here, not where the player was started.
        const bool besideList = IsShareFile(list) || localList;
        if (besideList) opened->file.folder = FolderOfPath(listPath);
        // Opened here rather than by the list's reading, so that a server's
        // refusal says why.
        util::EOpenFailure why = util::EOpenFailure::kUnknown;
        bool opens = false;
        bool read = false;
        {
            ovix::auto_deref_ptr<ovix::IFile> listFile(
                fs::OpenFile(listPath.c_str(), 0, "rb", nullptr, &why, list.kind));
            opens = static_cast<bool>(listFile);
            read = opens && opened->file.Open(listPath, FileNameOfPath(listPath), listFile.get());
        }
        if (!read || opened->file.entries.empty()) {
            if (opens) why = util::EOpenFailure::kUnknown;
            LogOpenInfo("open: \"%s\" cannot be opened as a play list%s",
                        fs::UrlWithoutCredentials(url), Because(why));
            PostOpened(*record->name, url, nullptr, {}, false, record->play != 0, true, nullptr,
                       false, false, why);
            return;
        }
        if ((opened->file.flags & CPlaylistFile::kLiveStreaming) == 0) {
            if (opened->file.entries.size() > 1) {
                PostListPlay(*record->name, std::move(opened), record->play != 0);
                return;
            }
            std::string entry = opened->file.entries.front()->path;
            if (besideList) {
                // The one entry where it stands on the share, as the list's
                // fill would place it.
                uint8_t standalone = 0;
                opened->file.ResolveEntryPaths();
                GetPlaylistEntryPath(opened->file, 0, entry, standalone);
                plain = plainShare;
            }
            *record->url = entry;
            source.Assign(entry);
            encodedLocal = false;
        }
    }
    SOpenStreamTask next;
    next.head.handler = &OnOpenStream;
    if (!plain && (source.Is(fs::kSourceSmb) || source.Is(fs::kSourceSftp) || encodedLocal)) {
        std::string decoded;
        util::UrlDecode(decoded, url.data(), url.size(), false);
        *record->url = decoded;
    }
    next.url = std::exchange(record->url, nullptr);
    next.name = std::exchange(record->name, nullptr);
    next.sourceKey = util::IsNetStreamUrl(next.url->c_str()) ? kOpenUrlKey : kOpenFileKey;
    next.openFlags[0] = 1;  // alone, not a list's entry
    next.openFlags[1] = 1;
    next.play = record->play;
    oxautil::EventObject* posted = NewTask(kBgOpenStream, next);
    if (posted == nullptr) {
        delete next.url;
        delete next.name;
        return;
    }
    processor.Post(posted);
}

void OnOpenStream(CTaskProcessor& processor, oxautil::EventObject& task) {
    auto* record = TaskPayload<SOpenStreamTask>(task, kBgOpenStream);
    if (record == nullptr || record->name == nullptr) return;
    if (record->url == nullptr || record->url->empty()) {
        PostOpened(*record->name, {}, nullptr, {}, false, record->play != 0,
                   record->openFlags[0] != 0, nullptr, record->preload != 0);
        return;
    }
    const std::string url = *record->url;
    // (A preload never opens a play list: it leaves the note to the open.)
    const bool listEntry = record->preload == 0 && TakeListEntry(url);
    const SOpenWanted wantedOpen{*record->name, record->preload != 0};
    const CUrlOpenWanted::Scope wanted(&OpenStillWanted, &wantedOpen);
    const fs::SSourcePath source(url);
    const bool httpOpen = util::IsHttpUrl(url.c_str());
    const bool urlKey =
        record->sourceKey != nullptr && oxa::strings::equals_nocase(record->sourceKey, kOpenUrlKey);
    const bool probing = urlKey && httpOpen && !util::IsLocalNetStreamUrl(url.c_str());
    const bool stream = urlKey || util::IsStreamingSchemeUrl(url.c_str());
    std::string mime;
    bool station = false;
    if (probing) {
        CPlayerLists* player = GetPlayerPart<CPlayerLists>();
        fs::SIcyStreamInfo info;
        if (player != nullptr && fs::ProbeStreamInfo(url, info, StreamProbeOptions(*player))) {
            station = true;
            if (info.content_subtype.size() > 1) mime = "audio/" + info.content_subtype;
            LogOpenInfo("stream: station \"%s\", title \"%s\"", info.name, info.title);
        }
        if (mime.empty()) fs::ResolveMimeType(url, mime, MimeFlags(GetPlayerPart<CPlayerLists>()));
        if (mime == "audio/ogg" && url.find("opus") != std::string::npos) mime = "audio/opus";
    }
    // A web play list (a directory's station link, "….pls?id=…"): its one
    // entry is opened instead, through the player's load again (task 114).
    if (httpOpen) {
        int32_t kind = PlaylistKindOfPath(url);
        if (!IsPlaylistFileKind(kind) && !mime.empty()) {
            const int32_t byMime =
                FileKindOfMimeType(mime.c_str(), static_cast<uint32_t>(mime.size()));
            if (IsPlaylistFileKind(byMime)) kind = byMime;
        }
        if (IsPlaylistFileKind(kind) && record->preload != 0) {
            // A play list is no sound to link: its entry opens at the switch.
            PostOpened(*record->name, url, nullptr, mime, stream, false, false, nullptr, true);
            return;
        }
        if (IsPlaylistFileKind(kind)) {
            OpenWebPlayList(*record, url, kind, listEntry);
            return;
        }
    }
    // The connection, the log-in and the first bytes happen here; the sound
    // made of the file on the main thread reads from what is open.
    // A media server the control point, just started, has not heard yet is
    // asked for first, here off the main thread.
    if (source.Is(fs::kSourceUpnp)) fs::UpnpAwaitServer(url);
    util::EOpenFailure why = util::EOpenFailure::kUnknown;
    ovix::auto_deref_ptr<ovix::IFile> file(fs::OpenFile(
        url.c_str(), 0, "rb", mime.empty() ? nullptr : mime.c_str(), &why, source.kind));
    if (httpOpen) ScheduleWebSweep(processor);
    // A web file whose server named a length it can be held whole in (a
    // track by its URL, a WebDAV source's) is read ahead below as a share
    // file is: its sound's load of it whole would otherwise read the rest
    // from the server on the main thread. A station (an answer of no length,
    // one with "icy-" headers, or a length no file of sound has) only has
    // its first bytes read ahead: it never ends.
    const int64_t webSize = file && httpOpen && !station ? file->GetSize() : 0;
    const bool webWhole = webSize > 0 && webSize <= fs::SReadAheadLimits{}.wholeBytes;
    int64_t webHeld = -1;
    if (file && httpOpen && !webWhole)
        webHeld = CFileURL::ReadAhead(file.get(), kStreamReadAheadBytes, kStreamReadAheadMs);
    // The shares' host names or reachability being looked at may yet make
    // a failed SMB open succeed.
    const bool lookingAtShares = !file && source.Is(fs::kSourceSmb) &&
                                 (processor.FindJob("mp:task-dns_update") != nullptr ||
                                  processor.FindJob("mp:task-net_state") != nullptr);
    if (lookingAtShares && record->attempts < kSmbRetryLimit && StillPending(*record->name)) {
        // The shares' host names or reachability are being looked at: the
        // open waits for that and is tried again.
        SOpenStreamTask again = *record;
        again.url = std::exchange(record->url, nullptr);
        again.name = std::exchange(record->name, nullptr);
        ++again.attempts;
        if (oxautil::EventObject* next = NewTask(kBgOpenStream, again)) {
            processor.PostDelayed(next, kSmbRetryDelayMs);
        } else {
            delete again.url;
            delete again.name;
        }
        return;
    }
    const bool givenUp = !file && !OpenStillWanted(&wantedOpen);
    // At the quit no open is wanted any more: the quit ended it, no newer one.
    if (givenUp)
        LogOpenInfo(
            "open: \"%s\" %s", fs::UrlWithoutCredentials(url),
            util::IsShuttingDown() ? "ended by the quit" : "given up: a newer open replaced it");
    else if (!file)
        LogOpenInfo("open: \"%s\" cannot be opened%s", fs::UrlWithoutCredentials(url),
                    Because(why));
    if (file && (IsServerFile(source) || webWhole)) {
        // The engine's first look at the format, and its load of a short
        // file whole, then read from memory on the main thread: a server
        // that holds its bytes back (or an SMB call of another thread) keeps
        // this thread waiting, not the player. A newer request stops it.
        const std::string name = *record->name;
        const bool preload = record->preload != 0;
        file.reset(
            fs::ReadAheadNetworkFile(file.detach(), fs::SReadAheadLimits{}, [&name, preload] {
                return util::IsShuttingDown() || (!preload && !StillPending(name));
            }));
    }
    const bool webFile = IsWebFileOpen(httpOpen, file.get());
    if (file && record->openFlags[0] != 0 && record->preload == 0 && (!stream || webFile)) {
        // A file the user opened whose tags carry a cue sheet plays as the
        // queue of its tracks, read here rather than on the main thread: a
        // local file's from its path, a share, media server or web file's
        // from the bytes just read ahead (no download of its own for the
        // sheet; the queue's tracks are then opened by this job too, each as
        // the queue starts it).
        auto sheet = std::make_unique<SOpenedList>();
        bool read = false;
        if (source.IsLocal()) {
            const std::string& path = *record->name;
            read = playlists::ReadEmbeddedCueSheet(nullptr, FolderOfPath(path),
                                                   FileNameOfPath(path), &sheet->file);
        } else if ((IsServerFile(source) || webFile) && StillPending(*record->name)) {
            // A web file not held whole has its sheet read from its first
            // bytes alone: a look past them would ask the server again (a
            // seek there restarts the transfer), which may hold its answer.
            read = ReadShareCueSheet(file.get(), url, sheet->file,
                                     webFile && !webWhole ? std::max<int64_t>(webHeld, 0) : -1);
        }
        if (read && !sheet->file.entries.empty()) {
            if (IsShareFile(source)) {
                // Its first track plays from what was just fetched.
                sheet->held = file.detach();
                sheet->heldUrl = url;
            } else {
                file.reset();
            }
            PostListPlay(*record->name, std::move(sheet), record->play != 0);
            return;
        }
    }
    // A station (a web answer of no length) sends its stream at its own
    // pace, and the engine's first look at its format reads as far as the
    // format needs (FFmpeg's probe of an MP3 stream caught between frames
    // reads 128 KiB, eight seconds of a station without a burst): the sound
    // is made on the main thread, so that look is made here first, through
    // a file that keeps what it read, and the sound's own look reads it
    // from memory.
    if (file && httpOpen && file->GetSize() < 0) {
        const std::string name = *record->name;
        const bool preload = record->preload != 0;
        file.reset(fs::KeepFirstReads(file.detach(), kStationLookBytes, [&name, preload] {
            return util::IsShuttingDown() || (!preload && !StillPending(name));
        }));
        if (CPlayerLists* player = GetPlayerPart<CPlayerLists>())
            player->Ports().LookAtSoundFormat(url.c_str(), file.get(),
                                              stream ? kOpenUrlKey : kOpenFileKey,
                                              mime.empty() ? nullptr : mime.c_str());
        fs::EndKeepingFirstReads(file.get());
    }
    // A server that refused the open (no connection, no log-in, no such
    // file) refuses the same again a moment later: the player's switch to a
    // preloaded track does not ask once more. What opened and then failed
    // (a connection dropped while read) is the switch's to try again.
    // An open given up as no longer wanted was refused by nobody.
    const bool refused = !file && !givenUp && !lookingAtShares && !util::IsShuttingDown();
    PostOpened(*record->name, url, file.detach(), mime, stream, record->play != 0,
               record->openFlags[0] != 0, record->resume, record->preload != 0, refused, why);
}

namespace {

// A load no background open was posted for (no task processor, no task
// made) ends as one that failed.
void EndUnpostedLoad(CPlayerLists& lists) {
    lists.ClearPendingLoad();
    lists.UpdateLoadNotice(false);
}

}  // namespace

void CPlayerLists::PostUrlOpen(const char* url, const char* name, bool play) {
    CTaskProcessor* processor = online::GetTaskProcessor();
    if (processor == nullptr) return EndUnpostedLoad(*this);
    SOpenUrlTask record;
    record.head.handler = &OnOpenUrl;
    record.url = new std::string(url != nullptr ? url : "");
    record.name = new std::string(name != nullptr ? name : "");
    record.play = play ? 1 : 0;
    oxautil::EventObject* task = NewTask(kBgOpenUrl, record);
    if (task == nullptr) {
        delete record.url;
        delete record.name;
        return EndUnpostedLoad(*this);
    }
    // A newer URL replaces one still waiting.
    processor->PostReplace(task);
}

namespace {

// The background open's record for `url` (the play path's and the
// preload's), its texts owned by the record until the job takes them.
SOpenStreamTask OpenStreamRecord(const char* url, const char* sourceKey, int64_t resumeProgress,
                                 int64_t resumePosition) {
    SOpenStreamTask record;
    record.head.handler = &OnOpenStream;
    record.url = new std::string(url != nullptr ? url : "");
    record.name = new std::string(url != nullptr ? url : "");
    record.sourceKey =
        oxa::strings::equals_nocase(sourceKey, kOpenUrlKey) ? kOpenUrlKey : kOpenFileKey;
    record.resume[0] = resumeProgress;
    record.resume[1] = resumePosition;
    return record;
}

// Posts the open; false (the record's texts freed) when no task was made.
bool PostOpenStreamRecord(CTaskProcessor& processor, SOpenStreamTask& record) {
    oxautil::EventObject* task = NewTask(kBgOpenStream, record);
    if (task == nullptr) {
        delete record.url;
        delete record.name;
        return false;
    }
    processor.Post(task);
    return true;
}

}  // namespace

void CPlayerLists::PostStreamOpen(const char* url, const char* sourceKey, bool standalone,
                                  bool play, int64_t resumeProgress, int64_t resumePosition) {
    CTaskProcessor* processor = online::GetTaskProcessor();
    if (processor == nullptr) return EndUnpostedLoad(*this);
    if (ovix::IFile* held = Lists().TakeHeldShare(url)) {
        // The cue sheet's file, fetched by the open that read the sheet: its
        // track's sound is made of that copy, as the job would hand it over.
        held->Seek(0, ovix::kSeekBegin);
        const int64_t resume[2] = {resumeProgress, resumePosition};
        PostOpened(url, url, held, {}, false, play, standalone, resume);
        return;
    }
    SOpenStreamTask record = OpenStreamRecord(url, sourceKey, resumeProgress, resumePosition);
    record.play = play ? 1 : 0;
    record.openFlags[0] = standalone ? 1 : 0;
    if (!PostOpenStreamRecord(*processor, record)) EndUnpostedLoad(*this);
}

bool CPlayerLists::PostPreloadOpen(const char* url, const char* sourceKey, int64_t resumeProgress,
                                   int64_t resumePosition) {
    CTaskProcessor* processor = online::GetTaskProcessor();
    if (processor == nullptr || url == nullptr || *url == 0) return false;
    SOpenStreamTask record = OpenStreamRecord(url, sourceKey, resumeProgress, resumePosition);
    record.preload = 1;
    return PostOpenStreamRecord(*processor, record);
}

}  // namespace ovix::mp
