/*
 * Connects the song dialog to the player through one host object, which reads song details and
 * carries out the dialog's commands. A song is named by list kind, list id and entry id, and the
 * methods that take this key look the entry up again, so no entry or list pointer is kept between
 * calls. FindEntry fills the details record from the list, the database and the file's tags;
 * ReadFormat then adds the stream's format to the same record, so it has to run second.
 * ReleaseCurrentTrack and ResumeAt form a pair around work that needs the playing file closed,
 * linked by the reference string the first returns. The queue and list edits end by renewing
 * titles and index before the list is handed on.
 */
#include "ui/screens/browser/song_dialog_link.h"

#include <memory>
#include <string>

#include "analysis/recorder/recorder.h"
#include "db/db.h"
#include "fs/file_dispatch.h"
#include "fs/source_paths.h"
#include "kinds/file_kinds.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/process_services.h"
#include "player/host/screens_part.h"
#include "player/host/screens_part_data.h"
#include "player/ports/player_hosts.h"
#include "player/state/settings_block.h"
#include "playlists/list_kinds.h"
#include "playlists/play_list.h"
#include "playlists/song_removal.h"
#include "services/app_log.h"
#include "tracks/stream_source.h"
#include "tracks/track_text.h"
#include "ui/library/song_dialog_host.h"
#include "ui/screens/browser/host_install.h"
#include "ui/screens/browser/list_find.h"
#include "util/places/url_schemes.h"
#include "util/text.h"
#include "util/uni_string.h"
#include "util/units/unit_labels.h"

namespace ovix::mp {

namespace {

// Notice 8 shows the cancel icon.
constexpr int32_t kRefusalNotice = 8;
// The platform's share and ringtone features.
constexpr uint32_t kSongShareFeature = 0, kSongRingtoneFeature = 1;

// The part before the last slash, without the slash: "/music/a.mp3" gives "/music". A bare name
// gives an empty string, and so does a file directly under the root, as in "/a.mp3".
std::string SongFolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return std::string();
    return path.substr(0, slash);
}

// A null collection and a missing tag both give an empty string, so callers need no test of their
// own before asking.
std::string TagTextOf(util::ITagCollection* tags, uint32_t kind) {
    WString text;
    if (tags == nullptr || !util::GetTagTextW(tags, kind, text)) return std::string();
    return util::ToUtf8(text);
}

class CPlayerSongDialogHost final : public ISongDialogHost {
public:
    explicit CPlayerSongDialogHost(CPlayerScreens& player) : player_(player) {}

    // Pairs the active list with the current track's id, which serves as the entry id in the other
    // calls. The outputs are written only on success; a track id of 0 means that there is no
    // current track.
    bool CurrentEntryKey(int32_t& list_kind, uint64_t& list_id, uint64_t& entry_id) override {
        CPlayList* list = player_.ScreensLayerPorts().PlayerLists().ActiveList();
        const int64_t track = player_.ScreensLayerPorts().PlayerLists().GetCurrentTrackId();
        if (list == nullptr || track == 0) return false;
        list_kind = static_cast<int32_t>(list->type);
        list_id = list->id;
        entry_id = static_cast<uint64_t>(track);
        return true;
    }

    bool FindEntry(int32_t list_kind, uint64_t list_id, uint64_t entry_id,
                   SSongEntryInfo& out) override {
        // The entry is only borrowed: no reference is taken, so everything the dialog needs is
        // copied into the record before returning.
        const PLEntry* e = FindOrLoadListEntry(player_.ScreensLayerPorts().PlayerLists(), list_kind,
                                               list_id, entry_id);
        if (e == nullptr) return false;
        // Clears what an earlier song left in the record, including the format fields and
        // hasFormat. A failed lookup returns before this and leaves the record as it was.
        out = SSongEntryInfo();
        out.fullPath = e->FullPath();
        out.storedName = e->path;
        out.title = util::ToUtf8(e->titleText);
        out.artist = util::ToUtf8(e->artist);
        out.album = util::ToUtf8(e->album);
        out.trackNumber = e->trackNumber;
        out.fileTime = e->fileTime;
        out.start = e->start;
        out.durationMs = e->duration;
        out.cueId = e->cueId;
        out.stream = e->pathIsUrl != 0;
        // The entry holds genre and composer as ids. An id of 0 is not looked up, and without a
        // database both names stay empty here.
        if (CDb* db = GetPlayerDatabase()) {
            WString genre, composer;
            if (e->genre != 0 && db->GetGenreName(e->genre, genre)) out.genre = util::ToUtf8(genre);
            if (e->composerId != 0 && db->GetComposerName(e->composerId, composer))
                out.composer = util::ToUtf8(composer);
        }
        // Year and comment come only from the file's tags, so a stream has neither. The genre tag
        // is a fallback: a name already found in the database wins.
        if (!out.stream) {
            const size_t slash = out.fullPath.rfind('/');
            // The path is split for the reader: "/music/a.flac" has its last slash at index 6,
            // giving folder "/music" and name "a.flac". Without a slash the folder is empty and
            // the whole path is the name.
            const ovix::auto_deref_ptr<util::ITagCollection> tags(util::ReadTagsOfFile(
                SongFolderOf(out.fullPath),
                slash == std::string::npos ? out.fullPath : out.fullPath.substr(slash + 1)));
            if (tags) {
                out.year = TagTextOf(tags.get(), util::kTagDate);
                out.comment = TagTextOf(tags.get(), util::kTagDescription);
                if (out.genre.empty()) out.genre = TagTextOf(tags.get(), util::kTagGenre);
            }
        }
        return true;
    }

    bool ReadFormat(const std::string& path, SSongEntryInfo& out) override {
        // The stream is opened just for this reading, without its pictures, and released on every
        // return. If it does not open, the record is unchanged.
        const ovix::auto_deref_ptr<util::IStreamFormat> format(
            util::OpenStreamSource(path, util::kOpenNoPictures));
        if (!format) return false;
        ovix::sfx::SStreamFormatInfo info{};
        format->GetFormat(&info, ovix::sfx::kInfoStored | ovix::sfx::kInfoBitRate);
        // The name may be null, and a std::string must not be built from a null pointer.
        std::string key = format->GetName() != nullptr ? format->GetName() : "";
        // A DSD stream sent as PCM words is named as such.
        if (key.size() == 8 && (key == "FMT<dsd>" || key == "FMT<DSD>")) key = "FMT<dop>";
        // A key with no display name leaves formatName empty, yet the numbers below are still
        // filled in and hasFormat is set.
        const char* name = util::GetFormatDisplayName(key.c_str());
        out.formatName = name != nullptr ? name : std::string();
        out.channels = info.stored.channels;
        out.bits = info.stored.bitsPerSample;
        out.rate = info.stored.sampleRate;
        out.bitRate = info.bitRate;
        // Taken from the opened stream and kept apart from durationMs, which FindEntry copies from
        // the list entry.
        out.sourceMs = util::GetStreamTimeMs(format.get());
        out.hasFormat = true;
        return true;
    }

    uint64_t CurrentTrackId() override {
        return static_cast<uint64_t>(player_.ScreensLayerPorts().PlayerLists().GetCurrentTrackId());
    }
    bool IsPlaying() override { return player_.ScreensLayerPorts().IsPlaying(); }
    // With no recorder instance this and the two calls below answer false, 0 and an empty string.
    bool IsRecording() override {
        const CRecorder* recorder = CRecorder::Instance();
        return recorder != nullptr && recorder->IsRecording();
    }
    int64_t RecordingMs() override {
        const CRecorder* recorder = CRecorder::Instance();
        return recorder != nullptr ? recorder->RecordedMs() : 0;
    }
    std::string RecordingFormatKey() override {
        const CRecorder* recorder = CRecorder::Instance();
        const char* key = recorder != nullptr ? recorder->CurrentFormat().key : nullptr;
        return key != nullptr ? key : std::string();
    }

    std::string ReleaseCurrentTrack() override {
        std::string reference;
        // The reference has to be built before the close, while the track it describes is still
        // current. The flush comes after the close so that releases still pending then are dealt
        // with before the caller goes on.
        player_.ScreensLayerPorts().PlayerLists().BuildResumeReference(&reference);
        player_.ScreensLayerPorts().CloseCurrentSound(false, false, false);
        player_.ScreensLayerPorts().FlushSoundReleases();
        return reference;
    }

    void ResumeAt(const std::string& reference, bool play) override {
        // A track that was paused stays paused: the reopening starts nothing.
        const bool idle = player_.ScreensLayerPorts().PlayerLists().IsReloadIdle();
        // The idle flag is raised only for a track that must not start. With play true it stays as
        // it was found, so a flag already set by someone else still holds.
        if (!play) player_.ScreensLayerPorts().PlayerLists().SetReloadIdle(true);
        player_.ScreensLayerPorts().PlayerLists().OpenPlayListByRef(reference.c_str(), true);
        // Puts back the saved value rather than false, so the change covers just the reopening
        // above.
        player_.ScreensLayerPorts().PlayerLists().SetReloadIdle(idle);
    }

    bool FileExists(const std::string& path) override { return fs::FileExists(path.c_str(), 0); }

    // Tries the path as a virtual one first and returns what it resolves to. Otherwise a local
    // path comes back unchanged, and any other kind of source gives an empty string, which means
    // there is no local file.
    std::string LocalPath(const std::string& path) override {
        std::string real;
        // The view writes through to `real`, which is why the resolver's result can be returned
        // from there.
        CUniString<std::string> view(real);
        if (fs::ResolveVirtualPath(view, path.c_str())) return real;
        return fs::ClassifyUrl(path.c_str()) == fs::kSourceLocal ? path : std::string();
    }

    bool RenameFile(const std::string& from, const std::string& to) override {
        oxa::strings::fstring<char> a, b;
        a.assign(from.data(), from.size());
        b.assign(to.data(), to.size());
        return fs::RenameFile(a, b);
    }

    // Changes only the database; the file is not touched here. The source is looked up by folder,
    // the track is taken out of it, and then its details are deleted.
    void ForgetTrack(const std::string& folder, uint64_t track_id) override {
        CDb* db = GetPlayerDatabase();
        if (db == nullptr) return;
        const uint32_t source = db->FindSourceByPath(folder);
        db->RemoveTrackFromSource(source, track_id);
        db->DeleteTrackDetails(track_id, true, false);
    }

    void RereadFile(const std::string& folder, const std::string& name) override {
        CDb* db = GetPlayerDatabase();
        if (db == nullptr) return;
        const uint32_t source = db->FindSourceByPath(folder);
        Log("tags: " + folder + "/" + name + " is read again");
        // The whole source is scanned, not the one file, whose name serves only the log line. A
        // folder that belongs to no source has id 0 and starts no scan.
        if (source != 0)
            player_.ScreensLayerPorts().PlayerLists().ScanSource(static_cast<int32_t>(source));
    }

    // The cause goes to the log alone; the user sees just the icon.
    void Refuse(const std::string& cause) override {
        Log(cause);
        player_.ScreensLayerPorts().PostToast(kRefusalNotice, "icon_cancel.png");
    }

    void ToggleMultiSelect() override {
        player_.SetMultiSelectMode(!player_.ScreensPart().MultiSelectOn());
    }

    bool QueueOption() override {
        return player_.ScreensLayerPorts().PlayerHost().Settings().OptQueue;
    }
    bool PlaylistOption() override {
        return player_.ScreensLayerPorts().PlayerHost().Settings().OptPlaylist;
    }
    bool NetworkOption() override {
        return player_.ScreensLayerPorts().PlayerHost().Settings().OptNetwork;
    }
    bool RatingOption() override {
        return player_.ScreensLayerPorts().PlayerHost().RowValues().Rating;
    }
    bool CanShare() override { return util::GetPlatformFeature(kSongShareFeature) != 0; }
    bool CanSetRingtone() override { return util::GetPlatformFeature(kSongRingtoneFeature) != 0; }
    bool IsQueueActive() override { return player_.IsQueueActive(); }

    bool IsM3uPlaylist(int32_t list_kind, uint64_t list_id) override {
        CPlayList* list = player_.ScreensLayerPorts().PlayerLists().FindOrLoadPlayList(
            list_kind, list_id, nullptr);
        return list != nullptr && list->fileKind == static_cast<uint32_t>(kFileKindM3u);
    }

    bool Enqueue(int32_t list_kind, uint64_t list_id, uint64_t entry_id, bool clear) override {
        return AddToQueue(list_kind, list_id, entry_id, clear, false);
    }
    // Never clears the queue: its place is found from the playing entry, which a clear would take
    // away.
    bool EnqueueNext(int32_t list_kind, uint64_t list_id, uint64_t entry_id) override {
        return AddToQueue(list_kind, list_id, entry_id, false, true);
    }

    void Dequeue(uint64_t entry_id) override {
        CPlayList* queue = nullptr;
        // Sets `queue` through the reference, and null means there is nothing to remove from. The
        // finishing call below belongs to this opening, so no return may be added between them.
        OpenQueueForRemoval(queue);
        if (queue == nullptr) return;
        RemoveFromQueue(queue, entry_id);
        queue->UpdateEntryTitles();
        queue->RebuildIndex();
        FinishQueueRemoval(queue);
    }

    void RemoveFromList(int32_t list_kind, uint64_t list_id, uint64_t entry_id) override {
        SListRemoval record;
        record.kind = static_cast<uint32_t>(list_kind);
        record.listId = list_id;
        // Fills record.list from the kind and id set above. The same record goes to the removal
        // and to the finishing call, which closes what was begun here.
        OpenListForRemoval(record);
        if (record.list == nullptr) return;
        // Qualified because inside the class the plain name means this method, which hides the
        // free function.
        ovix::mp::RemoveFromList(record, entry_id);
        record.list->UpdateEntryTitles();
        record.list->RebuildIndex();
        FinishListRemoval(record);
    }

    bool StoreStation(const SRadioStation& station) override {
        CDb* db = GetPlayerDatabase();
        if (db == nullptr || station.url.empty() || !db->UpdateRadioStation(station, 0))
            return false;
        Log("radio: " + station.url + " is in the streaming list");
        // Refreshed after the station is stored, so that the radio category can show it.
        player_.RefreshCategoryById(kListRadio, true);
        return true;
    }

    void ShareFile(const std::string& path) override {
        player_.ScreensLayerPorts().PlayerHost().ShareFile(path.c_str(), "share");
    }

    // This platform sets no ringtones.
    void SetRingtone(const std::string&, const std::string&, const std::string&) override {}

    int32_t TrackRating(uint64_t track_id) override {
        CDb* db = GetPlayerDatabase();
        return db != nullptr ? db->GetRating(track_id) : 0;
    }

    void Toast(const char* image) override { player_.ScreensLayerPorts().PostToast(0, image); }

private:
    // The entry copied into the queue: at its end (random-insert option
    // honoured), or right after the playing queue entry, appended when the
    // playing track is not in the queue. The queue then becomes the active
    // list, starting when it was empty and "QueueAuto" is on.
    bool AddToQueue(int32_t list_kind, uint64_t list_id, uint64_t entry_id, bool clear, bool next) {
        CPlayList* queue =
            player_.ScreensLayerPorts().PlayerLists().FindQueuePlayList(kQueueListId, true);
        CPlayList* list = player_.ScreensLayerPorts().PlayerLists().FindOrLoadPlayList(
            list_kind, list_id, nullptr);
        PLPosition at;
        PLEntry* entry = nullptr;
        if (queue != nullptr && list != nullptr && list->FindEntryPos(at, entry_id))
            entry = list->EntryAt(at);
        // One test covers a missing queue, a missing list, an unknown id and an empty position.
        // Past it, queue and entry are both non-null.
        if (entry == nullptr) {
            Log("queue: entry " + std::to_string(entry_id) + " cannot be queued");
            return false;
        }
        // The entry outlives a list the clear below may release.
        entry->add_ref();
        if (clear) player_.ClearPlayList(queue, false);
        // Counted after the clear and before the adding. With "QueueAuto" on, a queue of five
        // songs gives false, but the same queue cleared to 0 first gives true; counted after the
        // adding it would never be 0.
        const bool start = player_.ScreensLayerPorts().PlayerHost().RowValues().QueueAuto &&
                           queue->GetEntryCount() == 0;
        PLPosition after;
        const int64_t current = player_.ScreensLayerPorts().PlayerLists().GetCurrentTrackId();
        bool added = false;
        // The playing entry is looked up afresh on each call, so songs queued as next go in last
        // first: with A playing, adding B and then C gives A, C, B.
        if (next && current != 0 && queue->FindEntryPos(after, static_cast<uint64_t>(current)))
            added = queue->InsertEntry(true, after, entry, true);
        else
            added = queue->AddEntryRandom(entry, true);
        // Balances the add_ref above whether or not the adding worked, so it must stay ahead of
        // the failure return.
        entry->release();
        if (!added) {
            Log("queue: entry " + std::to_string(entry_id) + " was not added");
            return false;
        }
        // Titles and index are renewed before the queue is selected, since it may start playing at
        // once.
        queue->UpdateEntryTitles();
        queue->RebuildIndex();
        player_.ScreensLayerPorts().PlayerLists().SelectPlayList(queue, true, start);
        return true;
    }

    static void Log(const std::string& line) {
        // Without a logger the line is dropped. The text is passed through "%s" because paths may
        // hold percent signs, which would otherwise be read as format codes.
        if (oxalcp::CLog* log = util::GetLogger())
            log->print(oxalcp::level_information, "MP", "%s", line.c_str());
    }

    // A reference, not owned: the player must outlive this host.
    CPlayerScreens& player_;
};

std::unique_ptr<CPlayerSongDialogHost> g_songDialogHost;

}  // namespace

// The host is bound to one player for life, so a different player needs a new host, installed
// through this call.
void InstallSongDialogHost(CPlayerScreens* player) {
    ReinstallHost(g_songDialogHost, &SetSongDialogHost, player);
}

}  // namespace ovix::mp
