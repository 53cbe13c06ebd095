// Stop and pause: at once, or after the output has faded down over the
// user's "StopFadeOut" time; and the queued member calls (the delayed
// releases of old sounds) that the player runs on demand. Main thread under
// the global player lock.
#include <cstdint>

#include "oxalib/interfaces.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/player_instance.h"
#include "player/playback/next_sound.h"
#include "player/playback/playback_part.h"
#include "player/playback/playback_part_data.h"
#include "player/playback/transport_steps.h"
#include "player/state/settings_block.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_types.h"
#include "services/app_log.h"
#include "sfx/mix.h"
#include "sfx/sound.h"
#include "sfxmini/sfx_mini.h"

namespace ovix::mp {

namespace {

using sfx::mini::System;

// Request bits of StopPlayback.
constexpr uint32_t kRequestPause = 0x2;
constexpr uint32_t kRequestNoFade = 0x4;
// Argument bits.
constexpr int32_t kArgumentReason = 0x1;
constexpr int32_t kArgumentRewind = 0x2;

constexpr int32_t kPlayCommand = 1;
constexpr int kStopMeterTimer = 7;
constexpr int kStopFrameRateTimer = 11;
constexpr int32_t kStopTimerRearmMs = 3000;
// The direct USB output's device kind; this host drives none directly.
constexpr uint32_t kDirectUsbDeviceKind = 17;

// The record a stop's fade hands to its completion: the stop's flags travel
// in the completion's argument, so the record itself owns nothing.
UserData g_stopFadeRecord{UserData::kInteger, 0};
// The output's level when the stop fade began (main thread).
float g_levelBeforeStopFade = 1.0f;

// The library screens' rows show no busy indicator of a pending open (the
// play-controls show the load instead): none to switch off.
void SwitchOffBusyIndicators() {}

// The stop of a play that waits for its open: the play controls, the
// desktop and the own renderer hear that nothing is to play. False when no
// open is awaited, or a stop has come to it already.
bool StopPendingOpen(CPlayerPlayback& player) {
    if (player.PlayState().PendingOpen() == 0 || player.PlaybackPart().PendingLoad().Stopped())
        return false;
    player.PlaybackPart().PendingLoad().Stop();
    if (oxalcp::CLog* log = util::GetLogger())
        log->information("MP", "stop: the open on its way plays on no answer");
    playback::RefreshPlayState(player);
    player.PlaybackPorts().PostNowPlayingUpdate();
    playback::DispatchPlayState(player, false);
    return true;
}

}  // namespace

bool CPlayerPlayback::StopPlayback(uint32_t requestFlags, int32_t argument) {
    const bool pause = (requestFlags & kRequestPause) != 0;
    playback::STransportMarks& marks = PlaybackPart().Marks();
    if (!PlayState().IsPlaying() && playback::StreamReconnecting(*this)) {
        // A dropped stream asked for again stops too: its retry goes, and
        // what its open brings waits for the next play.
        PlaybackPorts().RemoveQueuedCommands(kPlayCommand);
        PlaybackPart().PendingLoad().Stop();
        playback::EndStreamReconnect(*this);
    }
    if (PlayState().IsPlaying()) {
        marks.paused = pause;
    } else if (pause) {
        if (!marks.startPending) {
            // A pause while a track's open is awaited (an interruption that
            // comes during a slow server's answer) holds it as a stop does:
            // the track would otherwise start into the interruption.
            if (!StopPendingOpen(*this)) return false;
            marks.paused = true;
            PlaybackPorts().RemoveQueuedCommands(kPlayCommand);
            marks.playStartTime = 0;
            return true;
        }
        marks.paused = true;
    } else {
        marks.paused = false;
        if (!marks.startPending) {
            PlaybackPorts().RemoveQueuedCommands(kPlayCommand);
            marks.playStartTime = 0;
            if (!PlaybackPorts().InterfaceSuspended() &&
                !PlaybackPart().OutputControls().Reopening())
                SwitchOffBusyIndicators();
            // A stop while a track's open is awaited (a slow server) ends
            // the play it was to start: the open may finish, and what it
            // brings waits for the next play. Else the track would start
            // when the server answers, after the listener stopped it.
            return StopPendingOpen(*this);
        }
    }
    PlaybackPorts().RemoveQueuedCommands(kPlayCommand);
    marks.playStartTime = 0;
    // A held skip's next step goes with the stop.
    PlaybackPorts().TaskQueue().RemoveTasks(kTaskSkip);

    const int32_t flags = (requestFlags != 0 ? 1 : 0) | argument;
    // A running fade refuses another one: a second stop during the fade-out
    // stops at once, as does a stop whose fade cannot start.
    if (!pause && !marks.startPending && PlaybackPorts().Settings().StopFadeOut > 0 &&
        (requestFlags & kRequestNoFade) == 0 && !marks.soundNoFade &&
        !PlaybackPart().OutputDevice().usbAttached) {
        float volume = 0.0f;
        if (const auto host =
                ovix::auto_deref_ptr<sfx::ISubMix>::shared(System::Instance().subMixes[0]))
            volume = host->GetVolume();
        if (StartVolumeFade(PlaybackPorts().Settings().StopFadeOut, &playback::OnStopFadeOutDone,
                            flags, &g_stopFadeRecord, volume, 0.0f)) {
            // Taken only for a fade that starts: a second stop, refused while
            // the first one's fade runs, would hand the first one's end the
            // level it had faded to so far, and each such double stop would
            // leave the output lower, down to silence for good.
            g_levelBeforeStopFade = volume;
            // The sound goes out the output's block at the fade's end, moving
            // down to silence, before the stop: nothing is cut, and a play
            // goes on with the frame after it. The output moves the level
            // itself, frame by frame: set once a frame it went down in steps.
            PlaybackPart().HoldSoundAtFadeEnd();
            PlaybackPart().GlideFade();
            // The stop ends the play where the fade finds it: a track that
            // reaches its end meanwhile goes into no linked next sound (the
            // list would move on under the stop, and the stop and its rewind
            // would take that next track instead), nor plays on into the
            // next cue track of its file. The next play links it again.
            if (PlayState().PreloadedSound() != 0 || PlaybackPart().EngineCells().rangePlaysOn.load(
                                                         std::memory_order_acquire) != nullptr) {
                playback::CancelPreloadedSound(*this, PlayState().CurrentSound(), true);
                playback::ArmPreload(*this, PlayState().CurrentEntry());
            }
            return true;
        }
    }
    StopSoundState((flags & kArgumentReason) != 0);
    if ((argument & kArgumentRewind) != 0) RewindCurrentSound();
    playback::RefreshStopState(*this);
    return true;
}

void playback::OnStopFadeOutDone(void* userData, int32_t argument) {
    CPlayerPlayback* player = GetPlayerPart<CPlayerPlayback>();
    if (player == nullptr) return;
    const auto* record = static_cast<const UserData*>(userData);
    if (record != nullptr && record->kind == UserData::kInteger) {
        player->StopSoundState((argument & kArgumentReason) != 0);
        player->PlaybackPart().Steps().EndStop();
        if ((argument & kArgumentRewind) != 0) player->RewindCurrentSound();
    } else {
        player->StopSoundState(true);
    }
    // The sound has stopped: the output goes back to the level the fade took
    // it from, or the next play would be silent.
    if (const auto host =
            ovix::auto_deref_ptr<sfx::ISubMix>::shared(System::Instance().subMixes[0]))
        host->SetVolume(g_levelBeforeStopFade);
    playback::RefreshStopState(*player);
}

void playback::HandleFailedOutput(CPlayerPlayback& player) {
    const playback::SOutputDevice& device = player.PlaybackPart().OutputDevice();
    if (device.name.empty() && device.driver == 0) return;
    if (device.driver == kDirectUsbDeviceKind) {
        player.ReopenOutputDevice(true);
        return;
    }
    if (player.PlayState().IsPlaying()) {
        if (oxalcp::CLog* log = util::GetLogger())
            log->warning("MP", "the output failed: the playback stops");
    }
    player.StopSoundState(true);
    // The stop's own report may not come from an output that failed.
    player.PlaybackPart().SetPlaying(false);
}

bool playback::StopFadeRunning(const CPlayerPlayback& player) {
    return player.PlaybackPart().FadeRunningInto(&playback::OnStopFadeOutDone);
}

bool playback::TakeBackStop(CPlayerPlayback& player, bool& held) {
    if (!StopFadeRunning(player)) return false;
    // The output holds the sound at its glide's end before a frame sees it.
    ovix::sfx::ISound* sound = player.GetCurrentSoundSlot();
    held = player.PlaybackPart().Fade().holding ||
           (sound != nullptr && (sound->GetPlayState() & ovix::sfx::kPlayStateHeld) != 0);
    // Its end would stop the sound after the play (whose report the player
    // then followed into a stop): the play would be lost.
    player.PlaybackPart().DropFade();
    player.PlaybackPart().Marks().paused = false;
    if (const auto host =
            ovix::auto_deref_ptr<sfx::ISubMix>::shared(System::Instance().subMixes[0]))
        host->SetVolume(g_levelBeforeStopFade);
    return true;
}

void playback::RefreshStopState(CPlayerPlayback& player) {
    const int32_t state = player.PlaybackPorts().PollPlaybackState();
    int32_t& polled = player.PlaybackPart().Marks().polledPlayState;
    if (state == polled) return;
    polled = state;
    player.PlaybackPorts().ArmTimer(kStopMeterTimer,
                                    state != 0 ? player.PlaybackPorts().IdleSuspendDelayMs() : 0);
    player.PlaybackPorts().UpdateMeterWidgets();
    player.PlaybackPorts().ArmTimer(kStopFrameRateTimer, kStopTimerRearmMs);
}

void CPlayerPlayback::FlushSoundReleases() { PlaybackPorts().RunQueuedTasksNow(kTaskSoundRelease); }

}  // namespace ovix::mp
