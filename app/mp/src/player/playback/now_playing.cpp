// The now-playing information the player hands the platform (callback 12):
// the play state, the current track's identity and texts, and its times. The
// shell's now-playing display and the Linux host's track-change log read it.
//
// Threads: the main thread under the global player lock.
#include "player/core/event_bus.h"
#include "player/playback/playback_part.h"
#include "player/ports/platform_callbacks.h"
#include "sfx/sound.h"

namespace ovix::mp {

namespace {

// Bit 0 of the record's state: the player is playing. Bit 1: the open of
// a track is on its way (a background load awaited), which no identity
// names yet: the track is taken up all the same, whoever began the open
// (a tap on a row, a command, an address handed over).
constexpr int32_t kNowPlayingPlaying = 1;
constexpr int32_t kNowPlayingOpening = 2;

}  // namespace

void CPlayerPlayback::UpdateNowPlayingInfo() {
    const int32_t state = (PlayState().IsPlaying() ? kNowPlayingPlaying : 0) |
                          (PlayState().PendingOpen() != 0 ? kNowPlayingOpening : 0);
    int64_t elapsed = 0;
    int64_t remaining = 0;
    if (sfx::ISound* sound = GetCurrentSoundSlot()) {
        sfx::SSoundPlaybackInfo info{-1, 0, 0, 0};
        if (GetPlaybackInfo(sound, info, true)) {
            elapsed = info.positionMs;
            remaining = info.remainingMs;
        }
    }
    // Numbering the track in its list is the browser's choice; none is given.
    const platform::SNowPlayingNumbers numbers{};
    platform::SetNowPlayingInfo(
        state, static_cast<intptr_t>(PlaybackPorts().PlayerLists().GetCurrentTrackId()), numbers,
        TrackTextRecord(), elapsed, remaining);
    const SEventArg arg{kEventArgInt, state & kNowPlayingPlaying};
    PlaybackPorts().DispatchOnBus("DEVENT_TYPE__TRACK_STATE", &arg);
}

}  // namespace ovix::mp
