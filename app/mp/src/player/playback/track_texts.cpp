// The current track's texts, time texts and default album art: after every
// track change the screens, the platform's now-playing display and the lock
// screen read the track-text record filled here from the best source at hand
// (the entry's library texts, the sound's own tags, or its folder and file
// name), the time texts reset here, and the default art put back until the
// real art arrives.
//
// Threads: main thread, under the global player lock.
#include <cstdio>
#include <memory>
#include <string>

#include "db/cache/library_cache.h"
#include "db/db.h"
#include "oxalib/interfaces.h"
#include "player/core/event_bus.h"
#include "player/core/task_body_helpers.h"
#include "player/playback/own_transport.h"
#include "player/playback/playback_part.h"
#include "player/playback/playback_part_data.h"
#include "player/playback/sound_open.h"
#include "player/playback/station_info.h"
#include "player/playback/track_notices.h"
#include "player/ports/platform_callbacks.h"
#include "player/state/engine_options.h"
#include "player/state/list_play_values.h"
#include "player/tasks/task_types.h"
#include "playlists/play_list.h"
#include "sfx/sound.h"
#include "sfx/tag_collection.h"
#include "sfxmini/sfx_mini.h"
#include "tracks/track_fill.h"
#include "tracks/track_text.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

constexpr const char* kNoTime = "--:--";
// The art's tint while no interface is up.

// The texts a play-list entry supplies of its track.
struct SEntryTexts {
    WString title;
    WString artist;
    WString album;
    int32_t trackNumber = 0;
};
// An entry's cue id for a file outside the library (no cue sheet).
constexpr uint64_t kOtherFileCueId = ~0ull;

// The current entry's texts.
bool CurrentEntryTexts(const CPlayerPlayback& player, SEntryTexts& out) {
    const PLEntry* entry = player.PlayState().CurrentEntry();
    if (entry == nullptr) return false;
    out.title = entry->titleText;
    out.artist = entry->artist;
    out.album = entry->album;
    out.trackNumber = entry->trackNumber;
    return true;
}

// A stream URL entry whose type is not fixed and whose length is unknown
// is read from the stream's own tags, never from the entry.
bool IsOpenStreamEntry(const CPlayerPlayback& player, const PLEntry& entry) {
    return entry.pathIsUrl != 0 && !player.PlaybackPart().Track().fixedTypeStream &&
           player.PlaybackPart().Track().unknownLength;
}

void PutEntryText(ovix::sfx::ITagCollection& tags, const char* key, const util::WString& text) {
    if (text.length() == 0) return;
    const ovix::sfx::STagItem item{key,
                                   ovix::sfx::kTagKindText16,
                                   0,
                                   text.c_str(),
                                   static_cast<uint32_t>((text.length() + 1) * 2),
                                   ovix::sfx::kTagNameBorrowed};
    tags.Add(&item);
}

// A cue track's tags: a fresh collection of its own title, artist, album
// and number, so that the image file's tags never show for it.
ovix::sfx::ITagCollection* CueTrackTags(const PLEntry& entry) {
    ovix::sfx::ITagCollection* tags = CreateTagCollection();
    if (tags == nullptr) return nullptr;
    PutEntryText(*tags, "TNID__TITLE", entry.titleText);
    PutEntryText(*tags, "TNID__ARTIST", entry.artist);
    PutEntryText(*tags, "TNID__ALBUM", entry.album);
    const std::string number = std::to_string(entry.trackNumber);
    const ovix::sfx::STagItem item{"TNID__TRACKNUMBER",
                                   ovix::sfx::kTagKindText,
                                   0,
                                   number.c_str(),
                                   static_cast<uint32_t>(number.size() + 1),
                                   ovix::sfx::kTagNameBorrowed};
    tags->Add(&item);
    return tags;
}

// The album artist of the entry's album in the library, when the record has none.
void TakeLibraryAlbumArtist(util::STrackText& record, const PLEntry& entry) {
    if (record.text[util::kTagAlbumArtist].length() != 0 || entry.albumId == 0) return;
    CDb* db = GetPlayerDatabase();
    if (db == nullptr) return;
    const CDb::SAlbumProto* album = db->FindAlbum(entry.albumId);
    if (album == nullptr || album->artist == 0) return;
    util::WString name;
    if (db->GetArtistName(album->artist, name) && name.length() != 0)
        record.text[util::kTagAlbumArtist] = name;
}

// The capitalisation rules ("TagNrmCap...") and the library bits ("DbAArt",
// "DbAFolder", ...) the texts of the playing sound are read with.
void TagTextFlags(const CPlayerPlayback& player, uint32_t& norm, uint32_t& library) {
    norm = player.PlaybackPorts().PlayerLists().TagNormFlags();
    library = player.PlaybackPorts().PlayerLists().LibraryFlags();
}
// New track texts make the format texts due again: the record marker moves
// past the shown one (never onto 0, the shown marker's reset value). A
// direct USB output device would hear of it too; none is driven directly.
void PostTrackInfoUpdate(CPlayerPlayback& player) { player.PlaybackPart().FormatTexts().MarkDue(); }
// A wake-alarm playback runs: the alarm's start sets the restore record
// active and its end clears it.
bool WakeTonePlaying(const CPlayerPlayback& player) {
    return player.PlaybackPart().TimerMarks().WakeRestore().active;
}
// The entry's title, artist and album, and its number when the record has none.
void TakeEntryTexts(util::STrackText& record, const SEntryTexts& entry, bool onlyMissing) {
    const struct {
        uint32_t kind;
        const WString* text;
    } fields[] = {{util::kTagTitle, &entry.title},
                  {util::kTagArtist, &entry.artist},
                  {util::kTagAlbum, &entry.album}};
    for (const auto& field : fields) {
        if (onlyMissing && !record.text[field.kind].empty()) continue;
        if (!field.text->empty() || !onlyMissing) record.text[field.kind] = *field.text;
    }
    if (record.text[util::kTagTrackNumber].empty() && entry.trackNumber > 0)
        record.text[util::kTagTrackNumber] =
            util::WideFromUtf8(std::to_string(entry.trackNumber).c_str());
}

// The folder and the file name of a source name (after the last '/' or '\').
void SplitSourceName(const std::string& name, std::string& folder, std::string& file) {
    const size_t cut = name.find_last_of("/\\");
    if (cut == std::string::npos) {
        folder.clear();
        file = name;
        return;
    }
    folder = name.substr(0, cut);
    file = name.substr(cut + 1);
}

}  // namespace

util::STrackText& CPlayerPlayback::TrackTextRecord() { return PlaybackPart().Texts().Record(); }
const STrackLines& CPlayerPlayback::TrackLines() const { return PlaybackPart().Texts().Lines(); }
bool CPlayerPlayback::StationPlays() const { return PlaybackPart().Texts().StationPlays(); }

void CPlayerPlayback::ClearTrackTimes(bool keepTexts, bool clearTimes) {
    if (clearTimes) {
        // The texts the play controls show: without a track they read none.
        STimeTexts& shown = PlaybackPart().TimeTexts();
        std::snprintf(shown.elapsed, sizeof shown.elapsed, "%s", kNoTime);
        std::snprintf(shown.remaining, sizeof shown.remaining, "%s", kNoTime);
    }
    PlaybackPart().FormatTexts().Clear();
    // The ReplayGain display has nothing to show.
    const SEventArg gainOff{kEventArgBool, 0};
    PlaybackPorts().DispatchOnBus("DEVENT_TYPE__RG_ENABLE", &gainOff);
    // A loading or failure notice outlives the clearing.
    if (PlaybackPart().Notice().ForgetIfDown()) {
        const SEventArg hidden{kEventArgInt, 0};
        PlaybackPorts().DispatchOnBus("DEVENT_TYPE__PROGRESS_NOTICE", &hidden);
    }
    if (!keepTexts) {
        PlaybackPart().Texts().ClearTexts();
        // The texts no longer show a station's song: the same song, sent
        // again by a stream opened anew, shows again.
        PlaybackPart().StreamRecord().checksum = 0;
    }
    if (!clearTimes) {
        const SEventArg tags{kEventArgBool, 0};
        PlaybackPorts().DispatchOnBus("DEVENT_TYPE__UPDATE_TAGS", &tags);
    }
    PlaybackPorts().PostNowPlayingUpdate();
    PlaybackPart().Texts().ForgetAnnounced();
}

void CPlayerPlayback::ClearTrackDisplay(uint32_t) { ClearTrackTimes(false, true); }

// A control point's new tags for the playing track: its texts read again,
// announced as the same track.
void playback::RefreshTrackTags(CPlayerPlayback& player, int32_t) {
    if (player.PlayState().CurrentSound() == 0) return;
    player.UpdateTrackTexts(true);
    const SEventArg same{kEventArgBool, 0};
    player.PlaybackPorts().DispatchOnBus("DEVENT_TYPE__UPDATE_TAGS", &same);
}

void playback::ShowUnplayableEntry(CPlayerPlayback& player, const PLEntry& entry) {
    NoteRendererOpenFailed(&entry, {});
    player.ClearTrackTimes(false, true);
    SEntryTexts texts;
    texts.title = entry.titleText;
    texts.artist = entry.artist;
    texts.album = entry.album;
    texts.trackNumber = entry.trackNumber;
    // The clearing posted the now-playing update, which reads these.
    TakeEntryTexts(player.TrackTextRecord(), texts, false);
    // The track that was current was let go for this entry: its rows no
    // longer show it as the current one.
    player.PlaybackPorts().RefreshNowPlayingRows();
}

void CPlayerPlayback::UpdateTrackTexts(bool announce) {
    ovix::sfx::ISound* sound = GetCurrentSoundSlot();
    if (sound == nullptr) {
        ClearTrackTimes(false, false);
        return;
    }
    // An entry of a large list that plays before the frames read its file
    // shows its tags' texts, not its file name's.
    if (PLEntry* playing = PlayState().CurrentEntry();
        playing != nullptr && playing->describeLater != 0) {
        if (CPlayList* list = PlaybackPorts().PlayerLists().ActiveList())
            list->DescribeEntryNow(*playing);
    }
    ClearTrackTimes(false, announce);
    std::string sourceName;
    if (const char* name = sound->GetName()) sourceName = name;

    util::STrackText& record = TrackTextRecord();
    SEntryTexts entry;
    const bool hasEntry = CurrentEntryTexts(*this, entry);
    uint32_t norm = 0;
    uint32_t library = 0;
    TagTextFlags(*this, norm, library);

    ovix::sfx::SSoundStreamInfo info{};
    info.selector = sizeof info;
    const bool hasInfo = sound->GetStreamInfo(&info, sizeof info) == 0;
    // The tag source: a cue track's own texts, an entry's texts, or the
    // sound's tags. A collection made here is held until the end.
    const PLEntry* current = PlayState().CurrentEntry();
    const bool entryFirst = current != nullptr && !IsOpenStreamEntry(*this, *current);
    const bool cueTrack = entryFirst && current->cueId != 0 && current->cueId != kOtherFileCueId;
    ovix::sfx::ITagCollection* tags = nullptr;
    ovix::auto_deref_ptr<ovix::sfx::ITagCollection> made;
    if (cueTrack) {
        made.reset(CueTrackTags(*current));
        tags = made.get();
    } else if (entryFirst && (current->artistId != 0 || current->albumId != 0 ||
                              current->titleText.length() != 0)) {
        tags = nullptr;
    } else {
        tags = sound->GetTags();
        // A WAV file in a list shows the entry's texts, never its RIFF tags.
        if (hasEntry && hasInfo && std::string_view(info.formatName) == "FMT<wav>") tags = nullptr;
    }
    // While the own renderer's list plays, the texts a control point sent
    // with the URI stand in for a sound without tags, and its current item's
    // texts win over differing ones (the same texts read the same either way).
    const bool rendererList =
        PlaybackPorts().PlayerLists().ActiveList() != nullptr &&
        PlaybackPorts().PlayerLists().ActiveList()->type == lists::kRendererListKind;
    if (rendererList) {
        if (ovix::sfx::ITagCollection* item = RendererItemTags()) {
            made.reset(item);
            tags = item;
        }
    }

    if (tags == nullptr) {
        if (hasEntry) TakeEntryTexts(record, entry, false);
    } else {
        // A file without tags: texts from its folder and file name.
        ovix::sfx::ITagCollection* read = tags;
        ovix::auto_deref_ptr<ovix::sfx::ITagCollection> guessed;
        if (tags->GetCount() == 0) guessed.reset(CreateTagCollection());
        if (guessed) {
            std::string folder;
            std::string file;
            SplitSourceName(sourceName, folder, file);
            util::GuessTagsFromPath(folder, file, guessed.get());
            read = guessed.get();
        }
        const int taken = util::ReadTagsIntoTrack(read, &record, norm, nullptr, library);
        // The sound's own tags come first: no list of this player asks for
        // its library texts over them, so the entry's fill only what the
        // tags leave out, or everything when they gave nothing.
        if (hasEntry) {
            if (taken == 0)
                TakeEntryTexts(record, entry, false);
            else
                TakeEntryTexts(record, entry, true);
        }
    }
    if (PlaybackPorts().PlayerLists().ActiveList() == nullptr &&
        record.text[util::kTagTitle].empty()) {
        std::string folder;
        std::string file;
        SplitSourceName(sourceName, folder, file);
        record.text[util::kTagTitle] = util::WideFromUtf8(file.c_str());
    }
    if (current != nullptr && (library & util::kLibAlbumArtist) != 0)
        TakeLibraryAlbumArtist(record, *current);
    if (WakeTonePlaying(*this)) {
        std::string title;
        playback::FormatWakeNotice(*this, title);
        record.text[util::kTagTitle] = util::WideFromUtf8(title.c_str());
    }
    STrackLines& lines = PlaybackPart().Texts().Lines();
    lines.title = record.text[util::kTagTitle];
    lines.artist = record.text[util::kTagArtist];
    lines.album = record.text[util::kTagAlbum];
    PlaybackPart().Texts().NoteFilled(
        static_cast<uint64_t>(PlaybackPorts().PlayerLists().GetCurrentTrackId()));
    PostTrackInfoUpdate(*this);
    // A network renderer shows the new track's texts too (the driver sends
    // them only when the user asked for it).
    playback::SendTagsToRenderer(*this);
}

bool CPlayerPlayback::ResetAlbumArt() {
    if (!PlaybackPorts().InterfaceBuilt()) {
        if (!PlaybackPart().DisplayMarks().AskDefaultArtOnce()) return true;
    } else {
        // The art item's default (the playing-now card's own while it is
        // open), kept when it shows already.
        if (!PlaybackPorts().ShowDefaultAlbumArt()) return false;
    }
    PlaybackPorts().NoteDefaultArtShown();
    platform::SetLockScreenArtwork("LOGO", nullptr, 0);
    return true;
}

}  // namespace ovix::mp
