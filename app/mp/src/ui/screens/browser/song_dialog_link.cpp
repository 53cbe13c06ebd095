#include "ui/screens/browser/song_dialog_link.h"

#include <memory>
#include <string>

#include "db/db.h"
#include "fs/file_dispatch.h"
#include "fs/source_paths.h"
#include "oxalib/oxalcp/log.h"
#include "player/player.h"
#include "player/ports/player_hosts.h"
#include "playlists/play_list.h"
#include "services/app_log.h"
#include "tracks/stream_source.h"
#include "tracks/track_text.h"
#include "ui/library/song_dialog_host.h"
#include "util/text.h"
#include "util/uni_string.h"
#include "util/url_schemes.h"

namespace ovix::mp {

namespace {

// Notice 8 shows the cancel icon.
constexpr int32_t kRefusalNotice = 8;

std::string SongFolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return std::string();
    return path.substr(0, slash);
}

std::string TagTextOf(util::ITagCollection* tags, uint32_t kind) {
    WString text;
    if (tags == nullptr || !util::GetTagTextW(tags, kind, text)) return std::string();
    return util::ToUtf8(text);
}

class CPlayerSongDialogHost final : public ISongDialogHost {
public:
    explicit CPlayerSongDialogHost(CPlayer& player) : player_(player) {}

    bool CurrentEntryKey(int32_t& list_kind, uint64_t& list_id, uint64_t& entry_id) override {
        CPlayList* list = player_.activeList;
        const int64_t track = player_.GetCurrentTrackId();
        if (list == nullptr || track == 0) return false;
        list_kind = static_cast<int32_t>(list->type);
        list_id = list->id;
        entry_id = static_cast<uint64_t>(track);
        return true;
    }

    bool FindEntry(int32_t list_kind, uint64_t list_id, uint64_t entry_id,
                   SSongEntryInfo& out) override {
        CPlayList* list = player_.FindOrLoadPlayList(list_kind, list_id, nullptr);
        PLPosition at;
        if (list == nullptr || !list->FindEntryPos(at, entry_id)) return false;
        const PLEntry* e = list->EntryAt(at);
        if (e == nullptr) return false;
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
        if (CDb* db = GetPlayerDatabase()) {
            WString genre, composer;
            if (e->genre != 0 && db->GetGenreName(e->genre, genre)) out.genre = util::ToUtf8(genre);
            if (e->composerId != 0 && db->GetComposerName(e->composerId, composer))
                out.composer = util::ToUtf8(composer);
        }
        if (!out.stream) {
            const size_t slash = out.fullPath.rfind('/');
            util::ITagCollection* tags = util::ReadTagsOfFile(
                SongFolderOf(out.fullPath),
                slash == std::string::npos ? out.fullPath : out.fullPath.substr(slash + 1));
            if (tags != nullptr) {
                out.year = TagTextOf(tags, util::kTagDate);
                out.comment = TagTextOf(tags, util::kTagDescription);
                if (out.genre.empty()) out.genre = TagTextOf(tags, util::kTagGenre);
                tags->Release();
            }
        }
        return true;
    }

    uint64_t CurrentTrackId() override {
        return static_cast<uint64_t>(player_.GetCurrentTrackId());
    }
    bool IsPlaying() override { return player_.playing; }
    bool IsRecording() override { return false; }

    std::string ReleaseCurrentTrack() override {
        std::string reference;
        player_.BuildResumeReference(&reference);
        player_.CloseCurrentSound(false, false, false);
        player_.FlushSoundReleases();
        return reference;
    }

    void ResumeAt(const std::string& reference, bool) override {
        player_.OpenPlayListByRef(reference.c_str(), true);
    }

    bool FileExists(const std::string& path) override { return fs::FileExists(path.c_str(), 0); }

    std::string LocalPath(const std::string& path) override {
        std::string real;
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
        if (source != 0) player_.ScanSource(static_cast<int32_t>(source));
    }

    void Refuse(const std::string& cause) override {
        Log(cause);
        player_.PostToast(kRefusalNotice, "icon_cancel.png");
    }

    void ToggleMultiSelect() override { player_.SetMultiSelectMode(!player_.multiSelect); }

private:
    static void Log(const std::string& line) {
        if (oxalcp::CLog* log = util::GetLogger())
            log->print(oxalcp::level_information, "MP", "%s", line.c_str());
    }

    CPlayer& player_;
};

std::unique_ptr<CPlayerSongDialogHost> g_songDialogHost;

}  // namespace

void InstallSongDialogHost(CPlayer* player) {
    SetSongDialogHost(nullptr);
    g_songDialogHost.reset();
    if (player == nullptr) return;
    g_songDialogHost = std::make_unique<CPlayerSongDialogHost>(*player);
    SetSongDialogHost(g_songDialogHost.get());
}

}  // namespace ovix::mp
