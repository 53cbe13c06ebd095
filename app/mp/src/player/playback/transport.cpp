// The transport of the current sound: start or resume it, stop it, rewind it,
// close it and forget what belonged to it, and move its play position or
// refresh the position displays. Main thread, under the global player lock.
#include <cmath>
#include <cstring>

#include "ovixgfx/gui.h"
#include "oxalib/oxalcp/log.h"
#include "oxalib/thread.h"
#include "player/core/player_instance.h"
#include "player/dsp/profile_choice.h"
#include "player/playback/crossfade_steps.h"
#include "player/playback/mode_steps.h"
#include "player/playback/next_sound.h"
#include "player/playback/playback_part.h"
#include "player/playback/playback_part_data.h"
#include "player/playback/sound_callbacks.h"
#include "player/playback/track_end.h"
#include "player/playback/transport_steps.h"
#include "player/ports/platform_callbacks.h"
#include "player/ports/screen_calls.h"
#include "player/state/frame_timers.h"
#include "player/state/list_play_values.h"
#include "player/tasks/task_types.h"
#include "playlists/play_list.h"
#include "services/app_log.h"
#include "services/driver_session.h"
#include "sfx/result.h"
#include "sfxmini/sfx_mini.h"
#include "shares/web_files.h"

namespace ovix::mp {

namespace {

using namespace frame;
using ovix::sfx::ISound;
using ovix::sfx::mini::System;

// Handles name slot << 16 | tag; the client's table has 32 slots.
constexpr uint32_t kHandleLimit = ovix::sfx::mini::kSoundHandleCount << 16;
constexpr int32_t kModeMask = 3;
constexpr int32_t kModeRendererList = 2;
constexpr int32_t kRefreshOnly = -1;
// The stop reasons StopSoundState records while it runs.
constexpr uint8_t kStopDropRetired = 1;
constexpr uint8_t kStopKeepRetired = 2;

// A play asked for the own renderer's list starts its current entry: the
// sound already open for it plays on, else the entry is opened and played.
void StartRendererList(const UserDataList&) {
    CPlayerPlayback* player = GetPlayerPart<CPlayerPlayback>();
    if (player == nullptr || player->PlaybackPorts().PlayerLists().ActiveList() == nullptr ||
        player->PlaybackPorts().PlayerLists().ActiveList()->type != lists::kRendererListKind)
        return;
    PLEntry* entry = player->PlaybackPorts().PlayerLists().ActiveList()->GetCurrentEntry();
    if (entry == nullptr) return;
    if (player->PlayState().CurrentEntry() == entry && player->GetCurrentSoundSlot() != nullptr) {
        player->Play(1);
        return;
    }
    player->PlaybackPorts().PlayerLists().ActiveList()->SetCurrent(entry);
    player->ChangeTrack(0, 0, nullptr);
}

// A station the server dropped (its stream ended) is asked for again when
// play comes back to it: its list's entry starts over, or an address opened
// by itself is loaded again by itself. The open runs in the background;
// the play that follows waits for it.
void ReconnectStream(CPlayerPlayback& player) {
    std::string url;
    player.GetSoundSourceName(player.PlaybackPart().Reconnect().Take(), url);
    if (url.empty()) return;
    if (oxalcp::CLog* log = util::GetLogger())
        log->information("MP", "stream: \"%s\" ended, reconnecting",
                         fs::UrlWithoutCredentials(url).c_str());
    if (player.PlaybackPorts().PlayerLists().ActiveList() != nullptr &&
        player.PlayState().CurrentEntry() != nullptr &&
        player.PlayState().CurrentEntry()->FullPath() == url) {
        player.PlaybackPorts().PlayerLists().ActiveList()->SetCurrent(
            player.PlayState().CurrentEntry());
        player.ChangeTrack(0, 0, nullptr);
        return;
    }
    player.PlaybackPorts().PlayerLists().PostSourceLoad(url.c_str(), "SRC<url>", true, true, 0, 0,
                                                        nullptr);
}

// After a seek the open lyrics view starts over from its first line (reset),
// then finds the line at the new position and scrolls to it.
void FollowLyrics(bool reset) {
    CPlayerPlayback* player = GetPlayerPart<CPlayerPlayback>();
    if (player == nullptr || !player->PlaybackPorts().InterfaceBuilt()) return;
    ui::FollowLyrics(reset);
}

// The position on the play controls' slider (ten-thousandths); the times
// follow with the panel's update.
void ShowProgress(int32_t fraction, bool) {
    CPlayerPlayback* player = GetPlayerPart<CPlayerPlayback>();
    if (player == nullptr) return;
    player->PlaybackPart().Ports().ShowPositionOnControls(fraction);
}

// Drops the table's reference of a handle's sound (a stale handle: nothing).
void ReleaseHandle(uint32_t handle) {
    if (ISound* sound = System::Instance().TakeSoundHandle(handle)) sound->Release();
}

void ShowPlayButtons(CPlayerPlayback& player) {
    if (!player.PlaybackPorts().InterfaceSuspended())
        player.PlaybackPart().Ports().RefreshPlayControls();
}

// Marks a queued retry of a source open (type 54) cancelled, so that its
// body only ends the load.
void CancelQueuedUrlPlays(CPlayerPlayback& player) {
    oxautil::EventQueue& queue = player.PlaybackPorts().GetTaskQueue();
    oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
    oxautil::EventQueue::iterator it(queue);
    for (oxautil::EventObject* task = it.first(); task != nullptr; task = it.next()) {
        auto* payload = TaskPayload<STaskPayload<kTaskSourceRetry>>(task);
        if (payload == nullptr) continue;
        SSourceRetryArgs args{};
        std::memcpy(&args, payload->args, sizeof args);
        args.cancelled = 1;
        std::memcpy(payload->args, &args, sizeof args);
        return;
    }
}

// The time texts, the progress and the lyrics shown at a seek's new
// position.
void ShowSeekPosition(CPlayerPlayback& player, bool updateProgress) {
    if (!player.PlaybackPorts().InterfaceSuspended() &&
        player.PlaybackPorts().InterfaceVisibility() == 1) {
        if (!player.PlaybackPorts().InBackground())
            player.UpdateTimeTexts(player.PlaybackPart().TimeTexts().longFormat);
        if (updateProgress) ShowProgress(player.GetPositionFraction(), true);
        FollowLyrics(false);
    }
}

// A seek's sound to `fraction` of it, or to `ms` (SeekSound's), then its
// new position shown.
void SeekSoundAndShow(CPlayerPlayback& player, ISound* sound, int32_t fraction, int64_t ms,
                      bool updateProgress) {
    ovix::sfx::SSoundPlaybackInfo info{-1, -1, 0, 0};
    player.SeekSound(player.PlayState().CurrentSound(), fraction, ms);
    player.PlaybackPart().Seek().held = true;
    if (!player.PlaybackPorts().InterfaceSuspended()) FollowLyrics(true);
    player.GetPlaybackInfo(sound, info, true);
    platform::SetNowPlayingPosition(info.positionMs, info.remainingMs, true, 1.0f);
    ShowSeekPosition(player, updateProgress);
}

}  // namespace

void playback::InstallSoundCallback(CPlayerPlayback& player, uint32_t sound, bool retiring) {
    System& client = System::Instance();
    ISound* target = client.SoundFromHandle(sound);
    if (target == nullptr) return;
    if (retiring)
        client.SetSoundEvents(target, PlayerSoundStopCallback());
    else
        client.SetSoundEvents(target, PlayerSoundCallback());
}

ISound* CPlayerPlayback::GetCurrentSoundSlot() const {
    if (PlayState().CurrentSound() == 0 || PlayState().CurrentSound() >= kHandleLimit)
        return nullptr;
    return System::Instance().SoundFromHandle(PlayState().CurrentSound());
}

// The play controls follow the player's state again (a control point may
// have changed it while they showed another).
void playback::RefreshPlayState(CPlayerPlayback& player) {
    if (!player.PlaybackPorts().InterfaceSuspended() && !player.PlaybackPorts().Closing())
        player.PlaybackPorts().RefreshPlayControls();
}

bool playback::StartTrack(CPlayerPlayback& player, int32_t mode) { return player.Play(mode); }

bool CPlayerPlayback::Play(int32_t mode) {
    if (!util::IsCaptureRunning()) dsp::SelectPlaybackProfile(PlaybackPorts().PlayerDsp());
    PlaybackPart().Marks().playRequestTime = oxa::time::monotonic_ms();

    if ((mode & kModeMask) == kModeRendererList &&
        PlaybackPorts().PlayerLists().ActiveList() != nullptr &&
        PlaybackPorts().PlayerLists().ActiveList()->type == lists::kRendererListKind) {
        PlaybackPorts().PostCall(&StartRendererList, nullptr, {}, false, 0);
        return true;
    }
    if (PlaybackPart().ReconnectDue() && GetCurrentSoundSlot() != nullptr) ReconnectStream(*this);

    if (PlayState().PendingOpen() != 0) {
        ShowPlayButtons(*this);
        PlaybackPart().PendingLoad().SetPlayWhenLoaded(true);
        // A stop fading out is taken back here too: its end, coming before
        // the open's answer, would stop the play that answer is to start.
        bool held = false;
        playback::TakeBackStop(*this, held);
        return true;
    }
    PlaybackPart().PendingLoad().SetPlayWhenLoaded(false);
    ISound* sound = GetCurrentSoundSlot();
    const PLEntry* entry = PlaybackPorts().PlayerLists().ActiveList() != nullptr
                               ? PlaybackPorts().PlayerLists().ActiveList()->GetCurrentEntry()
                               : nullptr;
    if (sound == nullptr && PlayState().CurrentSound() == 0 && entry != nullptr &&
        PlaybackPart().Search().PlaysOnPast(entry->id) && !PlaybackPorts().Closing()) {
        // The list was started at an entry that gave no sound (gone, no
        // regular file, no audio): play goes on to the next entry that
        // plays, as a track change past an unplayable one does, each entry
        // tried once. An entry the user picked that fails, or a sound
        // closed for another reason (an output's reopen), leaves play as
        // it was.
        if (oxalcp::CLog* log = util::GetLogger())
            log->information("MP", "play: the current entry gives no sound: on to the next");
        if (playback::PlayNextEntry(*this, false)) {
            if (PlayState().PendingOpen() != 0) {
                PlaybackPart().PendingLoad().SetPlayWhenLoaded(true);
                return true;
            }
            sound = GetCurrentSoundSlot();
        }
    }
    if (sound == nullptr) {
        if (!PlaybackPorts().InterfaceSuspended() && !PlaybackPorts().Closing())
            PlaybackPorts().RefreshPlayControls();
        return false;
    }

    CheckOutputRate(false);
    RefreshPlaybackInfo();
    ApplySoundSettings(PlayState().CurrentEntry(), PlayState().CurrentSound());
    if (!PlaybackPorts().InterfaceSuspended()) {
        playback::RefreshFadeButtonLabel(*this);
        PlaybackPorts().RefreshPlayControls();
    }
    // A stop fading out is taken back rather than finished: its end would
    // stop the sound this play starts.
    bool held = false;
    if (!playback::TakeBackStop(*this, held)) EndRunningFade();
    // A track played again (after a stop) that is shorter than the preload's
    // lead may end before the next check: its next sound is linked now.
    if (PlaybackPart().Preload().armed) playback::CheckPreopenNext(*this);
    // The engine may have gone on into this sound by itself (a linked next
    // sound whose start report a later frame brings, when the frame took the
    // old sound's stop report alone): the player plays from here, or the
    // frame between would announce a stop.
    const bool engineStarted = (sound->GetPlayState() & ovix::sfx::kPlayStatePlaying) != 0;
    // A sound the engine refuses to start leaves the player as it was.
    if (sound->Play(0) != ovix::sfx::result::kOk) return false;
    if (engineStarted && !PlayState().IsPlaying()) OnPlaybackStarted();
    PlaybackPorts().OnResumeFromSuspend();
    return true;
}

void playback::ForgetHeldSound(CPlayerPlayback& player) {
    // Nothing takes the held sound over (it left the handle table when it
    // was held, and the engine frees a sound only at its last release): the
    // part lets its reference go.
    player.PlaybackPart().SetHeldSound(nullptr);
}

void CPlayerPlayback::StopSoundState(bool dropRetired) {
    const auto stopMark = PlaybackPart().Steps().HoldStop();
    PlaybackPart().Marks().playRequestTime = 0;
    PlaybackPart().PendingLoad().SetPlayWhenLoaded(false);
    CancelQueuedUrlPlays(*this);
    struct SStopReason {
        CPlayerPlayback& player;
        ~SStopReason() { player.PlaybackPart().Marks().stopReason = 0; }
    } reason{*this};
    // Any stop the player makes is a reason of its own: were the argument
    // itself the reason, a stop without dropping the retired sound would look
    // like the track's own end to the stop logic and move the list on.
    PlaybackPart().Marks().stopReason = dropRetired ? kStopDropRetired : kStopKeepRetired;
    // The held sound never plays (the list's start opens its entry anew), so
    // a sound that plays is the current one: it is stopped, and its stop
    // report brings the player to its stop. Only without a current sound,
    // which no report follows, is the stop handled here.
    if (ISound* sound = GetCurrentSoundSlot()) {
        sound->Stop(0);
    } else if (PlaybackPart().HeldSound() != nullptr) {
        OnPlaybackStopped();
    }
    if (dropRetired) {
        if (ISound* retired = PlaybackPart().EngineCells().retiredSound.exchange(
                nullptr, std::memory_order_acq_rel)) {
            retired->Stop(0);
            PostSoundRelease(retired);
        }
    }
    // The action tone keeps no state of its own for a stop to bring up to
    // date: the idle poll reads its play state from the engine each time it
    // runs (the wake alarm plays through the playback itself).
}

void CPlayerPlayback::RewindCurrentSound() {
    ISound* sound = GetCurrentSoundSlot();
    if (sound == nullptr) return;
    ovix::sfx::SSoundPlaybackInfo info{};
    if (sound->GetPlaybackInfo(&info, sizeof info, false) != 0 || info.totalFrames < 0) return;
    EndPendingAction();
    const bool ranged =
        (PlaybackPart().Ranges().start != -1 && PlaybackPart().Ranges().length != 0) ||
        PlaybackPart().Ranges().adjustment.startAdded != 0 ||
        PlaybackPart().Ranges().adjustment.lengthAdded != 0;
    if (ranged) {
        const int64_t start =
            PlaybackPart().Ranges().start + PlaybackPart().Ranges().adjustment.startAdded;
        sound->Seek(ovix::sfx::kUnitMilliseconds, 0, start);
        const ovix::sfx::SSoundPlayRange range{
            ovix::sfx::kUnitMilliseconds, 1, start,
            PlaybackPart().Ranges().length + PlaybackPart().Ranges().adjustment.lengthAdded};
        sound->SetPlayRange(&range);
    } else {
        sound->Rewind();
    }
    SeekToFraction(kRefreshOnly, false, true);
    PlaybackPart().Position().played = 0.0f;
    PostAlbumArtRefresh();
    PlaybackPorts().SetDirtyFlag(kPlaybackStateBit);
}

void CPlayerPlayback::CloseCurrentSound(bool cancelPreload, bool clearTimes, bool releaseLater) {
    ISound* sound = GetCurrentSoundSlot();
    if (sound == nullptr) {
        // A stale handle names nothing: forget it.
        PlaybackPart().SetCurrentSound(0);
        PlaybackPart().EngineCells().callbackSound.store(nullptr, std::memory_order_release);
        return;
    }
    sound->AddRef();
    if (PlayState().IsPlaying()) StopSoundState(true);

    System::Instance().SetSoundEvents(sound, PlayerSoundStopCallback());
    if ((sound->GetPlayState() & ovix::sfx::kPlayStatePlaying) == 0) {
        ISound* expected = sound;
        if (PlaybackPart().EngineCells().retiredSound.compare_exchange_strong(
                expected, nullptr, std::memory_order_acq_rel))
            PostSoundRelease(sound);
    }
    const bool crossfade = playback::IsCrossfadeActive(*this);
    if (!crossfade && PlayState().CurrentEntry() != nullptr) sound->Stop(0);

    if (releaseLater) sound->AddRef();
    ReleaseHandle(PlayState().CurrentSound());
    if (releaseLater) PostSoundRelease(sound);

    PlaybackPart().PreviousSound().trackId = PlaybackPorts().PlayerLists().GetCurrentTrackId();
    PlaybackPart().SoundFacts().previousDopRate = 0;
    if (IsDopSound(PlayState().CurrentSound())) {
        ovix::sfx::SAudioFormat format{};
        sound->GetFormat(&format);
        PlaybackPart().SoundFacts().previousDopRate = format.sampleRate;
    }
    static_assert(sizeof(ovix::sfx::SAudioFormat) <= sizeof(PlaybackPart().PreviousSound().format));
    sound->GetFormat(
        reinterpret_cast<ovix::sfx::SAudioFormat*>(PlaybackPart().PreviousSound().format));
    PlaybackPart().SetCurrentSound(0);
    PlaybackPart().EngineCells().callbackSound.store(nullptr, std::memory_order_release);
    PlaybackPart().EngineCells().rangePlaysOn.store(nullptr, std::memory_order_release);
    // A stop the output's thread reported of this sound before the frame
    // took it is this sound's end, and the sound is gone: taken later, it
    // would move the list on past whatever closed it (a URL the user opens
    // while the track ends would lose its place to the list's next track).
    PlaybackPart().EngineCells().pendingFlags.fetch_and(
        ~playback::PendingBit(playback::kPendingStopped), std::memory_order_acq_rel);

    PlaybackPart().PendingLoad().End();
    if (PlayState().CurrentEntry() != nullptr) {
        PlayState().CurrentEntry()->release();
        PlaybackPart().SetCurrentEntry(nullptr);
    }
    PlaybackPorts().StopTimer(kPositionTimer);
    PlaybackPart().Ranges().pendingAdjustment = PlaybackPart().Ranges().adjustment;
    PlaybackPart().Ranges().adjustment = {};
    PlaybackPart().Ranges().start = -1;
    PlaybackPart().Ranges().length = 0;

    // What was shown of the closed track goes with the steps below (times,
    // lyrics, rating) and with the next sound's set-up, which forgets the
    // shown track: nothing else is kept per track for display.
    EndPendingAction();
    if (cancelPreload) playback::CancelPreloadedSound(*this, 0, true);
    if (clearTimes) {
        ClearTrackTimes(false, true);
        SeekToFraction(kRefreshOnly, false, true);
    }
    PlaybackPorts().PlayerDsp().ApplyTrackGain(false);
    if (!PlaybackPorts().Closing()) {
        PlaybackPorts().PostLyrics(nullptr);
        PlaybackPorts().PostRatingRefresh();
    }
    sound->Release();
}

void CPlayerPlayback::SeekToFraction(int32_t position, bool updateProgress, bool report) {
    ISound* sound = GetCurrentSoundSlot();
    ovix::sfx::SSoundPlaybackInfo info{-1, -1, 0, 0};
    if (position == kRefreshOnly) {
        GetPlaybackInfo(sound, info, false);
        const int32_t fraction = GetPositionFraction();
        if (!PlaybackPorts().InterfaceSuspended() && !PlaybackPart().Seek().pending &&
            !PlaybackPart().Position().refreshRunning)
            ShowProgress(fraction, false);
        PlaybackPart().Seek().held = false;
        if (report) platform::SetNowPlayingPosition(info.positionMs, info.remainingMs, false, 1.0f);
        ShowSeekPosition(*this, updateProgress);
    } else if (sound != nullptr && position >= 0 && position <= kFractionScale) {
        int64_t target =
            PlaybackPart().Ranges().start + PlaybackPart().Ranges().adjustment.startAdded;
        int32_t fraction = 0;
        if (PlaybackPart().Ranges().start < 0 || target < 0) {
            // A whole file: the fraction is of the whole sound.
            target = 0;
            fraction = position;
        } else {
            target +=
                std::llround(position * 0.0001 *
                             static_cast<double>(PlaybackPart().Ranges().length +
                                                 PlaybackPart().Ranges().adjustment.lengthAdded));
        }
        SeekSoundAndShow(*this, sound, fraction, fraction != 0 ? 0 : target, updateProgress);
    }
}

void CPlayerPlayback::SeekToMs(int64_t ms, bool updateProgress) {
    ISound* sound = GetCurrentSoundSlot();
    if (sound == nullptr) return;
    const int64_t asked = std::max<int64_t>(ms, 0);
    const int64_t start =
        PlaybackPart().Ranges().start + PlaybackPart().Ranges().adjustment.startAdded;
    int64_t target = asked;
    if (PlaybackPart().Ranges().start >= 0 && start >= 0) {
        // A part of a file: the time is from the part's start, and no later
        // than its last millisecond. The sound takes a seek at or past a
        // range's end back to the range's start: a time past the part's end
        // played the part again from its start instead of ending it.
        const int64_t length =
            PlaybackPart().Ranges().length + PlaybackPart().Ranges().adjustment.lengthAdded;
        target = start + std::min(asked, std::max<int64_t>(length - 1, 0));
    }
    SeekSoundAndShow(*this, sound, 0, target, updateProgress);
}

void playback::ApplyPendingSeek(CPlayerPlayback& player) {
    if (!player.PlaybackPart().Seek().pending || player.PlayState().PendingOpen() != 0) return;
    const SSeekRequest& asked = player.PlaybackPart().Seek();
    if (asked.position >= 0 && asked.forOpenTrack &&
        asked.trackSerial != player.PlaybackPart().TrackSerial()) {
        // The track it was asked for ended or was left before this frame:
        // the track that plays now keeps its own position.
        player.PlaybackPart().Seek().position = -1;
        player.PlaybackPart().Seek().pending = false;
        return;
    }
    if (!player.PlaybackPorts().InterfaceSuspended())
        ShowProgress(player.PlaybackPart().Seek().position,
                     player.PlaybackPart().Seek().withFeedback);
    const int32_t position = player.PlaybackPart().Seek().position;
    const bool feedback = player.PlaybackPart().Seek().withFeedback;
    player.PlaybackPart().Seek().position = -1;
    player.PlaybackPart().Seek().pending = false;
    player.SeekToFraction(position, feedback, true);
}

void playback::ReleaseRetiredSounds(CPlayerPlayback& player) {
    // At shut-down nothing waits for a fade: the retired and the preloaded
    // sound go at once.
    if (ISound* retired = player.PlaybackPart().EngineCells().retiredSound.exchange(
            nullptr, std::memory_order_acq_rel)) {
        retired->Stop(0);
        retired->Release();
    }
    player.PlaybackPart().EngineCells().callbackPreloaded.store(nullptr, std::memory_order_release);
    if (ISound* preloaded =
            System::Instance().SoundFromHandle(player.PlayState().PreloadedSound())) {
        System::Instance().SetSoundEvents(preloaded, PlayerSoundStopCallback());
        preloaded->Stop(0);
    }
    ReleaseHandle(player.PlayState().PreloadedSound());
    player.PlaybackPart().SetPreloadedSound(0);
    if (player.PlayState().PreloadedEntry() != nullptr) {
        player.PlayState().PreloadedEntry()->release();
        player.PlaybackPart().SetPreloadedEntry(nullptr);
    }
    player.PlaybackPart().SetHeldSound(nullptr);
}

}  // namespace ovix::mp
