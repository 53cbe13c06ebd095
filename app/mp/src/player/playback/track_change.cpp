// Which entry of the active list plays next and how the player gets there: a
// seamless switch into a sound made in advance and linked to the current one
// (gapless or crossfaded), a continuation inside the same file (consecutive
// cue tracks), or a plain close, open and start; then the new track is
// announced. Main thread under the global player lock.
#include <string>
#include <utility>

#include "oxalib/interfaces.h"
#include "oxalib/mutex.h"
#include "player/core/event_bus.h"
#include "player/playback/crossfade_steps.h"
#include "player/playback/next_sound.h"
#include "player/playback/playback_part.h"
#include "player/playback/playback_part_data.h"
#include "player/playback/sound_rules.h"
#include "player/playback/track_end.h"
#include "player/playback/transport_steps.h"
#include "player/state/list_play_values.h"
#include "player/state/settings_block.h"
#include "playlists/play_list.h"
#include "sfx/sound.h"
#include "sfxmini/sfx_mini.h"

namespace ovix::mp {

namespace {

using sfx::mini::System;
using sound_rules::IsCueEntry;

// The loop modes ("PbModeType") are the player's ELoopType (loop_types.h).
// ContinueInCategory's directions.
constexpr int32_t kCategoryNext = 1;

// A queue whose entries leave it once played.
bool IsConsumeQueue(const CPlayList& list) {
    return list.type == kListQueue && list.dynamicQueue != 0;
}

bool IsNetworkPath(const std::string& path) {
    const sound_rules::SSourceClass c = sound_rules::ClassifyPath(path.c_str());
    return c.stream || c.smb || c.upnp || c.ftp;
}

}  // namespace

bool playback::IsCrossfadeActive(const CPlayerPlayback& player) {
    return player.PlaybackModes().fadesOn && player.PlaybackModes().crossfadeMode &&
           !player.PlaybackPorts().EngineOptions().dopSound;
}

bool playback::IsRepeatTrackMode(const CPlayerPlayback& player) {
    if (!player.PlaybackPorts().Settings().PbMode ||
        player.PlaybackPorts().PlayerLists().ActiveList() == nullptr ||
        player.PlaybackPorts().PlayerLists().ActiveList()->type == kListRenderer)
        return false;
    if (player.PlaybackPorts().Settings().PbModeType == kLoopTrack) return true;
    return player.PlaybackPorts().Settings().PbModeType == kLoopList &&
           player.PlaybackPorts().PlayerLists().ActiveList()->GetEntryCount() == 1 &&
           !IsConsumeQueue(*player.PlaybackPorts().PlayerLists().ActiveList());
}

bool CPlayerPlayback::ChangeTrack(uint32_t flags, uint32_t preparedSound,
                                  const uint64_t* previousEntryId) {
    const bool started = (flags & 1) != 0;
    if (!started && !StartQueueEntry(true, preparedSound)) {
        if (PlaybackPorts().PlayerLists().StateRestoring()) SeekToFraction(-1, false, false);
        // A pending asynchronous open finishes the change itself.
        return PlayState().PendingOpen() != 0;
    }
    if (!started ||
        static_cast<uint64_t>(SoundTrackId()) != PlaybackPart().Texts().ShownTrackId()) {
        UpdateTrackTexts(true);
        if (!PlaybackPorts().InterfaceBuilt()) {
            const SEventArg changed{kEventArgBool, 1};
            PlaybackPorts().DispatchOnBus("DEVENT_TYPE__UPDATE_TAGS", &changed);
        }
    } else if (static_cast<uint64_t>(SoundTrackId()) != PlaybackPart().Texts().AnnouncedTrackId()) {
        ClearTrackTimes(true, false);
        UpdateNowPlayingInfo();
    }

    if (PlaybackPorts().InterfaceBuilt()) PlaybackPorts().ScrollTrackListToCurrent(previousEntryId);
    if (PlaybackPorts().InterfaceBuilt()) PlaybackPorts().OnTrackChanged();
    PlaybackPorts().PostLyrics(nullptr);
    PlaybackPorts().PostRatingRefresh();

    // A track of a bound genre, album or folder plays with its preset, any
    // other with the free one.
    PlaybackPorts().PlayerDsp().SelectEqPresetForTrack(true);
    PlaybackPorts().PlayerDsp().ApplyTrackGain(true);
    // Not keeping the gain: the automatic gain's preamp goes back to the
    // equaliser's for the new track, so that a loud track's lowered level
    // does not stay for every track after it.
    PlaybackPorts().PostAnalysisUpdate(0);
    if (!started) PlaybackPorts().PostNowPlayingUpdate();
    SeekToFraction(-1, false, true);
    // The art follows the track: a track that a start plays on (from the
    // stored place) has nothing else to refresh it, and its art page would
    // stay empty until the track ended or was rewound.
    PostAlbumArtRefresh();
    return true;
}

bool CPlayerPlayback::PlayEntry(PLEntry* entry) {
    // A newer request takes the place of a crossfade still waiting.
    playback::EndCrossfadeWait(*this);
    CPlayList* list = PlaybackPorts().PlayerLists().ActiveList();
    if (entry == nullptr || list == nullptr || !list->SetCurrent(entry)) return false;
    const bool wasPlaying = PlayState().IsPlaying();
    const bool crossfade = playback::IsCrossfadeActive(*this) && CanPrepareTransition(entry);
    if (PlayState().IsPlaying() && !crossfade) StopSoundState(true);
    if (crossfade && PlayState().IsPlaying() &&
        playback::RequestCrossfade(*this, entry, ECrossfadeAsk::kChosen))
        return true;
    return playback::StartWithoutCrossfade(*this, ECrossfadeAsk::kChosen, wasPlaying);
}

bool CPlayerPlayback::StartEntryOrCrossfade(PLEntry* entry, bool& crossfaded) {
    playback::EndCrossfadeWait(*this);
    crossfaded = false;
    if (playback::IsCrossfadeActive(*this) && PlayState().IsPlaying() &&
        CanPrepareTransition(entry) &&
        playback::RequestCrossfade(*this, entry, ECrossfadeAsk::kListStart)) {
        crossfaded = true;
        return true;
    }
    return playback::StartWithoutCrossfade(*this, ECrossfadeAsk::kListStart,
                                           PlayState().IsPlaying());
}

bool playback::RequestCrossfade(CPlayerPlayback& player, PLEntry* entry, ECrossfadeAsk ask) {
    PLEntry* target = entry != nullptr ? entry : player.FindNextEntry();
    const bool opened = target != nullptr && target == player.PlayState().PreloadedEntry() &&
                        player.PlaybackPart().EngineCells().callbackPreloaded.load(
                            std::memory_order_acquire) != nullptr;
    if (target == nullptr || opened || !sound_rules::IsNetworkEntry(*target)) {
        if (!playback::PreopenNextTrack(player, player.PlayState().CurrentSound(), entry))
            return false;
        player.StartCrossfade();
        return true;
    }
    // A server slow to answer must hold neither the main thread nor the
    // sound that plays: the background open does the network part (one for
    // this entry already on its way is awaited, not asked again), the
    // current sound plays on, and the crossfade starts with the answer.
    playback::PreopenNextTrack(player, player.PlayState().CurrentSound(), entry, true);
    if (!player.PlaybackPart().PreloadOnItsWay(target->FullPath(),
                                               player.PlayState().CurrentSound()))
        return false;
    // (The search stays backwards for the previous entry while it waits: a
    // track that ends meanwhile goes the way asked.)
    target->add_ref();
    player.PlaybackPart().CrossfadeWait().Begin(
        {ask, player.PlaybackPorts().PlayerLists().ActiveList()->id, target});
    return true;
}

void playback::EndCrossfadeWait(CPlayerPlayback& player) {
    const playback::SCrossfadeWait wait = player.PlaybackPart().CrossfadeWait().Take();
    if (wait.ask == ECrossfadeAsk::kPrevious) player.PlaybackPart().Search().SetBackwards(false);
    if (wait.entry != nullptr) wait.entry->release();
}

void playback::FinishCrossfadeWait(CPlayerPlayback& player, bool sameSound, const std::string& name,
                                   ovix::IFile* file, const std::string& mime,
                                   const std::pair<int64_t, int64_t>& resume) {
    ovix::auto_deref_ptr<ovix::IFile> opened(file);
    const playback::SCrossfadeWait wait = player.PlaybackPart().CrossfadeWait().Take();
    struct SRelease {
        PLEntry* entry;
        ~SRelease() { entry->release(); }
    } held{wait.entry};
    // Still wanted: the same sound plays on in the same list, nothing
    // stopped it, and the entry is still the one the request goes to.
    CPlayList* list = player.PlaybackPorts().PlayerLists().ActiveList();
    bool wanted = sameSound && player.PlayState().IsPlaying() && list != nullptr &&
                  list->id == wait.listId && playback::IsCrossfadeActive(player) &&
                  !playback::StopFadeRunning(player);
    const bool chosen = wait.ask == ECrossfadeAsk::kChosen || wait.ask == ECrossfadeAsk::kListStart;
    if (wanted) {
        player.PlaybackPart().Search().SetBackwards(wait.ask == ECrossfadeAsk::kPrevious);
        PLEntry* target = chosen ? list->GetCurrentEntry() : player.FindNextEntry();
        wanted = target == wait.entry && target->FullPath() == name &&
                 player.CanPrepareTransition(chosen ? target : player.PlayState().CurrentEntry());
    }
    if (!wanted) {
        player.PlaybackPart().Search().SetBackwards(false);
        return;
    }
    const uint32_t handle =
        opened ? player.CreateSoundObject(name.c_str(), opened.detach(),
                                          wait.entry->pathIsUrl != 0 ? "SRC<url>" : "SRC<file>",
                                          true, &resume, mime.empty() ? nullptr : mime.c_str(), 0)
               : 0;
    player.PlaybackPart().Preload().explicitNext = chosen;
    if (handle != 0 &&
        playback::LinkNextSound(player, player.PlayState().CurrentSound(), wait.entry, handle)) {
        player.StartCrossfade();
        return;
    }
    // Not opened (or not able to follow without a new output format): the
    // request goes on as it does when the entry cannot be opened at once.
    switch (wait.ask) {
        case ECrossfadeAsk::kChosen:
            playback::StartWithoutCrossfade(player, wait.ask, true);
            break;
        case ECrossfadeAsk::kListStart:
            if (playback::StartWithoutCrossfade(player, wait.ask, true) ||
                player.PlayState().PendingOpen() != 0)
                player.PlaybackPorts().PostCommand(lists::kPlayCommand, 1, 0, 0, 1);
            break;
        case ECrossfadeAsk::kNext:
            if (playback::PlayNextEntry(player, false)) player.Play(0);
            break;
        case ECrossfadeAsk::kPrevious:
            playback::PreviousWithoutCrossfade(player, true, true);
            break;
        case ECrossfadeAsk::kNone:
            break;
    }
}

bool playback::StartWithoutCrossfade(CPlayerPlayback& player, ECrossfadeAsk ask, bool wasPlaying) {
    if (player.StartQueueEntry(false, 0)) {
        player.ChangeTrack(1, 0, nullptr);
        if (ask == ECrossfadeAsk::kChosen && wasPlaying) player.Play(0);
        return true;
    }
    if (ask != ECrossfadeAsk::kChosen) return false;
    const bool pending = player.PlayState().PendingOpen() != 0;
    if (wasPlaying && pending) player.Play(0);
    return pending;
}

void CPlayerPlayback::NextTrack() {
    playback::EndCrossfadeWait(*this);
    CPlayList* list = PlaybackPorts().PlayerLists().ActiveList();
    if (list == nullptr) return;
    if (playback::IsRepeatTrackMode(*this)) {
        PLEntry* next = list->GetNext(list->position, kPlaybackOrder).entry;
        if (next != nullptr && PlayEntry(next)) return;
    }
    if (PlaybackPorts().Settings().CrossfadeManual && playback::IsCrossfadeActive(*this)) {
        if (!PlayState().IsPlaying()) {
            playback::PlayNextEntry(*this, false);
            return;
        }
        if (CanPrepareTransition(PlayState().CurrentEntry())) {
            if (PlayState().PreloadedSound() != 0) {
                StartCrossfade();
                return;
            }
            if (playback::RequestCrossfade(*this, nullptr, ECrossfadeAsk::kNext)) return;
        }
        if (playback::PlayNextEntry(*this, false)) Play(0);
        return;
    }
    const bool wasPlaying = PlayState().IsPlaying();
    if (playback::PlayNextEntry(*this, false) && wasPlaying) Play(0);
}

void CPlayerPlayback::PreviousTrack(bool keepPosition) {
    playback::EndCrossfadeWait(*this);
    CPlayList* list = PlaybackPorts().PlayerLists().ActiveList();
    // The position as it is now: the cached fraction is only as fresh as the
    // last position query (a rewind just before leaves it stale).
    GetPositionFraction();
    const bool rewindInstead = !keepPosition && PlaybackPorts().Settings().RewindPCT != 0 &&
                               PlaybackPart().Position().fraction * 100.0f >=
                                   static_cast<float>(PlaybackPorts().Settings().RewindPCT) &&
                               !PlaybackPart().Track().unknownLength;
    if (list != nullptr && playback::IsRepeatTrackMode(*this)) {
        if (rewindInstead) {
            RewindCurrentSound();
            return;
        }
        PLEntry* previous = list->GetPrevious(list->position, kPlaybackOrder).entry;
        if (previous != nullptr && PlayEntry(previous)) return;
    } else if (rewindInstead) {
        RewindCurrentSound();
        return;
    }

    const bool wasPlaying = PlayState().IsPlaying();
    if (PlaybackPorts().Settings().CrossfadeManual && playback::IsCrossfadeActive(*this) &&
        PlayState().IsPlaying() && CanPrepareTransition(PlayState().CurrentEntry())) {
        playback::CancelPreloadedSound(*this, PlayState().CurrentSound(), true);
        PlaybackPart().Search().SetBackwards(true);  // FindNextEntry now yields the previous entry
        if (playback::RequestCrossfade(*this, nullptr, ECrossfadeAsk::kPrevious)) return;
        playback::PreviousWithoutCrossfade(*this, true, wasPlaying);
        return;
    }
    playback::PreviousWithoutCrossfade(*this, false, wasPlaying);
}

void playback::PreviousWithoutCrossfade(CPlayerPlayback& player, bool afterCrossfade,
                                        bool wasPlaying) {
    if (afterCrossfade) {
        player.PlaybackPart().Search().SetBackwards(false);
        if (player.PlaybackPorts().Settings().PbMode &&
            player.PlaybackPorts().Settings().PbModeType == kLoopSequential &&
            player.PlaybackPorts().PlayerLists().ContinueToNeighbourList(false, true))
            return;
    }
    if (player.PlayState().IsPlaying()) player.StopSoundState(true);
    if (!player.MoveToPrevious()) player.RewindCurrentSound();
    if (wasPlaying) player.Play(0);
}

bool CPlayerPlayback::MoveToPrevious() {
    CPlayList* list = PlaybackPorts().PlayerLists().ActiveList();
    if (list == nullptr || IsConsumeQueue(*list)) return false;
    const uint32_t count = list->GetEntryCount();
    uint32_t failures = 0;
    bool atStartAgain = false;
    bool wrapped = false;
    for (;;) {
        const uint64_t leftId =
            PlayState().CurrentEntry() != nullptr ? PlayState().CurrentEntry()->id : 0;
        const bool hadEntry = PlayState().CurrentEntry() != nullptr;
        PLEntry* reached = nullptr;
        bool startAnyway = false;
        if (list->GetPrevious(list->position, kPlaybackOrder).entry != nullptr) {
            reached = list->MovePrevious(kPlaybackOrder);
        } else if (list->wrapAround == 0 || list->type == kListRenderer || list->shuffle != 0) {
            if (PlaybackPorts().Settings().PbMode &&
                PlaybackPorts().Settings().PbModeType == kLoopSequential &&
                PlaybackPorts().PlayerLists().ContinueToNeighbourList(false, true))
                return true;
            if (list->shuffle != 0) {
                atStartAgain = true;
                break;
            }
            reached = list->Rewind();
            if (reached == nullptr) return false;
            if (reached == PlayState().CurrentEntry()) {
                atStartAgain = true;
                break;
            }
        } else {
            // Failures count afresh after the wrap, but only once: a list
            // whose every entry fails must not be walked round for ever.
            if (wrapped) return false;
            wrapped = true;
            reached = list->MoveLast();
            if (reached == nullptr) return false;
            failures = 0;
            if (count == 1 && !playback::IsCrossfadeActive(*this)) RewindCurrentSound();
            startAnyway = count == 1 && playback::IsCrossfadeActive(*this);
        }
        if (reached == nullptr) return false;
        if (reached == PlayState().CurrentEntry() && !startAnyway) {
            PostAlbumArtRefresh();
            return true;
        }
        if (!PlaybackPart().Preload().backwards)
            playback::CancelPreloadedSound(*this, PlayState().CurrentSound(), true);
        if (ChangeTrack(0, 0, hadEntry ? &leftId : nullptr)) {
            if (reached->start >= 0 && !PlayState().IsPlaying()) SeekToFraction(0, false, true);
            return true;
        }
        if (++failures >= count) return false;
        if (IsNetworkPath(reached->FullPath())) return false;
    }
    if (atStartAgain) {
        RewindCurrentSound();
        if (PlaybackPorts().InterfaceBuilt()) PostToast(0, "button_flat_prev_on.png");
        PostAlbumArtRefresh();
    }
    return true;
}

PLEntry* CPlayerPlayback::FindNextEntry() {
    CPlayList* list = PlaybackPorts().PlayerLists().ActiveList();
    if (list == nullptr) return nullptr;
    if (playback::IsRepeatTrackMode(*this)) return PlayState().CurrentEntry();
    PLEntry* next = PlaybackPart().Search().Backwards()
                        ? list->GetPrevious(list->position, kPlaybackOrder).entry
                        : list->GetNext(list->position, kPlaybackOrder).entry;
    if (next == nullptr && list->wrapAround != 0 && list->type != kListRenderer &&
        (!PlaybackPart().Search().Backwards() || list->shuffle == 0))
        next = list->GetFirst(kPlaybackOrder).entry;
    if (next == nullptr && !PlaybackPart().Search().Backwards() &&
        PlaybackPorts().Settings().PbMode &&
        PlaybackPorts().Settings().PbModeType == kLoopSequential) {
        CPlayList* neighbour = nullptr;
        if (PlaybackPorts().PlayerLists().ContinueInCategory(kCategoryNext, false, &neighbour) &&
            neighbour != nullptr)
            next = neighbour->GetFirst(kPlaybackOrder).entry;
    }
    return next;
}

bool playback::MayMoveOnFrom(CPlayerPlayback& player, PLEntry* entry) {
    CPlayList* list = player.PlaybackPorts().PlayerLists().ActiveList();
    if (entry == nullptr || list == nullptr) return false;
    if (player.PlaybackPorts().Settings().PbMode &&
        (player.PlaybackPorts().Settings().PbModeType == kLoopSingle ||
         player.PlaybackPorts().Settings().PbModeType == kLoopSingleNext))
        return false;
    // A live stream has no end to prepare for.
    if (entry->pathIsUrl != 0 && entry->entryFlag == 0 && entry->duration <= 0) return false;
    return !(IsConsumeQueue(*list) && list->GetEntryCount() == 1);
}

bool playback::NextPlaysInSameSound(CPlayerPlayback& player, PLEntry* entry) {
    if (entry == nullptr || !IsCueEntry(*entry) || playback::IsCrossfadeActive(player))
        return false;
    const PLEntry* next = player.FindNextEntry();
    if (next == nullptr || next->cueId != entry->cueId || next->FullPath() != entry->FullPath())
        return false;
    // The numbers of a sheet may skip (a track left out between two others):
    // the track that starts where this one ends follows it in the file all
    // the same.
    const bool follows =
        entry->start >= 0 && entry->duration > 0 && next->start == entry->start + entry->duration;
    return follows || next->cueTrack == entry->cueTrack + 1;
}

bool CPlayerPlayback::CanPrepareTransition(PLEntry* entry) {
    if (!playback::MayMoveOnFrom(*this, entry)) return false;
    // The next cue track of the same file plays on in the same sound.
    if (playback::NextPlaysInSameSound(*this, entry)) return false;
    if (!PlaybackPorts().Settings().PbMode ||
        PlaybackPorts().PlayerLists().ActiveList()->type == kListRenderer)
        return true;
    if (PlaybackPorts().Settings().PbModeType == kLoopTrack)
        return playback::IsCrossfadeActive(*this);
    return true;
}

bool playback::PlaysOnInSameSound(CPlayerPlayback& player, PLEntry* entry) {
    // Fades between tracks need the stop and the start: the fade-out ends
    // this track's range, the next track's fade-in starts with its sound.
    return !player.PlaybackModes().fadesOn && playback::MayMoveOnFrom(player, entry) &&
           playback::NextPlaysInSameSound(player, entry);
}

void CPlayerPlayback::StartCrossfade() {
    sfx::ISound* sound = System::Instance().SoundFromHandle(PlayState().CurrentSound());
    if (sound == nullptr) return;
    const bool crossfade = PlaybackModes().crossfadeMode;
    auto nonZero = [](int32_t ms) { return int64_t{ms > 0 ? ms : 1}; };
    const sfx::SSoundFade fade{
        nonZero(crossfade ? PlaybackPorts().Settings().CrossfadeIn : PlaybackModes().fadeInMs),
        -1,
        nullptr,
        nonZero(crossfade ? PlaybackPorts().Settings().CrossfadeOut : PlaybackModes().fadeOutMs),
        -1,
        nullptr};
    sound->StartFadeOut(&fade);
}

void playback::ArmPreload(CPlayerPlayback& player, PLEntry* entry) {
    // What the track before armed is no more: this track arms its own.
    player.PlaybackPart().EngineCells().rangePlaysOn.store(nullptr, std::memory_order_release);
    if (!player.CanPrepareTransition(entry) && !playback::PlaysOnInSameSound(player, entry)) return;
    player.PlaybackPart().Preload().armed = true;
    player.PlaybackPart().Preload().fraction = 0.85f;
    int64_t length = 0;
    if (IsCueEntry(*entry) && entry->start >= 0 && entry->duration != 0) {
        length = entry->duration;
    } else {
        sfx::ISound* sound = System::Instance().SoundFromHandle(player.PlayState().CurrentSound());
        if (sound == nullptr) return;
        sfx::SSoundPlaybackInfo info{-1, 0, 0, 0};
        if (sound->GetPlaybackInfo(&info, sizeof info, false) != 0) return;
        if (player.PlaybackPart().Ranges().start < 0) {
            length = info.positionMs + info.remainingMs;
        } else {
            const int64_t played =
                std::max<int64_t>(info.positionMs - player.PlaybackPart().Ranges().start, 0);
            length = played + std::max<int64_t>(player.PlaybackPart().Ranges().length - played, 0);
        }
    }
    player.PlaybackPart().Preload().fraction =
        sound_rules::PreloadFraction(length, player.PlaybackPorts().Settings().CrossfadeOut);
}

void playback::CancelPreloadedSound(CPlayerPlayback& player, uint32_t sound, bool release) {
    System& client = System::Instance();
    if (sfx::ISound* current = client.SoundFromHandle(sound)) {
        current->SetNextSound(nullptr);
        current->SetCrossfadeSound(nullptr);
    }
    uint32_t next = 0;
    {
        oxa::threads::spin_guard guard(player.PlaybackPart().EngineCells().preloadLock);
        next = player.PlayState().PreloadedSound();
        player.PlaybackPart().SetPreloadedSound(0);
    }
    player.PlaybackPart().EngineCells().callbackPreloaded.store(nullptr, std::memory_order_release);
    player.PlaybackPart().EngineCells().rangePlaysOn.store(nullptr, std::memory_order_release);
    if (next != 0) {
        // A sound that may already have started must come to a stop by itself.
        playback::InstallSoundCallback(player, next, true);
        if (sfx::ISound* taken = client.TakeSoundHandle(next)) {
            if (release)
                player.PostSoundRelease(taken);
            else
                taken->Release();
        }
    }
    if (player.PlayState().PreloadedEntry() != nullptr)
        player.PlayState().PreloadedEntry()->release();
    player.PlaybackPart().SetPreloadedEntry(nullptr);
    player.PlaybackPart().Preload().armed = false;
    player.PlaybackPart().Preload().backwards = false;
    // A background open still on its way is answered to nobody.
    player.PlaybackPart().ClearPreloadPending();
    playback::EndCrossfadeWait(player);
}

bool CPlayerPlayback::IsSameFileContinuation(PLEntry* entry) {
    if (PlaybackModes().fadesOn && PlaybackModes().crossfadeMode) return false;
    if (PlayState().CurrentEntry() == nullptr || entry == nullptr ||
        entry == PlayState().CurrentEntry())
        return false;
    if (!IsCueEntry(*entry) || entry->cueId != PlayState().CurrentEntry()->cueId) return false;
    if (PlaybackPart().EngineCells().callbackSound.load(std::memory_order_acquire) == nullptr)
        return false;
    if (System::Instance().SoundFromHandle(PlayState().CurrentSound()) == nullptr) return false;
    if (entry->FullPath() != PlayState().CurrentEntry()->FullPath()) return false;
    return entry->start != PlayState().CurrentEntry()->start;
}

}  // namespace ovix::mp
