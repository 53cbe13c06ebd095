// Time-driven playback work of the frame and the one-second tick: the sleep
// timer's expiry and its minute display, three linear ramps (master volume,
// output level, sound gain), the preload of the next track shortly before the
// current one ends, and the analysers' feed. Main thread, global lock.
#include "player/playback/level_ramps.h"

#include <algorithm>
#include <cmath>

#include "analysis/recorder/recorder.h"
#include "oxalib/interfaces.h"
#include "player/core/core_values.h"
#include "player/core/event_bus.h"
#include "player/playback/crossfade_steps.h"
#include "player/playback/next_sound.h"
#include "player/playback/playback_part.h"
#include "player/playback/playback_part_data.h"
#include "player/playback/sound_callbacks.h"
#include "player/playback/sound_open.h"
#include "player/playback/sound_rules.h"
#include "player/playback/track_end.h"
#include "player/playback/transport_steps.h"
#include "player/ports/dsp_engine.h"
#include "player/ports/screen_calls.h"
#include "player/state/frame_timers.h"
#include "player/state/settings_block.h"
#include "playlists/play_list.h"
#include "services/driver_session.h"
#include "services/dsp_data_listener.h"
#include "sfxmini/sfx_mini.h"

namespace ovix::mp {

namespace {

using namespace frame;
using ovix::sfx::ISound;

constexpr int32_t kSleepFadeMs = 5000;
constexpr float kSilentMillibel = -75800.0f;
constexpr float kSilentDecibel = -758.0f;

bool RecorderCapturesNow() {
    const CRecorder* recorder = CRecorder::Instance();
    return recorder != nullptr && recorder->IsCapturing();
}

// The sleep timer ends a recording as a stop would, keeping its file.
void EndRecording() {
    if (CRecorder* recorder = CRecorder::Instance()) recorder->Stop(false);
}

// The playing-now card shows the sleep minutes while it is open.
void ShowSleepMinutes(int32_t minutes) { ui::ShowSleepMinutesOnCard(minutes); }

// The display page shows a ramp's level through RefreshVolumeDisplay, which
// each step calls right after this (the volume and preamp labels); nothing
// on this player starts a master-volume or sound-gain ramp (the volume and
// the preamp change at once), so no slider has to follow one.
void ShowLevelWidget(bool, int32_t, float) {}

// The analyser runs with data: it is on the bus and someone wants its
// levels or spectra.
bool AnalyserHasData(const CPlayerPlayback& player) {
    const CDSPDataListener* listener = GetDspDataListener();
    if (listener == nullptr || !player.PlaybackPorts().PlayerDsp().HasOutputListener() ||
        !listener->HasIntake())
        return false;
    const CDSPAsync& analyser = listener->Analyser();
    return analyser.IsLevelWanted() || analyser.IsSpectrumWanted();
}

int32_t Millibel(float level) {
    return level <= 0.0f ? static_cast<int32_t>(kSilentMillibel)
                         : static_cast<int32_t>(std::lround(2000.0 * std::log10(level)));
}

float Decibel(float level) {
    return level <= 0.0f ? kSilentDecibel : static_cast<float>(20.0 * std::log10(level));
}

// The end of the sleep fade: the sound stops, the output gets its level back
// (the fade left it silent, and so would be the next play), and the
// interface goes to its standby state, where the clock shows when its
// feature is on.
void SleepFadeDone(void* userData, int32_t) {
    auto* player = static_cast<CPlayerPlayback*>(userData);
    player->StopSoundState(true);
    if (sfx::ISubMix* output = dsp::EffectHost()) {
        dsp::COutputLock lock;
        output->SetVolume(1.0f);
    }
    player->PlaybackPart().Ports().SetUiVisibility(kUiHidden);
}

}  // namespace

void playback::OnSleepTimerExpired(CPlayerPlayback& player) {
    for (int index : {kSleepTimer, kSleepNoticeTimer, kSleepBlinkTimer, kSleepDisplayTimer})
        player.PlaybackPorts().StopTimer(index);
    player.PlaybackPart().TimerMarks().ForgetSleepMinutes();
    if (!player.PlaybackPorts().InterfaceSuspended()) {
        const SEventArg off{kEventArgBool, 0};
        player.PlaybackPorts().DispatchOnBus("DEVENT_TYPE__TIMER_SLEEP", &off);
    }
    if (RecorderCapturesNow()) {
        EndRecording();
        return;
    }
    // As a stop's fade: the sound goes out the output's block at the end,
    // moving down to silence, before it stops, so the night ends without a
    // click.
    if (!util::IsCaptureRunning() &&
        player.StartVolumeFade(kSleepFadeMs, &SleepFadeDone, 0, &player, 1.0f, 0.0f)) {
        player.PlaybackPart().HoldSoundAtFadeEnd();
        player.PlaybackPart().GlideFade();
    }
}

void playback::UpdateSleepTimerDisplay(CPlayerPlayback& player) {
    const int32_t minutes = player.PlaybackPorts().SleepMinutesLeft();
    if (player.PlaybackPorts().InterfaceSuspended()) return;
    if (player.PlaybackPart().TimerMarks().TakeSleepMinutes(minutes)) {
        ShowSleepMinutes(minutes);
        const SEventArg value{kEventArgInt, minutes};
        player.PlaybackPorts().DispatchOnBus("DEVENT_TYPE__TIMER_SLEEP_VALUE", &value);
    }
    const SEventArg blink{kEventArgBool, -1};
    player.PlaybackPorts().DispatchOnBus("DEVENT_TYPE__TIMER_SLEEP", &blink);
}

void playback::UpdateVolumeRamp(CPlayerPlayback& player, uint32_t deltaMs) {
    if (player.PlaybackPart().VolumeRamp().duration == 0) return;
    float value = 0.0f;
    player.PlaybackPart().StepVolumeRamp(deltaMs, value);
    player.PlaybackPorts().PlayerDsp().StoreMasterVolume(value, Millibel(value));
    ovix::sfx::mini::System& client = ovix::sfx::mini::System::Instance();
    if (client.masters[0] != nullptr) client.masters[0]->SetVolume(value);
    if (!player.PlaybackPorts().InterfaceSuspended()) {
        ShowLevelWidget(false, player.PlaybackPorts().PlayerDsp().MasterVolumeMb(), Decibel(value));
        player.PlaybackPorts().RefreshVolumeDisplay();
    }
}

void playback::UpdateSoundGainRamp(CPlayerPlayback& player, uint32_t deltaMs) {
    if (player.PlaybackPart().GainRamp().duration == 0) return;
    float value = 0.0f;
    if (player.PlaybackPart().StepGainRamp(deltaMs, value)) player.PlaybackPart().EndGainRamp();
    player.PlaybackPorts().PlayerDsp().StoreSoundGain(value, Millibel(value));
    if (ISound* sound = player.GetCurrentSoundSlot()) sound->SetVolume(value);
    // The linked next sound goes on at the ramp's level (see SetPreampGain).
    if (ISound* next = ovix::sfx::mini::System::Instance().SoundFromHandle(
            player.PlayState().PreloadedSound()))
        next->SetVolume(value);
    if (!player.PlaybackPorts().InterfaceSuspended()) {
        ShowLevelWidget(true, player.PlaybackPorts().PlayerDsp().SoundGainMb(), Decibel(value));
        player.PlaybackPorts().RefreshVolumeDisplay();
    }
}

void CPlayerPlayback::ChangeGain(bool ramp, float db) {
    // A gain that is not a number would silence the sound for good.
    if (!std::isfinite(db)) return;
    const double mb = std::round(static_cast<double>(db) * 100.0);
    const auto millibel = static_cast<int32_t>(std::clamp(mb, -1.0e9, 1.0e9));
    if (!ramp) {
        PlaybackPart().EndGainRamp();
        PlaybackPorts().PlayerDsp().SetPreampGain(millibel, true, true);
        return;
    }
    const float to = dsp::MillibelToLinear(millibel);
    if (std::fabs(to - PlaybackPorts().PlayerDsp().SoundGain()) <=
        1e-6f * std::max(std::fabs(to), 1.0f))
        return;
    const int32_t duration = PlaybackModes().crossfadeMode
                                 ? std::max((PlaybackPorts().Settings().CrossfadeIn +
                                             PlaybackPorts().Settings().CrossfadeOut) /
                                                2,
                                            1)
                                 : 1000;
    PlaybackPart().StartGainRamp(duration, PlaybackPorts().PlayerDsp().SoundGain(), to);
}

void playback::CheckPreopenNext(CPlayerPlayback& player) {
    // A stop's fade ends the play: nothing is linked behind it.
    if (!player.PlaybackPart().Preload().armed || playback::StopFadeRunning(player)) return;
    // The played fraction as it is now, not as the last query left it: a
    // second old, it would let a short track end before its preload.
    if (player.PlayState().IsPlaying()) player.GetPositionFraction();
    // A crossfade's successor starts twice the fade-out before the end (the
    // engine's rule): linked later, it would start late, and the two would
    // overlap by less than the settings say. The preload fraction alone
    // may come after that point (a fade-out past a tenth of the track).
    int64_t startsBeforeEnd = 0;
    if (playback::IsCrossfadeActive(player))
        startsBeforeEnd =
            int64_t{2} * player.PlaybackPart()
                             .SoundFadeTimes(player.PlaybackPorts().Settings().CrossfadeIn,
                                             player.PlaybackPorts().Settings().CrossfadeOut)
                             .outMs;
    if (sound_rules::PreloadDue(player.PlaybackPart().Position().played,
                                player.PlaybackPart().Preload().fraction,
                                playback::CurrentTrackLeftMs(player), startsBeforeEnd))
        playback::PreopenNextTrack(player, player.PlayState().CurrentSound(), nullptr, true);
}

int64_t playback::CurrentTrackLeftMs(CPlayerPlayback& player) {
    ISound* sound = player.GetCurrentSoundSlot();
    ovix::sfx::SSoundPlaybackInfo info{-1, 0, 0, 0};
    if (sound == nullptr || sound->GetPlaybackInfo(&info, sizeof info, false) != 0) return -1;
    return player.PlaybackPart().TrackLeftMs(info.positionMs, info.remainingMs);
}

bool playback::PreopenNextTrack(CPlayerPlayback& player, uint32_t sound, PLEntry* entry,
                                bool inBackground) {
    player.PlaybackPart().Preload().armed = false;
    ovix::sfx::mini::System& client = ovix::sfx::mini::System::Instance();
    ISound* current = client.SoundFromHandle(sound);
    if (player.PlaybackPorts().PlayerLists().ActiveList() == nullptr || current == nullptr)
        return false;
    if (entry != nullptr) {
        player.PlaybackPart().Preload().explicitNext = true;
    } else {
        player.PlaybackPart().Preload().explicitNext = false;
        if (sound == player.PlayState().CurrentSound() &&
            playback::PlaysOnInSameSound(player, player.PlayState().CurrentEntry())) {
            // The next cue track of this file needs no sound of its own:
            // this one plays on into it at its range's end.
            player.PlaybackPart().EngineCells().rangePlaysOn.store(current,
                                                                   std::memory_order_release);
            return true;
        }
        entry = player.FindNextEntry();
        if (entry == nullptr) return false;
    }
    if (entry == player.PlayState().PreloadedEntry() &&
        player.PlaybackPart().EngineCells().callbackPreloaded.load(std::memory_order_acquire) !=
            nullptr)
        return true;

    const std::string path = entry->FullPath();
    const char* sourceKey = entry->pathIsUrl != 0 ? "SRC<url>" : "SRC<file>";
    const std::pair<int64_t, int64_t> resume =
        std::exchange(player.PlaybackPart().ResumePosition(), {0, 0});
    if (inBackground && sound_rules::IsNetworkEntry(*entry)) {
        // A server's answer must not hold the main thread while the current
        // track plays: the background open does the network part.
        if (player.PlaybackPart().PreloadOnItsWay(path, sound)) return false;
        if (player.PlaybackPorts().PlayerLists().PostPreloadOpen(path.c_str(), sourceKey,
                                                                 resume.first, resume.second)) {
            player.PlaybackPart().NotePreloadPending(path, sound);
        }
        return false;
    }
    const uint32_t handle =
        player.CreateSoundObject(path.c_str(), nullptr, sourceKey, true, &resume, nullptr, 0);
    return playback::LinkNextSound(player, sound, entry, handle);
}

void playback::FinishBackgroundPreload(CPlayerPlayback& player, const std::string& name,
                                       ovix::IFile* file, const std::string& mime,
                                       const std::pair<int64_t, int64_t>& resume) {
    ovix::auto_deref_ptr<ovix::IFile> opened(file);
    // Only the answer the preload waits for counts, and only while the
    // track it was asked for still plays and still has that entry next.
    using EPreloadAnswer = playback::CPlaybackPart::EPreloadAnswer;
    const EPreloadAnswer kind = player.PlaybackPart().PreloadAnswerOf(name);
    const bool answer = kind != EPreloadAnswer::kOther;
    const bool awaited = kind == EPreloadAnswer::kAwaited;
    if (answer && player.PlaybackPart().CrossfadeWait().Waits() &&
        player.PlaybackPart().CrossfadeWait().Wait().entry->FullPath() == name) {
        // A user's crossfade waits for this answer.
        player.PlaybackPart().ClearPreloadPending();
        playback::FinishCrossfadeWait(player, awaited, name, opened.detach(), mime, resume);
        return;
    }
    if (awaited) {
        player.PlaybackPart().ClearPreloadPending();
    }
    PLEntry* entry = awaited && !playback::StopFadeRunning(player) &&
                             player.CanPrepareTransition(player.PlayState().CurrentEntry())
                         ? player.FindNextEntry()
                         : nullptr;
    const bool taken = entry != nullptr && entry->FullPath() == name &&
                       !(entry == player.PlayState().PreloadedEntry() &&
                         player.PlaybackPart().EngineCells().callbackPreloaded.load(
                             std::memory_order_acquire) != nullptr);
    // Without a sound linked the entry opens at the switch.
    if (!taken || !opened) return;
    player.PlaybackPart().Preload().explicitNext = false;
    const char* sourceKey = entry->pathIsUrl != 0 ? "SRC<url>" : "SRC<file>";
    const uint32_t handle =
        player.CreateSoundObject(name.c_str(), opened.detach(), sourceKey, true, &resume,
                                 mime.empty() ? nullptr : mime.c_str(), 0);
    playback::LinkNextSound(player, player.PlayState().CurrentSound(), entry, handle);
}

bool playback::LinkNextSound(CPlayerPlayback& player, uint32_t sound, PLEntry* entry,
                             uint32_t handle) {
    ovix::sfx::mini::System& client = ovix::sfx::mini::System::Instance();
    ISound* current = client.SoundFromHandle(sound);
    ISound* next = client.SoundFromHandle(handle);
    if (next == nullptr) return false;
    if (current == nullptr) {
        if (ISound* taken = client.TakeSoundHandle(handle)) taken->Release();
        return false;
    }
    playback::InstallSoundCallback(player, handle, false);
    player.ApplySoundSettings(entry, handle);

    // The old preload is replaced: it stops, and its table entry goes.
    if (ISound* old = client.SoundFromHandle(player.PlayState().PreloadedSound());
        old != nullptr && old != next) {
        client.SetSoundEvents(old, PlayerSoundStopCallback());
        old->Stop(0);
        if (ISound* taken = client.TakeSoundHandle(player.PlayState().PreloadedSound()))
            taken->Release();
    }
    player.PlaybackPart().SetPreloadedSound(handle);
    player.PlaybackPart().EngineCells().callbackPreloaded.store(next, std::memory_order_release);
    // A background open still on its way, and a crossfade waiting for it,
    // were for a sound that follows no more.
    player.PlaybackPart().ClearPreloadPending();
    playback::EndCrossfadeWait(player);
    entry->add_ref();
    if (player.PlayState().PreloadedEntry() != nullptr)
        player.PlayState().PreloadedEntry()->release();
    player.PlaybackPart().SetPreloadedEntry(entry);
    player.PlaybackPart().Preload().backwards = player.PlaybackPart().Search().Backwards();
    // A cue track starts at its start and ends at its end in a sound of its
    // own, as one started by hand does, not at the start of its file.
    if (sound_rules::IsCueEntry(*entry) && entry->start >= 0 && entry->duration != 0)
        playback::ApplySoundPlayRange(player, nullptr, handle, false);

    const bool isDop = player.IsDopSound(handle);
    const uint32_t mqaRate = player.GetMqaOriginalRate(handle);
    const bool formatChanges = isDop != player.IsDopSound(sound) ||
                               mqaRate != player.GetMqaOriginalRate(sound) ||
                               player.ChooseOutputRate(handle, isDop, mqaRate) != 0;
    if (formatChanges) return false;
    if (playback::IsCrossfadeActive(player)) {
        // The crossfade starts where the current sound's fade-out begins, its
        // length before the end, and the next sound fades in meanwhile. Armed
        // only here, where a next sound exists: without a fade-out the linked
        // sound waited for the stop and played after a gap, unfaded; a last
        // track, which crosses into nothing, plays to its end unchanged. A
        // sound with less than the fade-out left is not armed: its fade would
        // begin at once, part way down, and never start the next sound (a
        // user's crossfade starts its own fade-out).
        const playback::CPlaybackPart::SFadeTimes times =
            player.PlaybackPart().SoundFadeTimes(player.PlaybackPorts().Settings().CrossfadeIn,
                                                 player.PlaybackPorts().Settings().CrossfadeOut);
        sfx::SSoundPlaybackInfo info{-1, 0, 0, 0};
        if (current->GetPlaybackInfo(&info, sizeof info, false) == 0 &&
            info.remainingMs > times.outMs) {
            const sfx::SSoundFade out{-1, 0, nullptr, times.outMs, -1, nullptr};
            const sfx::SSoundFade in{times.inMs, -1, nullptr, -1, 0, nullptr};
            current->SetFade(&out);
            next->SetFade(&in);
        }
        current->SetCrossfadeSound(next);
    } else
        current->SetNextSound(next);
    return true;
}

void playback::UpdateAnalyserFeed(CPlayerPlayback& player) {
    if (player.PlaybackPorts().IdlePollResult() != core::kPollIdle && AnalyserHasData(player)) {
        player.PlaybackPart().DisplayMarks().NoteAnalyserData();
        // The analyser's displays of one frame: the automatic gain's meter,
        // then the spectrum and its markers. (No sample grabber is told of
        // the spectrum's page: nothing on this player arms one or reads
        // grabbed samples.)
        if (!player.PlaybackPorts().InterfaceSuspended() &&
            !player.PlaybackPorts().InBackground()) {
            player.PlaybackPorts().PlayerDsp().UpdateAgpFrame();
            player.PlaybackPorts().FeedSpectrumDisplays();
        }
    } else if (player.PlaybackPart().DisplayMarks().ClearAnalyserOnce()) {
        // The bars fall to nothing once the analyser has nothing for them.
        player.PlaybackPorts().ClearSpectrumBars();
        player.PlaybackPorts().UpdateMeterEntries(0.0f);
    }
    // The meters move only with the analyser's levels: no settings row
    // stores an idle animation for them to run between levels.
}

}  // namespace ovix::mp
