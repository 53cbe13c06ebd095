// Time-driven playback work of the frame and the one-second tick: the sleep
// timer's expiry and its minute display, three linear ramps (master volume,
// output level, sound gain), the preload of the next track shortly before the
// current one ends, and the analysers' feed. Main thread, global lock.
#include <algorithm>
#include <cmath>

#include "analysis/recorder/recorder.h"
#include "oxalib/interfaces.h"
#include "player/core/event_bus.h"
#include "player/playback/playback_part.h"
#include "player/playback/playback_part_data.h"
#include "player/playback/sound_callbacks.h"
#include "player/playback/sound_rules.h"
#include "player/ports/dsp_engine.h"
#include "player/ports/screen_calls.h"
#include "player/state/frame_timers.h"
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
    if (listener == nullptr || !player.HasOutputListener() || !listener->HasIntake()) return false;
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

void CPlayerPlayback::OnSleepTimerExpired() {
    for (int index : {kSleepTimer, kSleepNoticeTimer, kSleepBlinkTimer, kSleepDisplayTimer})
        timers[index] = {0, 0};
    PlaybackPart().ForgetSleepMinutes();
    if (!uiSuspended) {
        const SEventArg off{kEventArgBool, 0};
        DispatchOnBus("DEVENT_TYPE__TIMER_SLEEP", &off);
    }
    if (RecorderCapturesNow()) {
        EndRecording();
        return;
    }
    if (!util::IsCaptureRunning())
        StartVolumeFade(kSleepFadeMs, &SleepFadeDone, 0, this, 1.0f, 0.0f);
}

void CPlayerPlayback::UpdateSleepTimerDisplay() {
    const int32_t minutes = PlaybackPorts().SleepMinutesLeft();
    if (uiSuspended) return;
    if (PlaybackPart().TakeSleepMinutes(minutes)) {
        ShowSleepMinutes(minutes);
        const SEventArg value{kEventArgInt, minutes};
        DispatchOnBus("DEVENT_TYPE__TIMER_SLEEP_VALUE", &value);
    }
    const SEventArg blink{kEventArgBool, -1};
    DispatchOnBus("DEVENT_TYPE__TIMER_SLEEP", &blink);
}

void CPlayerPlayback::UpdateVolumeRamp(uint32_t deltaMs) {
    if (PlaybackPart().VolumeRamp().duration == 0) return;
    float value = 0.0f;
    PlaybackPart().StepVolumeRamp(deltaMs, value);
    StoreMasterVolume(value, Millibel(value));
    ovix::sfx::mini::System& client = ovix::sfx::mini::System::Instance();
    if (client.masters[0] != nullptr) client.masters[0]->SetVolume(value);
    if (!uiSuspended) {
        ShowLevelWidget(false, MasterVolumeMb(), Decibel(value));
        PlaybackPorts().RefreshVolumeDisplay();
    }
}

void CPlayerPlayback::UpdateSoundGainRamp(uint32_t deltaMs) {
    if (PlaybackPart().GainRamp().duration == 0) return;
    float value = 0.0f;
    if (PlaybackPart().StepGainRamp(deltaMs, value)) EndSoundGainRamp();
    StoreSoundGain(value, Millibel(value));
    if (ISound* sound = GetCurrentSoundSlot()) sound->SetVolume(value);
    // The linked next sound goes on at the ramp's level (see SetPreampGain).
    if (ISound* next = ovix::sfx::mini::System::Instance().SoundFromHandle(PreloadedSound()))
        next->SetVolume(value);
    if (!uiSuspended) {
        ShowLevelWidget(true, SoundGainMb(), Decibel(value));
        PlaybackPorts().RefreshVolumeDisplay();
    }
}

void CPlayerPlayback::EndSoundGainRamp() { PlaybackPart().EndGainRamp(); }

void CPlayerPlayback::ChangeGain(bool ramp, float db) {
    // A gain that is not a number would silence the sound for good.
    if (!std::isfinite(db)) return;
    const double mb = std::round(static_cast<double>(db) * 100.0);
    const auto millibel = static_cast<int32_t>(std::clamp(mb, -1.0e9, 1.0e9));
    if (!ramp) {
        EndSoundGainRamp();
        SetPreampGain(millibel, true, true);
        return;
    }
    const float to = dsp::MillibelToLinear(millibel);
    if (std::fabs(to - SoundGain()) <= 1e-6f * std::max(std::fabs(to), 1.0f)) return;
    const int32_t duration = PlaybackModes().crossfadeMode
                                 ? std::max((settings.CrossfadeIn + settings.CrossfadeOut) / 2, 1)
                                 : 1000;
    PlaybackPart().StartGainRamp(duration, SoundGain(), to);
}

void CPlayerPlayback::CheckPreopenNext() {
    // A stop's fade ends the play: nothing is linked behind it.
    if (!PlaybackPart().Preload().armed || StopFadeRunning()) return;
    // The played fraction as it is now, not as the last query left it: a
    // second old, it would let a short track end before its preload.
    if (IsPlaying()) GetPositionFraction();
    if (sound_rules::PreloadDue(PlaybackPart().Position().played, PlaybackPart().Preload().fraction,
                                CurrentTrackLeftMs()))
        PreopenNextTrack(CurrentSound(), nullptr, true);
}

int64_t CPlayerPlayback::CurrentTrackLeftMs() {
    ISound* sound = GetCurrentSoundSlot();
    ovix::sfx::SSoundPlaybackInfo info{-1, 0, 0, 0};
    if (sound == nullptr || sound->GetPlaybackInfo(&info, sizeof info, false) != 0) return -1;
    return PlaybackPart().TrackLeftMs(info.positionMs, info.remainingMs);
}

bool CPlayerPlayback::PreopenNextTrack(uint32_t sound, PLEntry* entry, bool inBackground) {
    PlaybackPart().Preload().armed = false;
    ovix::sfx::mini::System& client = ovix::sfx::mini::System::Instance();
    ISound* current = client.SoundFromHandle(sound);
    if (ActiveList() == nullptr || current == nullptr) return false;
    if (entry != nullptr) {
        PlaybackPart().Preload().explicitNext = true;
    } else {
        PlaybackPart().Preload().explicitNext = false;
        if (sound == CurrentSound() && PlaysOnInSameSound(CurrentEntry())) {
            // The next cue track of this file needs no sound of its own:
            // this one plays on into it at its range's end.
            rangePlaysOn.store(current, std::memory_order_release);
            return true;
        }
        entry = FindNextEntry();
        if (entry == nullptr) return false;
    }
    if (entry == PreloadedEntry() && callbackPreloaded.load(std::memory_order_acquire) != nullptr)
        return true;

    const std::string path = entry->FullPath();
    const char* sourceKey = entry->pathIsUrl != 0 ? "SRC<url>" : "SRC<file>";
    const std::pair<int64_t, int64_t> resume =
        std::exchange(PlaybackPart().ResumePosition(), {0, 0});
    if (inBackground && sound_rules::IsNetworkEntry(*entry)) {
        // A server's answer must not hold the main thread while the current
        // track plays: the background open does the network part.
        if (PlaybackPart().PreloadOnItsWay(path, sound)) return false;
        if (PostPreloadOpen(path.c_str(), sourceKey, resume.first, resume.second)) {
            PlaybackPart().NotePreloadPending(path, sound);
        }
        return false;
    }
    const uint32_t handle =
        CreateSoundObject(path.c_str(), nullptr, sourceKey, true, &resume, nullptr, 0);
    return LinkNextSound(sound, entry, handle);
}

void CPlayerPlayback::FinishBackgroundPreload(const std::string& name, ovix::IFile* file,
                                              const std::string& mime,
                                              const std::pair<int64_t, int64_t>& resume) {
    ovix::auto_deref_ptr<ovix::IFile> opened(file);
    // Only the answer the preload waits for counts, and only while the
    // track it was asked for still plays and still has that entry next.
    using EPreloadAnswer = playback::CPlaybackPart::EPreloadAnswer;
    const EPreloadAnswer kind = PlaybackPart().PreloadAnswerOf(name);
    const bool answer = kind != EPreloadAnswer::kOther;
    const bool awaited = kind == EPreloadAnswer::kAwaited;
    if (answer && PlaybackPart().CrossfadeWaits() &&
        PlaybackPart().CrossfadeWait().entry->FullPath() == name) {
        // A user's crossfade waits for this answer.
        PlaybackPart().ClearPreloadPending();
        FinishCrossfadeWait(awaited, name, opened.detach(), mime, resume);
        return;
    }
    if (awaited) {
        PlaybackPart().ClearPreloadPending();
    }
    PLEntry* entry = awaited && !StopFadeRunning() && CanPrepareTransition(CurrentEntry())
                         ? FindNextEntry()
                         : nullptr;
    const bool taken = entry != nullptr && entry->FullPath() == name &&
                       !(entry == PreloadedEntry() &&
                         callbackPreloaded.load(std::memory_order_acquire) != nullptr);
    // Without a sound linked the entry opens at the switch.
    if (!taken || !opened) return;
    PlaybackPart().Preload().explicitNext = false;
    const char* sourceKey = entry->pathIsUrl != 0 ? "SRC<url>" : "SRC<file>";
    const uint32_t handle = CreateSoundObject(name.c_str(), opened.detach(), sourceKey, true,
                                              &resume, mime.empty() ? nullptr : mime.c_str(), 0);
    LinkNextSound(CurrentSound(), entry, handle);
}

bool CPlayerPlayback::LinkNextSound(uint32_t sound, PLEntry* entry, uint32_t handle) {
    ovix::sfx::mini::System& client = ovix::sfx::mini::System::Instance();
    ISound* current = client.SoundFromHandle(sound);
    ISound* next = client.SoundFromHandle(handle);
    if (next == nullptr) return false;
    if (current == nullptr) {
        if (ISound* taken = client.TakeSoundHandle(handle)) taken->Release();
        return false;
    }
    InstallSoundCallback(handle, false);
    ApplySoundSettings(entry, handle);

    // The old preload is replaced: it stops, and its table entry goes.
    if (ISound* old = client.SoundFromHandle(PreloadedSound()); old != nullptr && old != next) {
        client.SetSoundEvents(old, PlayerSoundStopCallback());
        old->Stop(0);
        if (ISound* taken = client.TakeSoundHandle(PreloadedSound())) taken->Release();
    }
    PlaybackPart().SetPreloadedSound(handle);
    callbackPreloaded.store(next, std::memory_order_release);
    // A background open still on its way, and a crossfade waiting for it,
    // were for a sound that follows no more.
    PlaybackPart().ClearPreloadPending();
    EndCrossfadeWait();
    entry->add_ref();
    if (PreloadedEntry() != nullptr) PreloadedEntry()->release();
    PlaybackPart().SetPreloadedEntry(entry);
    PlaybackPart().Preload().backwards = backwards;

    const bool isDop = IsDopSound(handle);
    const uint32_t mqaRate = GetMqaOriginalRate(handle);
    const bool formatChanges = isDop != IsDopSound(sound) || mqaRate != GetMqaOriginalRate(sound) ||
                               ChooseOutputRate(handle, isDop, mqaRate) != 0;
    if (formatChanges) return false;
    if (IsCrossfadeActive())
        current->SetCrossfadeSound(next);
    else
        current->SetNextSound(next);
    return true;
}

void CPlayerPlayback::UpdateAnalyserFeed() {
    if (idlePollResult != kPollIdle && AnalyserHasData(*this)) {
        analyserDisplayCleared = false;
        // The analyser's displays of one frame: the automatic gain's meter,
        // then the spectrum and its markers. (No sample grabber is told of
        // the spectrum's page: nothing on this player arms one or reads
        // grabbed samples.)
        if (!uiSuspended && !inBackground) {
            UpdateAgpFrame();
            PlaybackPorts().FeedSpectrumDisplays();
        }
    } else if (!analyserDisplayCleared) {
        // The bars fall to nothing once the analyser has nothing for them.
        PlaybackPorts().ClearSpectrumBars();
        PlaybackPorts().UpdateMeterEntries(0.0f);
        analyserDisplayCleared = true;
    }
    // The meters move only with the analyser's levels: no settings row
    // stores an idle animation for them to run between levels.
}

}  // namespace ovix::mp
