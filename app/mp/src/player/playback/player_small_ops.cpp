// Small player operations on the running playback: mute with a fade, the
// start of playback, re-opening the current sound at its position (task 98),
// the output-format check (task 99), fades and play ranges of a sound, the
// stream watchdog, the end of a wake-alarm playback, the all-songs list at
// start and the source prompt.
#include <algorithm>
#include <cmath>
#include <ctime>

#include "db/db.h"
#include "player/core/core_values.h"
#include "player/core/event_bus.h"
#include "player/core/player_instance.h"
#include "player/core/player_posts.h"
#include "player/playback/engine_outputs.h"
#include "player/playback/mode_steps.h"
#include "player/playback/playback_part.h"
#include "player/playback/playback_part_data.h"
#include "player/playback/sound_open.h"
#include "player/playback/station_info.h"
#include "player/playback/track_end.h"
#include "player/playback/track_notices.h"
#include "player/playback/transport_steps.h"
#include "player/ports/dsp_engine.h"
#include "player/ports/platform_callbacks.h"
#include "player/ports/player_hosts.h"
#include "player/ports/screen_calls.h"
#include "player/state/frame_timers.h"
#include "player/state/list_play_values.h"
#include "player/state/settings_block.h"
#include "playlists/list_kinds.h"
#include "playlists/play_list.h"
#include "sfxmini/sfx_mini.h"
#include "util/player_context.h"

namespace ovix::mp {

namespace {

using sfx::mini::System;

// Commands of the player's command table used here.
constexpr int32_t kCommandCancelled = 0;
// PostCommand flags: remove the queued commands of the id instead of adding.
constexpr uint32_t kCommandRemoveQueued = 0x10 | 4;
// StartPlayback's flag: only ask whether playback could start.
constexpr uint32_t kStartProbeOnly = 0x4;
// The mute fade's user-data kind.
constexpr int32_t kFadeFlagsKind = 2;
// A recording's state word: non-zero while one exists; a capture that is
// neither open nor capturing, or is closed, has failed.
constexpr uint32_t kCaptureLive = 0x84;
constexpr uint32_t kCaptureClosed = 0x400;
// The master mix's status bits that tell a DSD output format.
constexpr uint32_t kStatusDsdFormat = 0x3F0;

// A list whose start failed keeps no restart mark: the only reader of such a mark would be a
// station's stream retry, and the radio directories' stations are plain URL entries whose
// failed open is retried by the source load's own stream retry, not by restarting the list.
void MarkListForRestart(CPlayList& list) { (void)list; }

// Ends a recording that failed (a state word without the healthy bit); the
// recorder answers through the player's context.
void EndFailedRecording(util::IPlayerContext& context) {
    if (!context.HasCapture()) return;
    const uint32_t state = context.GetCaptureState();
    if (state != 0 && ((state & kCaptureClosed) != 0 || (state & kCaptureLive) == 0))
        context.OnRecordFailed(true);
}

// The end of a mute fade: mute the output (when the fade carried a mute the
// player still has: an unmute while it ran took effect at once, and the
// fade's end must not undo it), show the state and give the output its level
// back.
void EndMuteFade(void* userData, int32_t argument) {
    CPlayerPlayback* player = GetPlayerPart<CPlayerPlayback>();
    if (player == nullptr) return;
    sfx::ISubMix* output = dsp::EffectHost();
    if (userData != nullptr && argument != 0 && output != nullptr && player->PlayState().Muted())
        output->SetMute(true);
    player->RefreshMuteDisplay();
    if (output != nullptr) output->SetVolume(1.0f);
}

}  // namespace

void CPlayerPlayback::SetMute(bool mute, bool notifyPlatform) {
    PlaybackPart().OutputControls().SetMuted(mute);
    if (IsDopSound(PlayState().CurrentSound())) {
        if (sfx::ISound* sound = dsp::SoundOf(PlayState().CurrentSound())) sound->SetMute(mute);
    } else if (sfx::ISubMix* output = dsp::EffectHost()) {
        if (PlaybackPart().FadeRunning()) {
            // A second change while a fade runs takes effect at once.
            output->SetMute(mute);
            RefreshMuteDisplay();
        } else {
            float level = 1.0f;
            {
                dsp::COutputLock lock;
                level = output->GetVolume();
            }
            // The fade's user data says which state its end applies.
            static int32_t fadeKind = kFadeFlagsKind;
            // The output moves its level itself, frame by frame: set once a
            // frame, a late frame under load was a step a listener heard.
            if (mute) {
                if (StartVolumeFade(PlaybackPorts().Settings().StopFadeOut, &EndMuteFade, 1,
                                    &fadeKind, level, 0.0f)) {
                    PlaybackPart().GlideFade();
                } else {
                    output->SetMute(true);
                    RefreshMuteDisplay();
                }
            } else {
                output->SetMute(false);
                if (StartVolumeFade(PlaybackPorts().Settings().StopFadeOut, &EndMuteFade, 0,
                                    &fadeKind, 0.0f, level))
                    PlaybackPart().GlideFade();
                else
                    RefreshMuteDisplay();
            }
        }
    }
    if (notifyPlatform) platform::NotifyMuteChanged(mute);
}

void CPlayerPlayback::RefreshMuteDisplay() {
    if (PlaybackPorts().InterfaceBuilt()) PlaybackPorts().PlayerDsp().RefreshVolumeWidgets();
}

bool playback::StartPlayback(CPlayerPlayback& player, uint32_t flags, uint32_t a, uint32_t b,
                             uint32_t c) {
    // A play while a pause or stop fades out takes it back: the sound plays
    // on; one already held at the fade's end starts again below.
    bool held = false;
    if (playback::TakeBackStop(player, held) && !held) return true;
    if (player.PlayState().IsPlaying() && !held) return false;
    EndFailedRecording(player.PlaybackPorts().PlayerContext());
    if ((a & 1u) == 0 && player.PlaybackModes().waitingForList) {
        player.PlaybackModes().playRequested = true;
        return false;
    }
    if (dsp::OutputMaster() == nullptr) {
        player.PlaybackPorts().PostCommand(kCommandPlay, flags, 0, 0, 1);
        return false;
    }
    if ((flags & kStartProbeOnly) != 0) return !player.PlaybackModes().playRequested;
    // Without a list the play goes on in the last one (as the play button
    // finds it): on a later start, where the last run left off.
    if (player.PlaybackPorts().PlayerLists().ActiveList() == nullptr)
        player.PlaybackPorts().FindLastPlayList();
    // Prepare the output: the master mix runs (a start after the engine's own,
    // which leaves it stopped, or after an idle suspension).
    player.PlaybackPorts().RestartOutput();
    player.PlaybackPorts().PostCommand(kCommandCancelled, kCommandRemoveQueued, 0, 0, 0);
    uint32_t mode = 0;
    if ((c & 1u) != 0) {
        mode = 2;
    } else if (player.PlaybackPorts().PlayerLists().ActiveList() != nullptr &&
               player.PlaybackPorts().PlayerLists().ActiveList()->type ==
                   lists::kRendererListKind) {
        mode = b;
    }
    if (!player.Play(mode) && player.PlaybackPorts().PlayerLists().ActiveList() != nullptr)
        MarkListForRestart(*player.PlaybackPorts().PlayerLists().ActiveList());
    return true;
}

void CPlayerPlayback::ReopenCurrentTrack() {
    const bool wasPlaying = PlayState().IsPlaying();
    // The output mixes nothing from the old sound's close until the new one
    // plays: a block mixed in between would be silence inside the track, and
    // a file output, which writes the blocks it owes a burst at a time, took
    // a whole burst of it (0.22 s) whenever its thread woke while a busy main
    // thread was still making the sound again. Held on the lock, the
    // output's thread mixes the blocks owed meanwhile from the new sound once
    // it plays (a device's own buffer runs on as it would for a late mix).
    dsp::COutputLock hold;
    // The position as the sound reports it now, not as the last frame saw it.
    if (GetCurrentSoundSlot() != nullptr) GetPositionFraction();
    const double fraction = PlaybackPart().Position().fraction;
    CloseCurrentSound(true, false, false);
    ChangeTrack(0, 0, nullptr);
    PlaybackPart().RequestSeek(
        static_cast<int32_t>(std::lround(fraction * playback::SSeekRequest::kScale)), false);
    playback::ApplyPendingSeek(*this);
    if (wasPlaying) playback::StartPlayback(*this, 1, 0, 0, 0);
    PlaybackPart().OutputCheck().Forget();
    PlaybackPorts().DropQueuedRestarts();
}

bool CPlayerPlayback::CheckOutputRate(bool force) {
    if (!PlaybackPart().OutputCheck().Due()) return false;
    const bool dop = IsDopSound(PlayState().CurrentSound());
    uint32_t wanted = 0;
    bool dsdOutput = false;
    if (!dop && PlaybackPorts().EngineOptions().DSDDoP) {
        if (sfx::IMasterMix* master = dsp::OutputMaster()) {
            sfx::SMasterMixStatus status{};
            dsdOutput = master->GetStatus(&status, sizeof status) == sfx::result::kOk &&
                        (status.openFlags & kStatusDsdFormat) != 0;
        }
    }
    // A PCM sound on an output running DSD asks no format of its own: only a
    // format asked for before is given back to the device.
    if (!dsdOutput) wanted = playback::WantedOutputFormat(*this);
    if (!dsdOutput && (dop || wanted != 0)) {
        if (wanted != 0) {
            PlaybackPart().OutputCheck().SetAskedDeviceFormat(wanted);
            ReopenOutputDevice(force);
        }
        PlaybackPart().OutputCheck().NoteChecked();
        return wanted != 0;
    }
    PlaybackPart().OutputCheck().NoteChecked();
    if (PlaybackPart().OutputCheck().AskedDeviceFormat() == 0) return false;
    PlaybackPart().OutputCheck().SetAskedDeviceFormat(0);
    ReopenOutputDevice(force);
    return true;
}

uint32_t playback::WantedOutputFormat(CPlayerPlayback& player) {
    // No output of this player asks a format of its own for a sound (its
    // custom output format stays unset) unless a query is set: the device's
    // format serves them all.
    return player.PlaybackPart().OutputCheck().WantedFormat(player.PlaybackPorts());
}

void playback::NoteStreamSound(CPlayerPlayback& player, bool atOnce) {
    player.PlaybackPart().NoteStreamSound(atOnce ? playback::SStreamWatch::kNoteNow
                                                 : player.PlaybackPorts().ServicesNow());
}

bool playback::RestartStaleStream(CPlayerPlayback& player) {
    if (!player.PlaybackPart().StaleStreamDue(player.PlaybackPorts().ServicesNow())) return false;
    if (player.PlaybackPorts().PlayerLists().ActiveList() != nullptr &&
        player.PlayState().CurrentEntry() != nullptr)
        player.PlaybackPorts().PlayerLists().ActiveList()->SetCurrent(
            player.PlayState().CurrentEntry());
    player.ChangeTrack(0, 0, nullptr);
    player.PlaybackPart().StreamWatch() = playback::SStreamWatch{};
    return true;
}

bool CPlayerPlayback::HasActiveTimer() const {
    return PlaybackPorts().Timer(frame::kSleepTimer).period > 0;
}

int32_t CPlayerPlayback::GetSleepTimerLeftMs() const {
    const core::SIntervalTimer& sleep = PlaybackPorts().Timer(frame::kSleepTimer);
    return sleep.period > 0 ? std::max(0, sleep.period - sleep.elapsed) : 0;
}

void CPlayerPlayback::EndRunningFade() { PlaybackPart().EndFade(); }

void playback::ApplySoundFades(CPlayerPlayback& player, uint32_t sound) {
    if (player.IsDopSound(sound)) return;
    sfx::ISound* target = dsp::SoundOf(sound);
    if (target == nullptr) return;
    if (player.PlaybackModes().crossfadeMode &&
        !player.PlaybackPorts().Settings().CrossfadeManual && player.PlaybackModes().manualChange)
        return;
    sfx::SSoundFade fade{};
    if (player.PlaybackModes().fadesOn) {
        const playback::CPlaybackPart::SFadeTimes times =
            player.PlaybackPart().SoundFadeTimes(player.PlaybackPorts().Settings().CrossfadeIn,
                                                 player.PlaybackPorts().Settings().CrossfadeOut);
        fade.fadeInMs = times.inMs;
        fade.fadeInCount = -1;
        fade.fadeOutMs = times.outMs;
        fade.fadeOutCount = -1;
    }
    target->SetFade(&fade);
}

void playback::ApplySoundPlayRange(CPlayerPlayback& player, const IUIPListEntry* /*entry*/,
                                   uint32_t sound, bool loop) {
    sfx::ISound* target = dsp::SoundOf(sound);
    if (target == nullptr) return;
    sfx::SSoundPlayRange range{};
    const uint32_t passes = loop ? static_cast<uint32_t>(-1) : 1u;
    // The cue range of the sound's entry (the current or the preloaded one);
    // the current one keeps the user's adjustment of its range.
    const PLEntry* owner = nullptr;
    if (sound == player.PlayState().CurrentSound())
        owner = player.PlayState().CurrentEntry();
    else if (sound == player.PlayState().PreloadedSound())
        owner = player.PlayState().PreloadedEntry();
    if (owner != nullptr && owner->start >= 0 && owner->duration != 0) {
        const bool adjusted = sound == player.PlayState().CurrentSound() &&
                              player.PlaybackPart().Ranges().adjustment.trackGuid == owner->id;
        range.unit = sfx::kUnitMilliseconds;
        range.loopCount = passes;
        range.start =
            owner->start + (adjusted ? player.PlaybackPart().Ranges().adjustment.startAdded : 0);
        range.length = owner->duration +
                       (adjusted ? player.PlaybackPart().Ranges().adjustment.lengthAdded : 0);
    }
    // The A-B range in force on the current sound takes the place of any
    // other. Without any range the sound's range is cleared.
    if (sound == player.PlayState().CurrentSound() && player.PlaybackModes().abPending == 2 &&
        player.PlaybackModes().abLength >= 1) {
        range.unit = 2;
        range.loopCount = passes;
        range.start = player.PlaybackModes().abPointA;
        range.length = player.PlaybackModes().abLength;
    }
    target->SetPlayRange(&range);
}

void CPlayerPlayback::ReapplyCurrentEntry() {
    if (PlayState().CurrentSound() == 0) return;
    playback::ApplySoundFades(*this, PlayState().CurrentSound());
    playback::ApplySoundPlayRange(*this, nullptr, PlayState().CurrentSound(),
                                  PlaybackPorts().Settings().PbMode &&
                                      (PlaybackPorts().Settings().PbModeType == kLoopTrack ||
                                       (PlaybackPorts().Settings().PbModeType == kLoopList &&
                                        PlaybackPorts().PlayerLists().ActiveList() == nullptr)));
}

void playback::EndWakeAlarm(CPlayerPlayback& player) {
    SWakeRestore saved;
    if (!player.PlaybackPart().TimerMarks().TakeWakeRestore(saved)) return;
    if (saved.UseType) {
        player.CloseCurrentSound(true, true, false);
        if (!saved.listReference.empty()) {
            saved.listReference.push_back('\0');
            player.PlaybackPorts().PlayerLists().OpenPlayListByRef(saved.listReference.data(),
                                                                   false);
        }
    }
    player.SetMute(saved.muted, true);
    if (saved.UseType && saved.Type == 1)
        player.PlaybackPorts().PlayerDsp().SetPreampGain(dsp::LinearToMillibel(saved.preampGain),
                                                         true, true);
    if (saved.VolumeCtrl) {
        if (saved.volumeInPercent) {
            player.PlaybackPorts().PlayerDsp().SetDeviceVolume(
                static_cast<int32_t>(std::lround(saved.volumeGain * 100.0f)), true, true, true);
        } else {
            player.PlaybackPorts().PlayerDsp().SetGlobalVolume(
                dsp::LinearToMillibel(saved.volumeGain), true, true);
        }
    }
    player.PlaybackPorts().PlayerDsp().SwitchDspStages(saved.stageMask, true);
    if (saved.position >= 0.0) {
        if (sfx::ISound* sound = dsp::SoundOf(player.PlayState().CurrentSound()))
            sfx::mini::Sound(sound).SeekToFraction(saved.position, nullptr);
    }
}

int32_t CPlayerPlayback::PromptSourceSetup(int32_t category, bool noticeOnly) {
    // Only the interface prompts; without it there is no one to ask.
    if (!PlaybackPorts().InterfaceBuilt()) return 0;
    if (category < 0 || category > 12 || category == 6 || category == 7) return 0;
    // Nor while a source made at this start is on its way: the music folders the
    // start was given become sources on a job of their own, and whether the GUI's
    // build came before that job's scan began must not decide the prompt.
    if (PlaybackPorts().PlayerLists().IsScanInProgress() ||
        PlaybackPorts().PlayerLists().NewMusicSourcesPending() != 0)
        return 0;
    CDb* db = GetPlayerDatabase();
    if (db == nullptr || db->GetPlaylistCount() != 0) return 0;
    if (noticeOnly) {
        playback::ShowNoLibraryNotice(*this);
        return 1;
    }
    PlaybackPorts().PromptThemeAndLanguage();
    PlaybackPorts().PostNamedCommand("SOURCE", nullptr, 0, 0);
    return 1;
}

bool CPlayerPlayback::OpenAllSongs(bool /*ignored*/, bool prompt) {
    if (prompt && PromptSourceSetup(5) != 0) return false;
    CPlayList* list = PlaybackPorts().PlayerLists().FindPlayList(kListAllSongs, kAllSongsListId);
    if (list == nullptr)
        list = PlaybackPorts().PlayerLists().OpenPlayList(kListAllSongs, kAllSongsListId, true,
                                                          nullptr);
    if (list == nullptr) {
        if (prompt) PromptSourceSetup(5);
        return false;
    }
    struct SOpening {
        bool& flag;
        explicit SOpening(bool& f) : flag(f) { flag = true; }
        ~SOpening() { flag = false; }
    } opening(PlaybackModes().openingAllSongs);
    PlaybackPorts().PlayerLists().ActivatePlayList(list, true, true);
    return true;
}

void playback::PlayAllSongs(CPlayerPlayback& player) {
    CPlayList* list =
        player.PlaybackPorts().PlayerLists().FindPlayList(kListAllSongs, kAllSongsListId);
    if (list == nullptr)
        list = player.PlaybackPorts().PlayerLists().OpenPlayList(kListAllSongs, kAllSongsListId,
                                                                 true, nullptr);
    if (list != nullptr) player.PlaybackPorts().PlayerLists().PlayListEntry(list, nullptr);
}

}  // namespace ovix::mp
