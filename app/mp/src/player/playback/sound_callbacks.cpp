// The engine's sound events reaching the player. On the main thread a handler
// reacts at once; on an engine thread it only leaves a pending flag, which the
// per-frame playback update takes on the next frame.
#include "player/playback/sound_callbacks.h"

#include "player/core/player_instance.h"
#include "player/playback/playback_part.h"
#include "player/playback/playback_part_data.h"
#include "player/playback/transport_steps.h"
#include "player/ports/playback_ports.h"
#include "player/tasks/background_updater.h"
#include "player/tasks/player_lock.h"

namespace ovix::mp {

namespace {

using ovix::sfx::ISound;

CSoundCallback g_soundCallback;
CSoundStopCallback g_soundStopCallback;
SAlbumArtCallback g_albumArtCallback;
SAlbumArtIconCallback g_albumArtIconCallback;

// The album-art item is made at once from its picture when the art loads
// (LoadAlbumArt lays it out and fades it in there), never through the
// texture loader: no later load completes into it.
void ShowLoadedAlbumArt(CPlayerPlayback&, ovix::gfx::ITexture*) {}

// The play controls take their icon with the album art itself (the 50 x 50
// copy LoadAlbumArt makes beside the art item), so no widget waits for an
// icon request: the request ends here.
bool GiveIconToWidget(CPlayerPlayback&, ovix::gfx::ITexture*) { return false; }

bool IsCurrent(const CPlayerPlayback& player, const ISound* sound) {
    return sound != nullptr && player.PlaybackPart().EngineCells().callbackSound.load(
                                   std::memory_order_acquire) == sound;
}

}  // namespace

CSoundCallback* PlayerSoundCallback() { return &g_soundCallback; }
CSoundStopCallback* PlayerSoundStopCallback() { return &g_soundStopCallback; }
SAlbumArtCallback* PlayerAlbumArtCallback() { return &g_albumArtCallback; }
SAlbumArtIconCallback* PlayerAlbumArtIconCallback() { return &g_albumArtIconCallback; }

void CSoundCallback::OnStarted(ISound* sound) {
    CPlayerPlayback* player = GetPlayerPart<CPlayerPlayback>();
    if (player == nullptr) return;
    if (IsMainThread()) {
        // A preloaded sound started from the main thread is the track change's
        // own doing; it reports the start itself.
        if (IsCurrent(*player, sound)) player->OnPlaybackStarted();
        return;
    }
    if (IsCurrent(*player, sound)) {
        playback::SetPendingFlag(*player, playback::kPendingStarted, true);
    } else if (sound != nullptr && player->PlaybackPart().EngineCells().callbackPreloaded.load(
                                       std::memory_order_acquire) == sound) {
        playback::SetPendingFlag(*player, playback::kPendingNextStarted, true);
    }
}

void CSoundCallback::OnStopped(ISound* sound) {
    CPlayerPlayback* player = GetPlayerPart<CPlayerPlayback>();
    if (player == nullptr || !IsCurrent(*player, sound)) return;
    if (IsMainThread()) {
        player->OnPlaybackStopped();
    } else {
        playback::SetPendingFlag(*player, playback::kPendingStopped, true);
    }
}

uint32_t CSoundCallback::OnRangeEnd(ISound* sound) {
    // The end of a range ends the sound here: the engine then stops it (its
    // stop event runs the end-of-track logic) and starts a linked next sound
    // (whose start event follows). A track that repeats itself loops through
    // its range's loop count before this is asked, and the modes that hold
    // on one track are decided by the stop logic, so the engine never moves
    // on behind the player's back. The one exception is the player's own
    // choice made in advance, as a linked next sound is: the next cue track
    // of the same file plays on in this sound, its first frame right after
    // this track's last (a stop and a new start would leave the silence of a
    // frame or more between them), and the frame's track change then moves
    // the range on.
    CPlayerPlayback* player = GetPlayerPart<CPlayerPlayback>();
    if (player != nullptr && player->PlaybackPart().EngineCells().RangeEndPlaysOn(sound)) {
        // The report is the frame's: a resting background frame comes at once.
        WakeBackgroundFrames();
        return kRangePlaysOn;
    }
    return kRangeEnds;
}

void CSoundCallback::OnSuccessorStarting(ISound* sound, ISound*) {
    CPlayerPlayback* player = GetPlayerPart<CPlayerPlayback>();
    if (player == nullptr) return;
    // The crossfade's old sound runs its stop logic (the next entry) now.
    OnStopped(sound);
    if (sound != nullptr) sound->AddRef();
    ISound* previous = player->PlaybackPart().EngineCells().retiredSound.exchange(
        sound, std::memory_order_acq_rel);
    if (previous != nullptr) {
        previous->Stop(0);
        player->PostSoundRelease(previous);
    }
}

void CSoundCallback::OnRewound(ISound* sound) {
    CPlayerPlayback* player = GetPlayerPart<CPlayerPlayback>();
    if (player == nullptr || !IsCurrent(*player, sound)) return;
    if (IsMainThread()) {
        player->SeekToFraction(-1, false, true);
    } else {
        playback::SetPendingFlag(*player, playback::kPendingRewound, true);
    }
}

void CSoundStopCallback::OnStopped(ISound* sound) {
    CPlayerPlayback* player = GetPlayerPart<CPlayerPlayback>();
    if (player == nullptr || sound == nullptr) return;
    ISound* expected = sound;
    // Only the thread that empties the cell owns the reference it held.
    if (player->PlaybackPart().EngineCells().retiredSound.compare_exchange_strong(
            expected, nullptr, std::memory_order_acq_rel))
        player->PostSoundRelease(sound);
}

uint32_t CSoundStopCallback::OnRangeEnd(ISound*) {
    // A retiring sound ends at its range's end rather than playing on into
    // the rest of its file in the middle of a fade.
    return kRangeEnds;
}

void CSoundStopCallback::OnRewound(ISound* sound) {
    if (GetPlayerPart<CPlayerPlayback>() != nullptr && sound != nullptr) sound->Stop(0);
}

void CSoundStopCallback::OnFadeOutComplete(ISound* sound) {
    if (GetPlayerPart<CPlayerPlayback>() != nullptr && sound != nullptr) sound->Stop(0);
}

void SAlbumArtCallback::OnTextureLoaded(ovix::gfx::ITexture* texture) {
    if (CPlayerPlayback* player = GetPlayerPart<CPlayerPlayback>())
        ShowLoadedAlbumArt(*player, texture);
}

void SAlbumArtCallback::OnTextureFailed(ovix::gfx::ITexture*) {
    CPlayerPlayback* player = GetPlayerPart<CPlayerPlayback>();
    if (player == nullptr) return;
    player->PlaybackPorts().StartAlbumArtFade(nullptr);
    player->ResetAlbumArt();
}

void SAlbumArtIconCallback::OnTextureLoaded(ovix::gfx::ITexture* request) {
    CPlayerPlayback* player = GetPlayerPart<CPlayerPlayback>();
    if (player == nullptr || !player->PlaybackPart().IconRequest().Awaits(request)) return;
    // The widget takes the texture over; without one the request ends here.
    if (GiveIconToWidget(*player, request)) return;
    player->PlaybackPart().IconRequest().Forget();
    request->Release();
}

void SAlbumArtIconCallback::OnTextureFailed(ovix::gfx::ITexture* request) {
    CPlayerPlayback* player = GetPlayerPart<CPlayerPlayback>();
    if (player == nullptr || !player->PlaybackPart().IconRequest().Awaits(request)) return;
    player->PlaybackPart().IconRequest().Forget();
    request->Release();
}

void playback::SetPendingFlag(CPlayerPlayback& player, int flag, bool value) {
    if (!value) {
        player.PlaybackPart().EngineCells().ClearPending(flag);
        return;
    }
    // The report is taken at the next frame: a resting background frame
    // comes at once, so a track's end is not heard late.
    if (player.PlaybackPart().EngineCells().SetPending(flag)) WakeBackgroundFrames();
}

bool playback::IsPendingFlagSet(const CPlayerPlayback& player, int flag) {
    return player.PlaybackPart().EngineCells().IsPending(flag);
}

}  // namespace ovix::mp
