// The steps under the transport of the current sound: the engine threads'
// reports handed to the next frame, a network track's stall, the stop's
// fade-out and its state refresh, a failed output, the sound callbacks, the
// sound held for the next track change and the sounds retired at the end,
// and where the current sound stands now. The player's transport
// (playback_part.h) runs them. Main thread unless said otherwise.
#pragma once

#include <cstdint>

#include "player/ports/play_state.h"

namespace ovix::mp {
class CPlayerPlayback;
}

namespace ovix::mp::playback {

// Any thread: sets or clears one pending flag (kPending*), the report
// taken at the next frame.
void SetPendingFlag(CPlayerPlayback& player, int flag, bool value);
bool IsPendingFlagSet(const CPlayerPlayback& player, int flag);
// A network track whose position stands while it plays (its buffer ran
// dry, a read waits for the server) shows the loading notice instead of
// a frozen "playing", until it moves again or its read gives up.
void WatchNetworkStall(CPlayerPlayback& player);
// Takes a stall's loading notice down again.
void EndNetworkStall(CPlayerPlayback& player);
// A dropped stream's reconnection ends without a sound (its open gave none,
// or a stop came): whoever follows the play state hears that it stopped.
// Nothing when none runs.
void EndStreamReconnect(CPlayerPlayback& player);
// Whether the reconnection of a dropped stream runs (its retry waits or its
// open does): the play goes on, as far as anyone watching it can tell.
bool StreamReconnecting(const CPlayerPlayback& player);
// The end of a stop's fade-out; `userData` is the stop's record.
void OnStopFadeOutDone(void* userData, int32_t argument);
// A stop's fade-out runs: the play is ending, the list does not move on.
bool StopFadeRunning(const CPlayerPlayback& player);
// A play asked for while a stop fades out takes the stop back: the fade
// ends without stopping, and the output goes back to the level the fade took
// it from. True when a stop was taken back; `held` then says whether the
// sound had already been held at the fade's end (it needs its play again).
bool TakeBackStop(CPlayerPlayback& player, bool& held);
// Runs the stop's state refresh: polls the play state and re-arms the
// timers that follow it.
void RefreshStopState(CPlayerPlayback& player);
// The output asked for a refresh its state did not answer: nothing while
// no device is open; a direct USB device is opened again; otherwise the
// current sound stops and the play ends, whether or not the stopped
// sound reports its end.
void HandleFailedOutput(CPlayerPlayback& player);
// Installs the player's sound callback on a sound, or its stop callback
// on a sound the player retires.
void InstallSoundCallback(CPlayerPlayback& player, uint32_t sound, bool retiring);
// The sound held for the next track change is kept for it no more: its
// reference is let go.
void ForgetHeldSound(CPlayerPlayback& player);
// At shut-down: the retired, the preloaded and the held sound go at once.
void ReleaseRetiredSounds(CPlayerPlayback& player);
// Where the current sound stands now, for whatever keeps a point of it
// (the resume reference, the A-B loop): the times of the whole file in
// frames, of the track in ms. Main thread; the record is the player's
// own and changes with the next position query.
const SPlaybackInfo& CurrentPlayPosition(CPlayerPlayback& player);

// Timer 9: applies the progress slider's pending seek.
void ApplyPendingSeek(CPlayerPlayback& player);
void RefreshPlayState(CPlayerPlayback& player);
// The play state's event on the player's bus (the own renderer, the
// desktop follow it).
void DispatchPlayState(CPlayerPlayback& player, bool on);
// The name the commands and the list start use for Play.
bool StartTrack(CPlayerPlayback& player, int32_t mode);
}  // namespace ovix::mp::playback
