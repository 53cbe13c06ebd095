// Finding the playing track's lyrics: the player's lyrics task asks the
// background task processor for them when the track changes; the job there
// reads the lyrics files the library linked to the track (by file name, else
// by title and artist), or else the track's own lyrics tags, and posts the
// list back to the player, which keeps it and may show it.
#include "player/lists/lyrics_loader.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/db.h"
#include "fs/url_file.h"
#include "online/install.h"
#include "online/lyrics.h"
#include "online/task_processor.h"
#include "oxalib/interfaces.h"
#include "oxalib/memory_file.h"
#include "player/core/event_bus.h"
#include "player/core/player_instance.h"
#include "player/core/process_services.h"
#include "player/core/task_body_helpers.h"
#include "player/lists/lists_part.h"
#include "player/lists/lists_part_data.h"
#include "player/ports/lists_ports.h"
#include "player/ports/player_hosts.h"
#include "player/state/engine_options.h"
#include "playlists/folder_scan_internal.h"
#include "playlists/playlist_reader.h"
#include "sfx/tag_collection.h"
#include "tracks/stream_source.h"
#include "tracks/track_text.h"
#include "upnp/upnp_files.h"
#include "util/ids.h"
#include "util/places/paths.h"
#include "util/places/url_schemes.h"
#include "util/player_context.h"
#include "util/steady_ms.h"
#include "util/text.h"

namespace ovix::mp {

namespace lyrics_loading {

constexpr const char* kLyricsTag = "TNID__LYRICS";
// No more of a lyrics file named by a tag is read than the parser reads.
constexpr std::size_t kTagUrlMaxBytes = 1u << 20;

bool StartsWithNoCase(const char* text, const char* prefix) {
    for (; *prefix != 0; ++text, ++prefix) {
        if (*text == 0 || util::FoldByte(static_cast<unsigned char>(*text)) != *prefix)
            return false;
    }
    return true;
}

bool IsLyricsTag(const char* name) {
    return name != nullptr && StartsWithNoCase(name, "tnid__lyrics") &&
           name[std::char_traits<char>::length(kLyricsTag)] == 0;
}

// The sound's lyrics tags in a collection of their own: the sound's is read
// by the main thread with its one cursor, so the job must not walk it. Null
// when the sound has none. Main thread.
ovix::sfx::ITagCollection* CopyLyricsTags(ovix::sfx::ITagCollection* tags) {
    if (tags == nullptr) return nullptr;
    ovix::sfx::ITagCollection* copy = nullptr;
    for (bool more = tags->First(); more; more = tags->Next()) {
        const ovix::sfx::STagItem* item = tags->Current();
        if (item == nullptr || !IsLyricsTag(item->name)) continue;
        if (copy == nullptr) copy = util::NewTagCollection();
        if (copy == nullptr) return nullptr;
        ovix::sfx::STagItem own = *item;
        own.flags = 0;  // the copy keeps nothing of the sound's
        copy->Add(&own);
    }
    return copy;
}

// The lyrics file of a row, or false when its folder is unknown.
bool RowPath(CDb& db, const SLyricsRow& row, std::string& path) {
    std::string folder;
    if (!db.GetFolderPath(row.folderId, folder)) return false;
    fs::AppendPath(path, folder, row.fileName);
    return true;
}

ovix::IFile* ReadTagUrl(const std::string& url, int64_t time_limit_ms) {
    // The stop ends the transfer's own wait at the limit (a read waits for
    // its whole buffer, however slowly a server sends it), and at the
    // program's stop.
    CUrlTransferStop stop;
    stop.RequestAt(util::SteadyMs() + std::max<int64_t>(time_limit_ms, 1));
    const util::CShutdownStop listed(stop);
    const CUrlTransferStop::Scope bound(stop);
    const ovix::auto_deref_ptr<ovix::IFile> remote(
        util::MediaSources().OpenFile(url.c_str(), "rb"));
    if (!remote) return nullptr;
    std::string bytes;
    char buffer[16384];
    for (;;) {
        const int64_t n = remote->Read(buffer, sizeof buffer);
        // A file its server cut off is not read as lyrics.
        if (n <= 0 && remote->GetError() != 0) return nullptr;
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() >= kTagUrlMaxBytes) break;
    }
    if (stop.Requested()) return nullptr;
    return ovix::OpenMemoryFile(bytes.data(), bytes.size(), "rb", true);
}

// Reads every lyrics tag of `tags` (a text, or the address of a lyrics file)
// into `list`; answers how many were added. Processor thread.
int32_t ReadTagLyrics(SLyricsList& list, const std::string& path, ovix::sfx::ITagCollection& tags) {
    int32_t added = 0;
    for (bool more = tags.First(); more; more = tags.Next()) {
        const ovix::sfx::STagItem* item = tags.Current();
        if (item == nullptr || item->name == nullptr || item->data == nullptr) continue;
        if (!IsLyricsTag(item->name)) continue;
        std::string value;
        if (item->kind == ovix::sfx::kTagKindText16) {
            const auto* units = static_cast<const unsigned short*>(item->data);
            std::size_t count = 0;
            while ((count + 1) * 2 <= item->size && units[count] != 0) ++count;
            util::Utf16ToUtf8(value, units, count);
        } else if (item->kind != ovix::sfx::kTagKindNumber &&
                   item->kind != ovix::sfx::kTagKindPicture) {
            const auto* bytes = static_cast<const char*>(item->data);
            std::size_t count = 0;
            while (count < item->size && bytes[count] != 0) ++count;
            value.assign(bytes, count);
        } else {
            continue;
        }
        const bool web = StartsWithNoCase(value.c_str(), "http://") ||
                         StartsWithNoCase(value.c_str(), "https://");
        const ovix::auto_deref_ptr<ovix::IFile> file(
            web ? ReadTagUrl(value) : ovix::OpenMemoryFile(value.data(), value.size(), "rb", true));
        if (!file) continue;
        ovix::auto_deref_ptr<CLyrics> lyrics(new CLyrics);
        if (lyrics->Parse(file.get(), path)) {
            list.entries.push_back(std::move(lyrics));
            ++added;
        }
    }
    return added;
}

void OnLoadLyrics(CTaskProcessor& processor, oxautil::EventObject& task) {
    (void)processor;
    auto* request = TaskPayload<SLoadLyricsTask>(task, kBgLoadLyrics);
    if (request == nullptr || request->sourceName == nullptr) return;
    const std::string& source = *request->sourceName;
    ovix::auto_deref_ptr<SLyricsList> list(new SLyricsList);
    list->trackId = request->trackId;

    if (CDb* db = GetPlayerDatabase()) {
        std::vector<SLyricsRow> rows;
        const uint64_t nameId = folder_scan::LyricsNameId(source);
        if (nameId != 0) db->FindLyricsByFileName(nameId, rows);
        if (rows.empty() && request->titleId != 0 && request->artistId != 0)
            db->FindLyricsByTitle(request->titleId, request->artistId, rows);
        for (const SLyricsRow& row : rows) {
            if (request->sameFolder != 0 && row.folderId != request->folderId) continue;
            std::string path;
            if (!RowPath(*db, row, path)) continue;
            ovix::auto_deref_ptr<CLyrics> lyrics(new CLyrics);
            if (lyrics->Parse(nullptr, path)) list->entries.push_back(std::move(lyrics));
        }
    }
    // A media server's track whose own tags had none: its lyrics may come
    // with the item's metadata.
    if (list->entries.empty() && request->tags != nullptr &&
        ReadTagLyrics(*list, source, *static_cast<ovix::sfx::ITagCollection*>(request->tags)) ==
            0 &&
        util::IsUpnpUrl(source.c_str())) {
        if (const ovix::auto_deref_ptr<ovix::sfx::ITagCollection> tags{CreateTagCollection()}) {
            int64_t duration = 0;
            uint32_t checksum = 0;
            if (fs::UpnpReadItemMetadata(source, tags.get(), &duration, &checksum))
                ReadTagLyrics(*list, source, *tags);
        }
    }

    CPlayerLists* player = GetPlayerPart<CPlayerLists>();
    if (list->entries.empty() || player == nullptr) return;
    player->Ports().PostLyrics(list.detach());
}

}  // namespace lyrics_loading

void CPlayerLists::LyricsTask(SLyricsList* lyricsList) {
    if (lyricsList != nullptr) {
        Lists().InstallLyrics(lyricsList);
        if (Ports().RowValues().LyricsAuto) Ports().OpenLyrics(lyricsList);
        const SEventArg on{kEventArgBool, 1};
        Ports().DispatchOnBus("DEVENT_TYPE__LRC_ENABLE", &on);
        return;
    }
    if (!Ports().RowValues().Lyrics || Ports().InterfaceSuspended() || Ports().InBackground()) {
        Lists().ReleaseLyrics();
    } else if (Lists().Lyrics() != nullptr && Lists().Lyrics()->trackId == GetCurrentTrackId()) {
        const SEventArg on{kEventArgBool, 1};
        Ports().DispatchOnBus("DEVENT_TYPE__LRC_ENABLE", &on);
        return;
    } else {
        Lists().ReleaseLyrics();
        auto name = std::make_unique<std::string>();
        Ports().GetSoundSourceName(Ports().CurrentSound(), *name);
        CTaskProcessor* processor = online::GetTaskProcessor();
        if (!name->empty() && processor != nullptr) {
            SLoadLyricsTask record;
            record.head.handler = &lyrics_loading::OnLoadLyrics;
            record.trackId = GetCurrentTrackId();
            const util::STrackText& text = Ports().TrackTextRecord();
            WString title = text.text[util::kTagTitle];
            util::MakeLowerWide(title);
            if (!title.empty())
                record.titleId =
                    util::Crc64Hash(title.data, title.length() * sizeof(unsigned short));
            util::STrackIds ids;
            util::STrackText copy = text;
            util::ComputeTrackIds(&copy, &ids);
            record.artistId = ids.artist;
            if (CDb* db = GetPlayerDatabase())
                record.folderId = db->FindFolderByPath(FolderOfPath(*name));
            record.sameFolder = Ports().RowValues().LyricsSameLoc ? 1 : 0;
            ovix::sfx::ISound* sound =
                Ports().CurrentSound() != 0
                    ? ovix::sfx::mini::System::Instance().SoundFromHandle(Ports().CurrentSound())
                    : nullptr;
            ovix::auto_deref_ptr<ovix::sfx::ITagCollection> tags;
            if (sound != nullptr) tags.reset(lyrics_loading::CopyLyricsTags(sound->GetTags()));
            record.tags = tags.get();
            record.sourceName = name.get();
            if (oxautil::EventObject* task = NewTask(kBgLoadLyrics, record)) {
                // The task's from here on.
                name.release();
                tags.detach();
                processor->PostReplace(task);
            }
        }
    }
    const SEventArg off{kEventArgBool, 0};
    Ports().DispatchOnBus("DEVENT_TYPE__LRC_ENABLE", &off);
}

}  // namespace ovix::mp
