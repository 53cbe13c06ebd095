// Playing what the user hands over outside the library browser: a file, a
// playlist file, a file with an embedded cue sheet, a stream or a station. It
// decides which list receives it (the queue, a station's radio list, the
// folder list of a library file, or none), fills it, starts it and moves the
// browser to the category that shows it. Main thread under the global lock.
#include <atomic>
#include <string>

#include "db/cache/library_cache.h"
#include "db/db.h"
#include "db/radio_stations.h"
#include "kinds/file_kinds.h"
#include "kinds/playlist_file.h"
#include "oxalib/interfaces.h"
#include "oxalib/oxalcp/log.h"
#include "player/playback/playback_part.h"
#include "player/playback/playback_part_data.h"
#include "player/playback/sound_open.h"
#include "player/ports/player_hosts.h"
#include "player/state/settings_block.h"
#include "playlists/play_list.h"
#include "playlists/playlist_reader.h"
#include "playlists/station_entry.h"
#include "services/app_log.h"
#include "sfxmini/sfx_mini.h"
#include "tracks/playlist_record.h"
#include "tracks/stream_source.h"
#include "util/ids.h"
#include "util/places/source_path.h"
#include "util/places/url_coding.h"
#include "util/places/url_schemes.h"
#include "util/tables/library_tables.h"

namespace ovix::mp {

namespace {

constexpr uint32_t kOneStreamFlag = 0x10;

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool IsWebUrl(const std::string& path) {
    return StartsWith(path, "http://") || StartsWith(path, "https://");
}

// Reads the cue sheet a file carries in its tags into `sheet`.
bool ReadCarriedCueSheet(const std::string& path, CPlaylistFile& sheet) {
    const ovix::auto_deref_ptr<ovix::sfx::IStreamFormat> format(
        util::OpenStreamSource(path, util::kOpenNoPictures));
    if (!format) return false;
    const bool found = playlists::ReadEmbeddedCueSheet(format->GetTags(), FolderOfPath(path),
                                                       FileNameOfPath(path), &sheet);
    return found && !sheet.entries.empty();
}

// Moves the browser to the category of a list kind, or remembers it for
// when the interface comes back.
void ShowCategoryFor(CPlayerPlayback& player, uint32_t listKind) {
    const auto category = static_cast<int32_t>(util::ListKindToBrowseCategory(listKind));
    if (player.PlaybackPorts().InterfaceSuspended()) {
        // Linux releases and builds its interface in one step, with no frame
        // between, so no play opens while it is away and nothing shows the
        // category later.
        static std::atomic<bool> said{false};
        oxalcp::CLog* log = util::GetLogger();
        if (log != nullptr && !said.exchange(true))
            log->information("MP", "not on Linux: a category shown when the interface comes back");
        player.PlaybackPart().DisplayMarks().AwaitCategory(category);
        return;
    }
    if (player.PlaybackPart().Ports().NavigateBrowser(category))
        player.PlaybackPart().DisplayMarks().ForgetAwaitedCategory();
}

// A stream opened to be remembered becomes a station "?" unless the list
// has its URL already; the browser's radio category shows it.
void RememberStation(CPlayerPlayback& player, const std::string& url) {
    CDb* db = GetPlayerDatabase();
    if (db == nullptr || db->IsRadioStationUrl(url)) return;
    SRadioStation added;
    added.id = util::Crc64Hash(url.data(), url.size());
    added.url = url;
    added.info.name = util::WideFromUtf8("?");
    if (!db->UpdateRadioStation(added, 0)) return;
    if (player.PlaybackPorts().InterfaceBuilt()) {
        const auto category = static_cast<int32_t>(util::ListKindToBrowseCategory(kListRadio));
        player.PlaybackPart().Ports().RefreshCategory(category);
        player.PlaybackPart().Ports().RefreshCategoryCount(category, true);
    }
}

}  // namespace

void CPlayerPlayback::OpenAndPlay(const char* pathOrUrl, uint32_t sound, bool rememberAsStation,
                                  const SRadioStation* station, bool play,
                                  CPlaylistFile* playlistFile) {
    std::string path = pathOrUrl != nullptr ? pathOrUrl : "";
    if (sound != 0) {
        std::string name;
        GetSoundSourceName(sound, name);
        if (!name.empty()) path = name;
    }
    if (PlayState().CurrentSound() != 0) {
        StopSoundState(true);
        CloseCurrentSound(true, true, true);
    }

    // Classify.
    const fs::SSourcePath source(path);
    const bool urlPath = IsWebUrl(path) || station != nullptr;
    bool streaming = util::IsStreamingSchemeUrl(path.c_str());
    CPlaylistFile localState;
    CPlaylistFile& state = playlistFile != nullptr ? *playlistFile : localState;
    bool isPlaylist = playlistFile != nullptr || IsPlaylistFileKind(PlaylistKindOfPath(path));
    if (playlistFile != nullptr && urlPath && !streaming)
        streaming = (playlistFile->flags & kOneStreamFlag) != 0;
    bool failureArmed = false;
    const auto failure = [&] {
        if (!failureArmed) return;
        if (!PlaybackPorts().IsBusy()) ShowFailedNotice();
        ClearTrackTimes(true, false);
    };

    if (urlPath) {
        if (sound == 0) {
            ShowLoadingNotice();
            failureArmed = true;
        }
        PlaybackPart().Opens().currentStream = path;
        if (rememberAsStation) RememberStation(*this, path);
        // A plain address may serve a play list: its server's content type
        // tells. A sound given was opened as one already, so only a URL no
        // background open looked at is asked.
        if (!isPlaylist && sound == 0 && !streaming) {
            const std::string mime =
                playback::ProbeUrlContentType(path.c_str(), PlaybackPorts().Settings().NetMeta);
            const int32_t kind =
                FileKindOfMimeType(mime.c_str(), static_cast<uint32_t>(mime.size()));
            if (IsPlaylistFileKind(kind)) {
                state.kind = kind;
                isPlaylist = true;
            }
        }
    } else if (!isPlaylist && !streaming && sound == 0 && source.IsLocal()) {
        // A file whose tags carry a cue sheet plays as the list of its tracks
        // (a local or share file the user opens has its sheet read by the
        // background open, which hands the list in). A sound given plays
        // alone whatever its tags say, so its file is not read again here;
        // nor is a share file or a media server's track, which would hold
        // the main thread while its server answers.
        if (ReadCarriedCueSheet(path, state)) isPlaylist = true;
    }

    // One stream of a station: its radio list holds the station alone.
    const bool oneStream =
        (urlPath && !isPlaylist) || (isPlaylist && (state.flags & kOneStreamFlag) != 0);
    if (oneStream && station != nullptr) {
        const uint64_t id =
            station->id != 0 ? station->id : util::Crc64Hash(path.data(), path.size());
        CPlayList* list = PlaybackPorts().PlayerLists().FindOrLoadPlayList(kListRadio, id, nullptr);
        if (list == nullptr) {
            failureArmed = true;
            return failure();
        }
        list->Clear();
        PlaybackPorts().PlayerLists().SelectPlayList(list, false, false);
        SRadioStation known;
        CDb* db = GetPlayerDatabase();
        if (db != nullptr && db->FindRadioStation(id, known)) {
            PlaybackPart().Opens().currentStream = known.url;
            list->title = known.info.name;
        } else {
            known = SRadioStation{};
            known.id = id;
            known.url = path;
            known.info.name = util::WideFromUtf8(path.c_str());
        }
        PLEntry* entry = MakeStationEntry(known);
        list->AddEntry(entry, false);
        entry->release();
        list->Finalize();
        if (sound != 0) {
            if (ovix::sfx::ISound* given =
                    ovix::sfx::mini::System::Instance().TakeSoundHandle(sound)) {
                PlaybackPart().SetHeldSound(given);
            }
        }
        PlaybackPorts().PlayerLists().ActivatePlayList(list, true, true);
        if (play) Play(0);
        ShowCategoryFor(*this, kListRadio);
        return;
    }

    if (isPlaylist && sound == 0) {
        // Local playlists and embedded cue sheets replace the queue.
        const auto [queueKind, queueId] = GetFixedList(kListQueue);
        const bool toQueue = !urlPath || (station == nullptr && !rememberAsStation);
        const uint64_t radioId = util::Crc64Hash(path.data(), path.size());
        CPlayList* list = toQueue ? PlaybackPorts().PlayerLists().FindOrLoadPlayList(
                                        static_cast<int32_t>(queueKind), queueId, nullptr)
                                  : PlaybackPorts().PlayerLists().FindOrLoadPlayList(
                                        kListRadio, radioId, nullptr);
        if (state.id == 0 || state.entries.empty()) {
            if (!urlPath && !source.IsLocal()) {
                // A list on a server is read by the background open (which
                // hands it back parsed), never here on the main thread.
                std::string encoded;
                util::UrlEncode(encoded, path.data(), path.size(), false);
                PlaybackPorts().PlayerLists().OpenUrlAsync(encoded.c_str(), false, nullptr, play);
                return;
            }
        }
        if (list == nullptr) return failure();
        list->Clear();
        if (state.id == 0 || state.entries.empty()) {
            if (state.name.empty()) state.name = FolderOfPath(path);
            state.Open(path, FileNameOfPath(path), nullptr);
        }
        // The fill keeps the file's order; the list's shuffle comes back after.
        const bool shuffled = list->shuffle != 0;
        list->SetShuffle(false, false);
        const uint32_t kind = list->type;
        const uint64_t id = list->id;
        list->LoadPlaylistFile(state);
        list->type = kind;
        list->id = id;
        if (shuffled) list->SetShuffle(true, false);
        PlaybackPorts().PlayerLists().SelectPlayList(list, true, false);
        if (list->GetEntryCount() == 0) {
            if (urlPath) ShowFailedNotice();
            return;
        }
        PlaybackPorts().PlayerLists().ActivatePlayList(list, true, true);
        if (play) Play(0);
        ShowCategoryFor(*this, toQueue ? kListQueue : kListRadio);
        return;
    }

    if (!urlPath && sound == 0 && source.IsLocal()) {
        // A library file plays inside its folder's list.
        CDb* db = GetPlayerDatabase();
        const uint64_t trackId = util::Crc64Hash(path.data(), path.size());
        CDb::SMusicProto* track = db != nullptr ? db->FindTrackDetails(trackId) : nullptr;
        if (track != nullptr && track->hidden == 0) {
            if (CPlayList* folder = PlaybackPorts().PlayerLists().FindOrLoadPlayList(
                    kListFolderTree, track->folder, nullptr)) {
                PLPosition at;
                if (folder->FindEntryPos(at, trackId)) {
                    CPlayerState::SListPosition place;
                    for (auto g = folder->groups.begin(); g != at.group; ++g) ++place.group;
                    for (auto e = (*at.group)->entries.begin(); e != at.entry; ++e) ++place.entry;
                    PlaybackPorts().PlayerLists().PlayListEntry(folder, &place);
                    return;
                }
            }
        }
    }

    // Alone, without a list.
    uint32_t made = sound;
    if (made == 0) {
        if (urlPath || source.Is(fs::kSourceSmb) || source.Is(fs::kSourceFtp) ||
            source.Is(fs::kSourceSftp) || source.Is(fs::kSourceHttp)) {
            PlaybackPorts().PlayerLists().PostSourceLoad(
                path.c_str(), urlPath ? "SRC<url>" : "SRC<file>", true, play, 0, 0, nullptr);
            return;
        }
        made = CreateSoundObject(path.c_str(), nullptr, 0, true, nullptr, nullptr, 0);
        if (made == 0 || made == static_cast<uint32_t>(-1)) {
            failureArmed = true;
            return failure();
        }
    }
    // A web address the background open made a sound of is a stream URL
    // too (not only the streaming schemes): a station without a length then
    // counts as one, so that its end asks for it again.
    SetupCurrentSound(nullptr, made, streaming || (sound != 0 && urlPath),
                      source.Is(fs::kSourceSmb), source.Is(fs::kSourceUpnp),
                      source.Is(fs::kSourceFtp));
    // The list no longer plays.
    PlaybackPorts().PlayerLists().SetActiveList(nullptr);
    ChangeTrack(1, 0, nullptr);
    ApplyPlayRange(nullptr);
    if (play) Play(0);
}

// An opened stream starts at once rather than waiting for the running fade: nothing reads a
// waiting-to-start mark, and a mark nobody reads would leave the sound current but silent.
void playback::MarkPendingStart(CPlayerPlayback& player) {}

// A URL handed to the player is the background open's (it stops what plays,
// waits for the URL and reads what it is there); the extras and the open
// flag are that open's own.
void playback::PlayUrl(CPlayerPlayback& player, const char* url, bool, const void*, bool) {
    player.PlaybackPorts().PlayerLists().OpenUrlAsync(url, false, nullptr, true);
}

// The name the player waits for: only a load's answer under it counts.
void CPlayerPlayback::SetPendingUrl(const char* url) {
    PlaybackPart().Opens().pending = url != nullptr ? url : "";
}

// Nothing is recorded of an opened stream: the radio directories' stations are plain URL
// entries whose song and retries come from the stream itself and the source load's own retry
// task, so no later fetch reads a remembered stream.
void playback::RememberStreamSource(CPlayerPlayback& player, SStreamInfo*) {}

}  // namespace ovix::mp
