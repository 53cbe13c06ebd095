// Browser row artwork: the request on the main thread, the resolution as a
// job on the task processor's thread, the answer back to the row as a
// player task (item_artwork.h).
#include "ui/screens/browser/item_artwork.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "db/cache/library_cache.h"
#include "db/db.h"
#include "fs/content_type.h"
#include "fs/file_dispatch.h"
#include "online/install.h"
#include "online/task_processor.h"
#include "online/task_records.h"
#include "oxalib/memory_file.h"
#include "oxalib/oxalcp/log.h"
#include "oxalib/reference_counted.h"
#include "oxalib/text.h"
#include "player/core/player_instance.h"
#include "player/host/interface_screens.h"
#include "player/lists/album_art.h"
#include "player/ports/player_hosts.h"
#include "player/tasks/player_lock.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"
#include "services/app_log.h"
#include "sfx/tag_collection.h"
#include "sfx/tag_item.h"
#include "tracks/stream_source.h"
#include "tracks/track_text.h"
#include "ui/dialogs/library_rows.h"
#include "ui/screens/browser/browser_calls.h"
#include "ui/screens/main/picture_refusal.h"
#include "upnp/upnp_files.h"
#include "util/files/art_files.h"
#include "util/places/url_schemes.h"
#include "util/tables/library_tables.h"
#include "util/text.h"

namespace ovix::mp {

namespace item_art {

namespace {

struct SCachedArt {
    std::string source;
    std::string mime;
};

struct SArtCache {
    std::mutex lock;
    std::array<std::unordered_map<uint64_t, SCachedArt>, kKindCount> kinds;
};

SArtCache& TheCache() {
    static SArtCache cache;
    return cache;
}

bool Cacheable(int32_t kind) { return kind >= 0 && kind < kKindCount; }

}  // namespace

bool FindCached(int32_t kind, uint64_t id, std::string& source, std::string& mime) {
    if (!Cacheable(kind)) return false;
    SArtCache& cache = TheCache();
    std::lock_guard<std::mutex> hold(cache.lock);
    const auto& map = cache.kinds[static_cast<size_t>(kind)];
    const auto found = map.find(id);
    if (found == map.end()) return false;
    source = found->second.source;
    mime = found->second.mime;
    return true;
}

void Cache(int32_t kind, uint64_t id, const std::string& source, const std::string& mime) {
    if (!Cacheable(kind)) return;
    SArtCache& cache = TheCache();
    std::lock_guard<std::mutex> hold(cache.lock);
    cache.kinds[static_cast<size_t>(kind)][id] = {source, mime};
}

void ClearCache() {
    SArtCache& cache = TheCache();
    std::lock_guard<std::mutex> hold(cache.lock);
    for (auto& map : cache.kinds) map.clear();
}

std::string BestArtPath(std::vector<std::string> paths) {
    paths.erase(std::remove(paths.begin(), paths.end(), std::string()), paths.end());
    if (paths.empty()) return {};
    if (paths.size() == 1) return paths.front();
    std::stable_sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        return util::CompareNatural(a.c_str(), b.c_str()) < 0;
    });
    util::SArtCandidates ranked;
    for (size_t i = 0; i < paths.size(); ++i)
        util::ScoreArtFile(ranked, static_cast<int32_t>(i), paths[i], true);
    return ranked.paths.empty() ? paths.front() : ranked.paths.begin()->second;
}

bool DiscFolderParent(const std::string& folder, std::string& parent) {
    std::string path = folder;
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    if (path.empty() || oxa::strings::starts_with_nocase(path, "itunes://")) return false;
    return util::GetDiscFolderParent(path, parent) && !parent.empty();
}

}  // namespace item_art

namespace {

using item_art::kKindAlbum;
using item_art::kKindFolder;

using item_art::CPictureAttachment;

// The callback of one row's request: a weak link to the row, which clears
// it when the row goes first.
class CArtIconHandler final : public ITaskResultReceiver {
public:
    explicit CArtIconHandler(UIPListGroupEntry* row) { row_.reset(row); }
    ~CArtIconHandler() override { row_.reset(); }
    void Destroy() override { delete this; }

    void Deliver(STaskResultRecord* record, int32_t) override {
        IUIPListEntry* target = row_.get();
        if (record == nullptr || target == nullptr || target->rowType != kRowTypeGroup) return;
        auto* row = static_cast<UIPListGroupEntry*>(target);
        static constexpr float kTint[4] = {1.0f, 1.0f, 1.0f, 0.8f};
        if (auto* picture = dynamic_cast<CPictureAttachment*>(record->attached)) {
            row->LoadIconData(picture->bytes.data(), static_cast<uint32_t>(picture->bytes.size()),
                              kTint, picture->decoder);
            return;
        }
        if (record->first.empty()) return;
        util::SIconDesc icon{};
        icon.file = record->first.c_str();
        row->LoadIcon(icon, false, kTint);
    }

private:
    oxa::pointers::reference_ptr<IUIPListEntry> row_;
};

// The tags of a track for its pictures: none for "…au" names; the tag-file
// reader for the kinds it reads, else the stream's own tags. The stream
// stays open while its tags are read: their pictures may live in it.
struct STrackTags {
    ovix::auto_deref_ptr<util::IStreamFormat> format;
    ovix::auto_deref_ptr<ovix::sfx::ITagCollection> tags;  // goes before its stream
};

bool OpenTrackTags(const std::string& path, STrackTags& out) {
    if (util::IsAuName(path)) return false;
    if (util::HasApeStyleTags(path)) {
        out.tags.reset(util::OpenTagReader(path, 0));
        return static_cast<bool>(out.tags);
    }
    out.format.reset(util::OpenStreamSource(path, util::kOpenNoDecoderOptions));
    if (!out.format) return false;
    out.tags = ovix::auto_deref_ptr<ovix::sfx::ITagCollection>::shared(out.format->GetTags());
    return static_cast<bool>(out.tags);
}

// The front cover among the tags' pictures (the last one the probe takes),
// else the first other picture the probe takes. The bytes are copied while
// their item is current: the collection may reuse an item's record.
bool TakeEmbeddedPicture(ovix::sfx::ITagCollection* tags, SItemArt& result) {
    std::vector<uint8_t> front, other;
    ovix::SIdRecord frontType = {0, 0, 0}, otherType = {0, 0, 0};
    bool haveFront = false, haveOther = false;
    ForEachTagPicture(tags, [&](const ovix::sfx::STagPicture& picture, int32_t) {
        if (picture.bytes == nullptr || picture.byte_count == 0) return true;
        const SImageType type = DetectImageType(picture.mime, picture.bytes, picture.byte_count);
        const bool taken = type.found && (type.type.class_id != 0 || type.type.version != 0 ||
                                          type.type.module_id != 0);
        if (!taken) return true;
        if (picture.type == static_cast<uint32_t>(kArtFrontCover)) {
            front.assign(picture.bytes, picture.bytes + picture.byte_count);
            frontType = type.type;
            haveFront = true;
        } else if (!haveOther) {
            other.assign(picture.bytes, picture.bytes + picture.byte_count);
            otherType = type.type;
            haveOther = true;
        }
        return true;
    });
    if (!haveFront && !haveOther) return false;
    result.picture = haveFront ? std::move(front) : std::move(other);
    result.decoder = haveFront ? frontType : otherType;
    return true;
}

struct SResolveState {
    int32_t kind = 0;  // the item's own kind and id: the cache key
    uint64_t id = 0;
    int32_t targetKind = 0;
    uint64_t target = 0;
    std::string folderLocation;
    uint32_t libraryFlags = 0;
    // The album of a folder row's first track, read from its tags while the
    // picture stage had them open; 0 when none was read.
    uint64_t folderAlbum = 0;
};

// One tag of the collection as the track record reads it (the record is
// cleared by each read).
util::WString TagOf(ovix::sfx::ITagCollection* tags, const char* key, uint32_t kind,
                    uint32_t libraryFlags) {
    util::STrackText read;
    util::ReadTagsIntoTrack(tags, &read, 0, key, libraryFlags);
    util::WString text = read.text[kind];
    util::FreeTrackText(&read);
    return text;
}

// The album id the library gave the track whose tags these are: its album
// title, with the folder and the album artist where the library tells albums
// apart by them, and the disc suffix the library adds to the title. 0 for a
// track without an album title.
uint64_t AlbumIdOfTags(ovix::sfx::ITagCollection* tags, const std::string& folder,
                       uint32_t libraryFlags) {
    util::STrackText record;
    record.text[util::kTagAlbum] = TagOf(tags, "TNID__ALBUM", util::kTagAlbum, libraryFlags);
    if ((libraryFlags & util::kLibPerformer) != 0)
        record.text[util::kTagCopyright] =
            TagOf(tags, "TNID__PERFORMER", util::kTagPerformer, libraryFlags);
    if ((libraryFlags & util::kLibFolder) != 0)
        record.text[util::kTagLocation].assign_utf8(folder.data(), folder.size());
    if ((libraryFlags & util::kLibNoDiscSuffix) == 0 && !record.text[util::kTagAlbum].empty()) {
        const util::WString disc =
            TagOf(tags, "TNID__PARTOFSET", util::kTagPartOfSet, libraryFlags);
        if (!disc.empty()) util::AppendDiscSuffix(record.text[util::kTagAlbum], disc);
    }
    util::STrackIds ids;
    util::ComputeTrackIds(&record, &ids);
    util::FreeTrackText(&record);
    return ids.album;
}

// The picture stage: the representative track's embedded picture; its
// folder is remembered for the disc rule.
bool PictureStage(CDb& db, SResolveState& state, SItemArt& result) {
    std::string folder, file;
    const bool found = state.targetKind == kKindFolder
                           ? db.GetFolderTrackPath(state.target, folder, file)
                           : db.GetAlbumTrackPath(state.target, folder, file);
    if (!found) return false;
    if (state.folderLocation.empty()) state.folderLocation = folder;
    if (util::IsUpnpUrl(file.c_str())) {
        // A server's track: its album-art address (http or https only).
        std::string art;
        if (!fs::UpnpAlbumArtUrl(file, art)) return false;
        result.source = art;
        if (util::ImageClassByExtension(util::GetFileExtension(file.c_str())).class_id == 0)
            fs::ResolveMimeType(art, result.mime, fs::kMimeNoProbe);
        return true;
    }
    STrackTags tags;
    if (!OpenTrackTags(file, tags)) return false;
    if (TakeEmbeddedPicture(tags.tags.get(), result)) return true;
    // A folder row whose first track has no picture may still show its
    // album's: the album is read while the tags are open.
    if (state.kind == kKindFolder && state.targetKind == kKindFolder && state.folderAlbum == 0)
        state.folderAlbum = AlbumIdOfTags(tags.tags.get(), folder, state.libraryFlags);
    return false;
}

// The database stage: the artwork rows of the album or folder.
bool DatabaseStage(CDb& db, const SResolveState& state, SItemArt& result) {
    std::vector<uint64_t> ids;
    const bool any = state.targetKind == kKindFolder ? db.GetFolderArtIds(state.target, ids)
                                                     : db.GetAlbumArtIds(state.target, ids);
    if (!any) return false;
    std::vector<std::string> paths;
    for (uint64_t art : ids) {
        std::string path;
        db.GetArtFilePath(art, path);
        paths.push_back(path);
    }
    const std::string best = item_art::BestArtPath(std::move(paths));
    if (best.empty()) return false;
    result.source = best;
    return true;
}

// The first album of a genre, artist or composer (the library's caches,
// main thread), 0 when there is none.
uint64_t FirstAlbumOfGroup(CDb& db, int32_t kind, uint64_t id) {
    const std::vector<CDb::SAlbumProto*>* albums = nullptr;
    if (kind == item_art::kKindGenre) {
        if (const CDb::SCategoryProto* genre = db.FindGenre(static_cast<uint32_t>(id)))
            albums = &genre->albums;
    } else if (kind == item_art::kKindArtist) {
        if (const CDb::SArtistProto* artist = db.FindArtist(id)) albums = &artist->albums;
    } else if (kind == item_art::kKindComposer) {
        if (const CDb::SArtistProto* composer = db.FindComposer(id)) albums = &composer->albums;
    }
    if (albums == nullptr || albums->empty() || albums->front() == nullptr) return 0;
    return albums->front()->guid;
}

// Why the row's picture cannot be shown (picture_refusal.h), read here on
// the worker from its header; null when it can be, or when it is a server's
// address the loader fetches itself. A refused picture leaves the row its
// sign, as one that fails to load does, instead of decoding a scan of 40
// megapixels for an icon.
const char* RowPictureRefusal(const SItemArt& art) {
    ovix::auto_deref_ptr<ovix::IFile> file;
    if (!art.picture.empty()) {
        file.reset(ovix::OpenMemoryFile(art.picture.data(), art.picture.size(), "rb", false));
    } else if (const fs::ESourceKind kind = fs::ClassifyUrl(art.source.c_str());
               !art.source.empty() && fs::IsLocalKind(kind)) {
        file.reset(fs::OpenFile(art.source.c_str(), static_cast<uint32_t>(art.source.size()), "rb",
                                nullptr, nullptr, kind));
        if (!file) return "unreadable";
    }
    if (!file) return nullptr;
    return PictureRefusal(file.get());
}

// Logs a row's refused picture once for each item: the rows ask again as
// they scroll back into view.
void LogRowRefusal(int32_t kind, uint64_t id, const SItemArt& art, const char* why) {
    static std::mutex lock;
    static std::unordered_map<uint64_t, int32_t> logged;
    {
        std::lock_guard<std::mutex> hold(lock);
        const auto found = logged.find(id);
        if (found != logged.end() && found->second == kind) return;
        logged[id] = kind;
    }
    if (oxalcp::CLog* log = util::GetLogger())
        log->information("MP", "row art of item %llu: the picture %s is %s; the row keeps its sign",
                         static_cast<unsigned long long>(id),
                         art.source.empty() ? "in the tags" : art.source.c_str(), why);
}

// The task processor's job: resolves, then hands the handler and the answer
// to the player's main thread.
void OnLoadArtwork(CTaskProcessor&, oxautil::EventObject& task) {
    auto* record = TaskPayload<SLoadArtworkTask>(task, kBgLoadArtwork);
    if (record == nullptr) return;
    CPlayerScreens* player = GetPlayerPart<CPlayerScreens>();
    if (player == nullptr) return;
    std::unique_ptr<STaskResultRecord> answer;
    SItemArt* loaded = nullptr;
    player->LoadListItemArtwork(record->kind, record->id, loaded, record->groupAlbum);
    const std::unique_ptr<SItemArt> art(loaded);
    const char* refused = art != nullptr ? RowPictureRefusal(*art) : nullptr;
    if (refused != nullptr) {
        LogRowRefusal(record->kind, record->id, *art, refused);
    } else if (art != nullptr) {
        answer = std::make_unique<STaskResultRecord>();
        answer->first = art->source;
        answer->second = art->mime;
        if (!art->picture.empty()) {
            auto* picture = new CPictureAttachment;
            picture->bytes = std::move(art->picture);
            picture->decoder = art->decoder;
            answer->attached = picture;
        }
    }
    STaskPayload<kTaskDeliverResult>* payload = nullptr;
    oxautil::EventObject* back =
        MakeTaskOf<kTaskDeliverResult>(BodyOf<&CPlayerInterface::DeliverResultTask>, &payload);
    if (payload == nullptr) {
        ReleaseTask(back);
        return;
    }
    payload->receiver = static_cast<ITaskResultReceiver*>(std::exchange(record->handler, nullptr));
    payload->result = answer.release();
    player->ScreensLayerPorts().PostTask(back);
}

}  // namespace

// Browser row artwork: a row's one request, the resolution on any thread (a
// group's first album may be given; else the main thread looks it up), and
// the per-item cache.
bool CPlayerScreens::RequestItemArtIcon(UIPListGroupEntry* row) {
    if (row == nullptr || (row->rowFlags & UIPListGroupEntry::kArtRequested) != 0) return false;
    row->rowFlags |= UIPListGroupEntry::kArtRequested;
    auto* handler = new CArtIconHandler(row);
    if (RequestItemArt(static_cast<int32_t>(row->kind), row->itemId, handler)) return true;
    handler->Destroy();
    return false;
}

bool RequestItemArt(int32_t kind, uint64_t id, ITaskResultReceiver* handler) {
    CTaskProcessor* processor = online::GetTaskProcessor();
    if (processor == nullptr || handler == nullptr) return false;
    SLoadArtworkTask record;
    record.head.handler = &OnLoadArtwork;
    record.kind = kind;
    record.id = id;
    // The library's group records serve the main thread only: the group's
    // first album is looked up here, unless the answer is cached already.
    std::string source, mime;
    if ((record.kind == item_art::kKindGenre || record.kind == item_art::kKindArtist ||
         record.kind == item_art::kKindComposer) &&
        !item_art::FindCached(record.kind, record.id, source, mime)) {
        CDb* db = GetPlayerDatabase();
        record.groupAlbum = db != nullptr ? FirstAlbumOfGroup(*db, record.kind, record.id) : 0;
        if (record.groupAlbum == 0) return false;
    }
    record.handler = handler;
    oxautil::EventObject* task = NewTask(kBgLoadArtwork, record);
    if (task == nullptr) return false;
    processor->Post(task);
    return true;
}

bool CPlayerScreens::ResolveItemArt(int32_t kind, uint64_t id, SItemArt* result,
                                    uint64_t groupAlbum) {
    if (result == nullptr) return false;
    result->embedded = 0;
    result->tint[0] = result->tint[1] = result->tint[2] = 1.0f;
    result->tint[3] = 0.8f;
    if (FindCachedItemArt(kind, id, result->source, result->mime)) return true;
    CDb* db = GetPlayerDatabase();
    if (db == nullptr) return false;
    // Every answer that names a file or an address is kept under the item's
    // own kind and id, the key looked up above; a picture read from a track's
    // tags is not, its bytes would be held for as long as the cache lives.
    const auto answered = [&]() {
        if (result->picture.empty()) CacheItemArt(kind, id, result->source, result->mime);
        return true;
    };

    SResolveState state;
    state.kind = kind;
    state.id = id;
    switch (kind) {
        case item_art::kKindExtPlaylist: {
            std::string path;
            if (!db->GetExtPlaylistPath(id, path) ||
                oxa::strings::starts_with_nocase(path, "itunes://"))
                return false;
            state.targetKind = kKindFolder;
            state.target = db->GetExtPlaylistFolder(id);
            break;
        }
        case item_art::kKindGenre:
        case item_art::kKindArtist:
        case item_art::kKindComposer:
            if (groupAlbum == 0 && IsMainThread()) groupAlbum = FirstAlbumOfGroup(*db, kind, id);
            if (groupAlbum == 0) return false;
            state.targetKind = kKindAlbum;
            state.target = groupAlbum;
            break;
        case kKindAlbum:
        case kKindFolder:
            state.targetKind = kind;
            state.target = id;
            break;
        default:
            return false;
    }
    if (state.target == 0) return false;

    state.libraryFlags = ScreensLayerPorts().PlayerLists().LibraryFlags();
    // The library's flag "DbArtTag" puts the embedded picture first.
    const bool pictureFirst = (state.libraryFlags & 0x80u) != 0;
    if (pictureFirst) {
        if (PictureStage(*db, state, *result)) return answered();
        if (DatabaseStage(*db, state, *result)) return answered();
    } else {
        if (DatabaseStage(*db, state, *result)) return answered();
        if (PictureStage(*db, state, *result)) return answered();
    }
    // A folder without artwork of its own takes its first track's album's:
    // the album's artwork rows, then its first track's picture (once: the
    // album is no folder, so no further album is read).
    if (state.folderAlbum != 0) {
        state.targetKind = kKindAlbum;
        state.target = state.folderAlbum;
        if (DatabaseStage(*db, state, *result)) return answered();
        if (PictureStage(*db, state, *result)) return answered();
    }

    std::string parent;
    if (!state.folderLocation.empty() && item_art::DiscFolderParent(state.folderLocation, parent)) {
        SArtCandidates images;
        if (ScreensLayerPorts().PlayerLists().CollectFolderImages(parent + "/-", images) &&
            !images.entries.empty()) {
            const int32_t at =
                images.index >= 0 && images.index < static_cast<int32_t>(images.entries.size())
                    ? images.index
                    : 0;
            result->source = images.entries[static_cast<size_t>(at)].name;
            return answered();
        }
    }
    return false;
}

bool CPlayerScreens::LoadListItemArtwork(int32_t listKind, uint64_t itemId, SItemArt*& record,
                                         uint64_t groupAlbum) {
    auto art = std::make_unique<SItemArt>();
    if (!ResolveItemArt(listKind, itemId, art.get(), groupAlbum)) {
        record = nullptr;
        return false;
    }
    record = art.release();
    return true;
}

bool CPlayerScreens::FindCachedItemArt(int32_t kind, uint64_t id, std::string& source,
                                       std::string& mime) {
    return item_art::FindCached(kind, id, source, mime);
}

void CPlayerScreens::CacheItemArt(int32_t kind, uint64_t id, const std::string& source,
                                  const std::string& mime) {
    item_art::Cache(kind, id, source, mime);
}

void CPlayerScreens::ClearItemArtCache() { item_art::ClearCache(); }

}  // namespace ovix::mp
