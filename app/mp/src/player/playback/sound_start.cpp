// Starting the current entry of the active list and creating its engine sound:
// the source is classified, the engine gets its source key, a format key from
// the MIME type where the file name cannot tell, the read-ahead buffer and the
// creation flags; the file is opened through the player's file factory and
// the sound carries the player's record of where it came from.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "analysis/recorder/recorder.h"
#include "fs/content_type.h"
#include "fs/file_dispatch.h"
#include "fs/read_ahead_file.h"
#include "fs/source_paths.h"
#include "oxalib/oxalcp/log.h"
#include "oxalib/text.h"
#include "player/dsp/dsp_part_data.h"
#include "player/playback/crossfade_steps.h"
#include "player/playback/engine_outputs.h"
#include "player/playback/mode_steps.h"
#include "player/playback/next_sound.h"
#include "player/playback/playback_part.h"
#include "player/playback/playback_part_data.h"
#include "player/playback/sound_info.h"
#include "player/playback/sound_open.h"
#include "player/playback/sound_rules.h"
#include "player/state/settings_block.h"
#include "playlists/play_list.h"
#include "services/app_log.h"
#include "sfx/result.h"
#include "sfx/tag_collection.h"
#include "sfxmini/sfx_mini.h"
#include "shares/web_files.h"
#include "util/files/file_access.h"
#include "util/places/url_schemes.h"

namespace ovix::mp {

namespace {

using sfx::mini::System;
using sound_rules::IsCueEntry;
using sound_rules::SSourceClass;

constexpr const char* kUrlKey = "SRC<url>";
constexpr const char* kFileKey = "SRC<file>";
constexpr const char* kIFileKey = "SRC<IFile>";
// Options bit 8: the engine opens the path itself.
constexpr uint32_t kOptionEngineOpens = 0x100;

// The sound's stream information; false when it cannot be read.
bool ReadStreamInfo(sfx::ISound* sound, sfx::SSoundStreamInfo& info) {
    info = {};
    return sound != nullptr && sound->GetStreamInfo(&info, sizeof info) == sfx::result::kOk;
}

// A text tag of the collection, or null.
const char* TextTag(sfx::ITagCollection* tags, const char* name) {
    const sfx::STagItem* item = tags->Find(name);
    if (item == nullptr || item->kind != sfx::kTagKindText || item->data == nullptr) return nullptr;
    return static_cast<const char*>(item->data);
}

// Why a local path the engine got no sound from cannot be played, for the
// log: the player's file factory opens regular files only (never a FIFO, a
// device or a folder), and the engine found no audio format in one that is.
// A list may name any path, inside the library's sources or not.
const char* UnplayableReason(const std::string& path) {
    if (path.empty() || path.front() != '/') return "it cannot be opened";
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "it does not exist";
    if (!S_ISREG(st.st_mode)) return "it is no regular file";
    // A song whose mode (or its folder's) shuts this user out is no damaged
    // file: the listener mends it with chmod, not a new copy.
    if (util::EffectiveAccessRefusal(path, R_OK) == EACCES)
        return "it cannot be read (Permission denied)";
    return "it holds no audio format the engine opens";
}

}  // namespace

std::string playback::ProbeUrlContentType(const char* url, bool stationInfo) {
    std::string mime;
    if (url != nullptr) fs::ResolveMimeType(url, mime, stationInfo ? 0 : fs::kMimeNoProbe);
    return mime;
}

playback::SSoundRequest playback::SoundRequestFor(const CPlayerPlayback& player, const char* path,
                                                  ovix::IFile* file, const char* sourceKey,
                                                  const char* mime, uint32_t options) {
    playback::SSoundRequest request;
    const bool urlKey = oxa::strings::equals_nocase(sourceKey, kUrlKey);
    const SSourceClass cls = sound_rules::ClassifyPath(path);
    const bool remote = urlKey || cls.stream || cls.smb || cls.upnp || cls.ftp;
    const bool byMime = urlKey || cls.smb || cls.upnp || cls.ftp;
    request.bufferMs =
        sound_rules::ReadAheadMs(remote, cls.sftp, player.PlaybackPorts().Settings().NetBufferSize);
    request.formatKey =
        (options & kOptionEngineOpens) != 0 ? nullptr : sound_rules::FormatKeyForMime(mime, byMime);
    const uint64_t flags = sound_rules::CreationFlags(
        player.PlaybackPorts().PlayerDsp().DspPart().SoundCreateFlags(),
        player.PlaybackPorts().EngineOptions().DSDDoP,
        player.PlaybackPart().OutputDevice().usbDsdCaps,
        player.PlaybackPorts().SoundOptions().PreciseDur,
        player.PlaybackPorts().EngineOptions().followSourceRate,
        player.PlaybackPorts().Settings().Upmix, player.PlaybackPorts().EngineOptions().MonoMode);
    request.openFlags = static_cast<uint32_t>(flags);
    // A share or web file the background open could not hold whole streams,
    // however short its audio (large pictures, a video beside a short
    // track): the engine's load of a short sound whole would read the rest
    // of the file from the server here, on the main thread. Local files keep
    // the engine's choice.
    if (file != nullptr && fs::HoldsOnlyPart(file)) request.openFlags |= sfx::kSoundOpenStream;
    request.formatFlags = static_cast<uint32_t>(flags >> 32);
    return request;
}

void playback::LookAtSoundFormat(const CPlayerPlayback& player, const char* path, ovix::IFile* file,
                                 const char* sourceKey, const char* mimeType) {
    System& client = System::Instance();
    if (path == nullptr || file == nullptr || !client.IsBound()) return;
    const char* mime = sound_rules::ChooseMimeType(mimeType, fs::MimeTypeFromPath(path, 0));
    const playback::SSoundRequest request =
        playback::SoundRequestFor(player, path, file, sourceKey, mime, 0);
    // As CreateSoundObject asks, the format its MIME type names first; the
    // sound goes at once (it never played: nothing read on for it). It
    // reads through a look, whose close leaves the file open for the sound.
    auto look = [&](const char* formatKey) {
        ovix::IFile* view = fs::NewLookAt(file);
        return view != nullptr ? client.CreateSound2D(view, request.openFlags, request.formatFlags,
                                                      kIFileKey, request.bufferMs, formatKey)
                               : nullptr;
    };
    sfx::ISound* sound = look(request.formatKey);
    if (sound == nullptr && request.formatKey != nullptr) sound = look(nullptr);
    if (sound != nullptr) sound->Release();
}

uint32_t CPlayerPlayback::CreateSoundObject(const char* path, ovix::IFile* file,
                                            const char* sourceKey, bool attachOutput,
                                            const std::pair<int64_t, int64_t>* resumePosition,
                                            const char* mimeType, uint32_t options) {
    System& client = System::Instance();
    if (path == nullptr || !client.IsBound()) {
        if (file != nullptr) file->Release();
        return 0;
    }
    const bool urlKey = oxa::strings::equals_nocase(sourceKey, kUrlKey);
    const char* pathMime = fs::MimeTypeFromPath(path, 0);
    const char* mime = sound_rules::ChooseMimeType(mimeType, pathMime);
    // A file the background open handed over comes with what that open
    // learnt of its type: the server is not asked again from here.
    std::string probed;
    if (mimeType == nullptr && urlKey && pathMime == nullptr && attachOutput && file == nullptr) {
        probed = playback::ProbeUrlContentType(path, PlaybackPorts().Settings().NetMeta);
        mime = probed.empty() ? nullptr : probed.c_str();
    }

    // The file the engine reads: the caller's, or one the player's factory
    // opens, so that every source kind the player knows can be played.
    // A file handed in is what the engine reads, whatever the source was.
    const char* key = file != nullptr ? kIFileKey : sourceKey;
    auto openThroughFactory = [&]() -> ovix::IFile* {
        ovix::IFile* opened = fs::OpenFile(path, 0, "rb", mime);
        if (opened != nullptr) key = kIFileKey;
        return opened;
    };
    const bool engineOpens = file == nullptr && (options & kOptionEngineOpens) != 0;
    if (file == nullptr && !engineOpens) {
        file = openThroughFactory();
        if (file == nullptr) return 0;
    }

    const playback::SSoundRequest request =
        playback::SoundRequestFor(*this, path, file, sourceKey, mime, options);
    const uint32_t openFlags = request.openFlags;
    const uint32_t formatFlags = request.formatFlags;
    const int32_t buffer = request.bufferMs;
    const char* formatKey = request.formatKey;

    // The client takes the file's reference in either outcome; a retry needs
    // a reference of its own.
    if (file != nullptr && formatKey != nullptr) file->AddRef();
    sfx::ISound* sound =
        client.CreateSound2D(file != nullptr ? static_cast<const void*>(file) : path, openFlags,
                             formatFlags, key, buffer, formatKey);
    if (sound == nullptr && formatKey != nullptr) {
        // The format the MIME type named may be wrong: let the engine sniff.
        ovix::IFile* retry = file;
        if (retry == nullptr) retry = openThroughFactory();
        file = nullptr;
        if (retry != nullptr)
            sound = client.CreateSound2D(retry, openFlags, formatFlags, kIFileKey, buffer, nullptr);
    } else if (file != nullptr && formatKey != nullptr) {
        file->Release();
    }
    if (sound == nullptr) return 0;

    // The table keeps the sound; the creation's own reference goes.
    const uint32_t handle = client.AddSoundHandle(sound);
    sound->Release();
    if (handle == sfx::mini::kNoHandle) return 0;

    if (attachOutput && playback::AttachSoundToOutputs(*this, handle) != CPlayerState::kAttachOk) {
        if (sfx::ISound* taken = client.TakeSoundHandle(handle)) taken->Release();
        return 0;
    }
    sound->SetUserData(new CPlayerState::SSoundObjInfo(path));
    if (resumePosition != nullptr && (resumePosition->first != 0 || resumePosition->second != 0))
        SeekSound(handle, resumePosition->first, resumePosition->second);
    return handle;
}

void CPlayerPlayback::GetSoundSourceName(uint32_t sound, std::string& text) const {
    text.clear();
    sfx::ISound* s = System::Instance().SoundFromHandle(sound);
    if (s == nullptr) return;
    if (auto* info = dynamic_cast<CPlayerState::SSoundObjInfo*>(s->GetUserData());
        info != nullptr && !info->source.empty()) {
        text = info->source;
        return;
    }
    // The engine names the stream by the path or the file object's name.
    sfx::SSoundStreamInfo stream;
    if (ReadStreamInfo(s, stream) && stream.path != nullptr) text = stream.path;
}

bool CPlayerPlayback::IsDopSound(uint32_t sound) const {
    if (sound == 0) return false;
    if (sound == PlayState().CurrentSound()) return PlaybackPorts().EngineOptions().dopSound;
    sfx::SSoundStreamInfo info;
    return ReadStreamInfo(System::Instance().SoundFromHandle(sound), info) &&
           oxa::strings::equals_nocase(info.formatName, "FMT<dop>");
}

uint32_t CPlayerPlayback::GetMqaOriginalRate(uint32_t sound) {
    sfx::ISound* s = System::Instance().SoundFromHandle(sound);
    sfx::SSoundStreamInfo info;
    if (!ReadStreamInfo(s, info) || !oxa::strings::equals_nocase(info.formatName, "FMT<flac>"))
        return 0;
    sfx::ITagCollection* tags = s->GetTags();
    if (tags == nullptr) return 0;
    const char* encoder = TextTag(tags, "ENCODER");
    if (encoder == nullptr) encoder = TextTag(tags, "MQAENCODER");
    if (encoder == nullptr || std::strlen(encoder) < 9 ||
        !oxa::strings::starts_with_nocase(encoder, "MQAEncode"))
        return 0;
    const char* rate = TextTag(tags, "ORIGINALSAMPLERATE");
    if (rate == nullptr) return 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(rate, &end, 10);
    return end != rate && value <= 0xFFFFFFFFul ? static_cast<uint32_t>(value) : 0;
}

bool CPlayerPlayback::StartQueueEntry(bool usePreloaded, uint32_t soundInAdvance) {
    CPlayList* list = PlaybackPorts().PlayerLists().ActiveList();
    if (list == nullptr || list->GetEntryCount() == 0) return false;
    // The sound the entry follows, for a preload its server refused.
    const uint32_t leaving = PlayState().CurrentSound();
    const auto [refused, refusedAfter] = PlaybackPart().TakeRefused();

    PLEntry* entry = usePreloaded && list->shuffle != 0 ? list->GetCurrentInOrder(kPlaybackOrder)
                                                        : list->GetCurrentEntry();
    bool preloaded = false;
    uint32_t adopted = 0;
    if (usePreloaded && PlayState().PreloadedSound() != 0) {
        if (entry != nullptr && entry == PlayState().PreloadedEntry()) {
            // The engine already plays on into this sound: it becomes the
            // current one, and the preload is taken over, not cancelled.
            preloaded = true;
            {
                oxa::threads::spin_guard guard(PlaybackPart().EngineCells().preloadLock);
                adopted = PlayState().PreloadedSound();
                PlaybackPart().SetPreloadedSound(0);
            }
            PlaybackPart().EngineCells().callbackPreloaded.store(nullptr,
                                                                 std::memory_order_release);
            PlayState().PreloadedEntry()->release();
            PlaybackPart().SetPreloadedEntry(nullptr);
            PlaybackPart().Preload().armed = PlaybackPart().Preload().backwards = false;
        } else {
            playback::CancelPreloadedSound(*this, PlayState().CurrentSound(), true);
        }
    }
    if (entry == nullptr) return false;
    const bool sameFile = !preloaded && IsSameFileContinuation(entry);

    PlaybackPart().Search().EndAtEntryStart();
    // The entry that starts takes the place of a crossfade still waiting.
    playback::EndCrossfadeWait(*this);
    PlaybackPorts().DiscardPendingLoadFollowUps();
    if (!sameFile) CloseCurrentSound(true, false, true);
    if (list->shuffle != 0 && !usePreloaded) list->MarkPlayed(entry, true);

    const std::string path = entry->FullPath();
    const SSourceClass cls =
        sound_rules::ClassifyEntry(path.c_str(), entry->pathIsUrl != 0, entry->entryFlag != 0);

    uint32_t sound = 0;
    if (sameFile) {
        sound = PlayState().CurrentSound();
    } else if (preloaded) {
        sound = adopted;
    } else if (soundInAdvance != 0) {
        sound = soundInAdvance;
    } else {
        // A track on a share (SMB, FTP, SFTP) or a media server comes from
        // its server, however the entry was started (a tap, a list's play, a
        // cue sheet's queue, a command, the start-up): a server that holds
        // its answer back must not hold the main loop. Local files open here.
        const bool background = cls.stream || cls.upnp || cls.ftp || cls.smb;
        const std::pair<int64_t, int64_t> resume =
            std::exchange(PlaybackPart().ResumePosition(), {0, 0});
        if (background && !refused.empty() && refused == path && refusedAfter == leaving) {
            // Its server refused the preload's open while the track before
            // it played: asked again now it would refuse the same, so the
            // entry fails as a failed background load does.
            if (oxalcp::CLog* log = util::GetLogger())
                log->warning("MP", "play: \"%s\" cannot be played: its server refused it",
                             fs::UrlWithoutCredentials(path).c_str());
            playback::ShowUnplayableEntry(*this, *entry);
            PlaybackPorts().PlayerLists().UpdateLoadNotice(false);
            return false;
        }
        if (background) {
            // Radio provider records come with the online services; a load
            // without one opens the entry's URL as it is.
            const bool playAfterLoad = !cls.stream &&
                                       !PlaybackPorts().PlayerLists().StateRestoring() &&
                                       PlayState().IsPlaying();
            PlaybackPorts().PlayerLists().PostSourceLoad(
                path.c_str(), cls.stream ? kUrlKey : kFileKey, false, playAfterLoad, resume.first,
                resume.second, nullptr);
            return false;
        }
        // The file a recording is writing is heard through the input's
        // monitor already: played from the disk as well, its first blocks
        // would sound twice, and the file is not whole until the stop.
        if (const CRecorder* recorder = CRecorder::Instance();
            recorder != nullptr && recorder->IsRecordingInto(path)) {
            if (oxalcp::CLog* log = util::GetLogger())
                log->information("MP", "play: \"%s\" is being recorded: it plays once finished",
                                 path.c_str());
            return false;
        }
        sound = CreateSoundObject(path.c_str(), nullptr, cls.stream ? kUrlKey : kFileKey, true,
                                  &resume, nullptr, 0);
        if (sound == 0) {
            // A file that cannot be opened (gone, or not audio) tells the
            // user so, as a failed background load does.
            if (oxalcp::CLog* log = util::GetLogger())
                log->warning("MP", "play: \"%s\" cannot be played: %s", path.c_str(),
                             UnplayableReason(path));
            playback::ShowUnplayableEntry(*this, *entry);
            PlaybackPorts().PlayerLists().UpdateLoadNotice(false);
            return false;
        }
    }
    PlaybackPart().Search().NoteSoundStarted();

    SetupCurrentSound(entry, sound, cls.stream, cls.smb, cls.upnp, cls.ftp);
    // A cue track reached in its file's sound prepares its own end too: the
    // next track of the file plays on in the sound, another file's is made.
    playback::ArmPreload(*this, entry);
    ApplyPlayRange(nullptr);
    // A track shorter than the preload's lead may end before the first
    // check: its next sound is made now.
    if (PlaybackPart().Preload().armed) playback::CheckPreopenNext(*this);
    PlaybackPorts().RefreshNowPlayingRows();
    playback::RefreshFadeButtonLabel(*this);
    return PlayState().CurrentSound() != sfx::mini::kNoHandle && PlayState().CurrentSound() != 0;
}

// The recording is heard through a monitor sound beside the current entry,
// never in its place, so no entry gave way and none is started again: the
// current entry stands as it is (1).
int32_t playback::RestartCurrentEntry(CPlayerPlayback& player) { return 1; }

}  // namespace ovix::mp
