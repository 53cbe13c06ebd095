// Small player operations on the running playback: mute with a fade, the
// start of playback, fades and play ranges of a sound, the end of a
// wake-alarm playback, the all-songs list at start and the source prompt.
#include <cmath>

#include "db/db.h"
#include "player/dsp_engine.h"
#include "player/frame_timers.h"
#include "player/platform_callbacks.h"
#include "player/player.h"
#include "player/player_hosts.h"
#include "playlists/play_list.h"

namespace ovix::mp {

namespace {

using sfx::mini::System;

// Commands of the player's command table used here.
constexpr int32_t kCommandCancelled = 0;
constexpr int32_t kCommandPlay = 1;
// PostCommand flags: remove the queued commands of the id instead of adding.
constexpr uint32_t kCommandRemoveQueued = 0x10 | 4;
// StartPlayback's flag: only ask whether playback could start.
constexpr uint32_t kStartProbeOnly = 0x4;
// The list kind of a network renderer's list, and the all-songs list.
constexpr uint32_t kRendererListKind = 23;
constexpr int32_t kAllSongsKind = 6;
constexpr int32_t kAllSongsId = 5;
// The mute fade's user-data kind.
constexpr int32_t kFadeFlagsKind = 2;

// The end of a mute fade: mute the output (when the fade carried a mute),
// show the state and give the output its level back.
void EndMuteFade(void* userData, int32_t argument) {
    CPlayer* player = GetPlayer();
    if (player == nullptr) return;
    sfx::ISubMix* output = dsp::EffectHost();
    if (userData != nullptr && argument != 0 && output != nullptr) output->SetMute(true);
    player->RefreshMuteDisplay();
    if (output != nullptr) output->SetVolume(1.0f);
}

}  // namespace

void CPlayer::SetMute(bool mute, bool notifyPlatform) {
    muted = mute;
    if (IsDopSound(currentSound)) {
        if (sfx::ISound* sound = dsp::SoundOf(currentSound)) sound->SetMute(mute);
    } else if (sfx::ISubMix* output = dsp::EffectHost()) {
        if (outputFade.durationMs != 0) {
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
            if (mute) {
                if (!StartVolumeFade(settings.StopFadeOut, &EndMuteFade, 1, &fadeKind, level,
                                     0.0f)) {
                    output->SetMute(true);
                    RefreshMuteDisplay();
                }
            } else {
                output->SetMute(false);
                if (!StartVolumeFade(settings.StopFadeOut, &EndMuteFade, 0, &fadeKind, 0.0f, level))
                    RefreshMuteDisplay();
            }
        }
    }
    if (notifyPlatform) platform::NotifyMuteChanged(mute);
}

void CPlayer::RefreshMuteDisplay() {
    if (guiRoot != nullptr) RefreshVolumeWidgets();
}

bool CPlayer::StartPlayback(uint32_t flags, uint32_t a, uint32_t b, uint32_t c) {
    if (playing) return false;
    if ((a & 1u) == 0 && modes.waitingForList) {
        modes.playRequested = true;
        return false;
    }
    if (dsp::OutputMaster() == nullptr) {
        PostCommand(kCommandPlay, flags, 0, 0, 1);
        return false;
    }
    if ((flags & kStartProbeOnly) != 0) return !modes.playRequested;
    // Prepare the output: the master mix runs (a start after the engine's own,
    // which leaves it stopped, or after an idle suspension).
    RestartOutput();
    PostCommand(kCommandCancelled, kCommandRemoveQueued, 0, 0, 0);
    uint32_t mode = 0;
    if ((c & 1u) != 0) {
        mode = 2;
    } else if (activeList != nullptr && activeList->type == kRendererListKind) {
        mode = b;
    }
    Play(mode);
    return true;
}

bool CPlayer::HasActiveTimer() const {
    return timers.size() >= 4 && timers[frame::kSleepTimer].period > 0;
}

void CPlayer::EndRunningFade() {
    if (outputFade.durationMs == 0 && outputFade.completion == nullptr) return;
    const SOutputFade fade = outputFade;
    outputFade = SOutputFade{};
    if (fade.completion != nullptr) fade.completion(fade.userData, fade.argument);
    if (fade.frameRequest != 0) {
        uint64_t handle = fade.frameRequest;
        CancelFrameInterval(handle);
    }
    timers[frame::kFrameRateTimer] = {frame::kRechooseDelayMs, 0};
}

void CPlayer::ApplySoundFades(uint32_t sound) {
    if (IsDopSound(sound)) return;
    sfx::ISound* target = dsp::SoundOf(sound);
    if (target == nullptr) return;
    if (modes.crossfadeMode && !settings.CrossfadeManual && modes.manualChange) return;
    sfx::SSoundFade fade{};
    if (modes.fadesOn) {
        int32_t in = modes.crossfadeMode ? settings.CrossfadeIn : modes.fadeInMs;
        int32_t out = modes.crossfadeMode ? settings.CrossfadeOut : modes.fadeOutMs;
        fade.fadeInMs = in == 0 ? 1 : in;
        fade.fadeInCount = -1;
        fade.fadeOutMs = out == 0 ? 1 : out;
        fade.fadeOutCount = -1;
    }
    target->SetFade(&fade);
}

void CPlayer::ApplySoundPlayRange(const IUIPListEntry* /*entry*/, uint32_t sound, bool loop) {
    sfx::ISound* target = dsp::SoundOf(sound);
    if (target == nullptr) return;
    sfx::SSoundPlayRange range{};
    // The A-B range in force; a cue range of the entry comes with the
    // entries' ranges. Without any range the sound's range is cleared.
    if (modes.abPending == 2 && modes.abLength >= 1) {
        range.unit = 2;
        range.loopCount = loop ? static_cast<uint32_t>(-1) : 1u;
        range.start = modes.abPointA;
        range.length = modes.abLength;
    }
    target->SetPlayRange(&range);
}

void CPlayer::ReapplyCurrentEntry() {
    if (currentSound == 0) return;
    ApplySoundFades(currentSound);
    ApplySoundPlayRange(
        nullptr, currentSound,
        settings.PbMode && (settings.PbModeType == kLoopTrack ||
                            (settings.PbModeType == kLoopList && activeList == nullptr)));
}

void CPlayer::EndWakeAlarm() {
    if (!wakeRestore.active) return;
    SWakeRestore saved = wakeRestore;
    wakeRestore.active = false;
    if (saved.UseType) {
        CloseCurrentSound(true, true, false);
        if (!saved.listReference.empty()) {
            saved.listReference.push_back('\0');
            OpenPlayListByRef(saved.listReference.data(), false);
        }
    }
    SetMute(saved.muted, true);
    if (saved.UseType && saved.Type == 1)
        SetPreampGain(dsp::LinearToMillibel(saved.preampGain), true, true);
    if (saved.VolumeCtrl) {
        if (saved.volumeInPercent) {
            SetDeviceVolume(static_cast<int32_t>(std::lround(saved.volumeGain * 100.0f)), true,
                            true, true);
        } else {
            SetGlobalVolume(dsp::LinearToMillibel(saved.volumeGain), true, true);
        }
    }
    SwitchDspStages(saved.stageMask, true);
    if (saved.position >= 0.0) {
        if (sfx::ISound* sound = dsp::SoundOf(currentSound))
            sfx::mini::Sound(sound).SeekToFraction(saved.position, nullptr);
    }
    wakeRestore = SWakeRestore{};
}

int32_t CPlayer::PromptSourceSetup(int32_t category) {
    // Only the interface prompts; without it there is no one to ask.
    if (guiRoot == nullptr) return 0;
    if (category < 0 || category > 12 || category == 6 || category == 7) return 0;
    if (IsScanInProgress()) return 0;
    CDb* db = GetPlayerDatabase();
    if (db == nullptr || db->GetPlaylistCount() != 0) return 0;
    PostNamedCommand("SOURCE", nullptr, 0, 0);
    return 1;
}

void CPlayer::OpenAllSongs(bool /*ignored*/, bool prompt) {
    if (prompt && PromptSourceSetup(5) != 0) return;
    CPlayList* list = FindPlayList(kAllSongsKind, kAllSongsId);
    if (list == nullptr) list = OpenPlayList(kAllSongsKind, kAllSongsId, true, nullptr);
    if (list == nullptr) {
        if (prompt) PromptSourceSetup(5);
        return;
    }
    modes.openingAllSongs = true;
    ActivatePlayList(list, true, true);
    modes.openingAllSongs = false;
    modes.sourcePromptPending = false;
}

void CPlayer::PlayAllSongs() {
    CPlayList* list = FindPlayList(kAllSongsKind, kAllSongsId);
    if (list == nullptr) list = OpenPlayList(kAllSongsKind, kAllSongsId, true, nullptr);
    if (list != nullptr) PlayListEntry(list, nullptr);
}

}  // namespace ovix::mp
