// Shuffle, the loop switch with its types and the A-B loop, the loop
// button's cycle, the fade switches, and the output fade: the timed ramp of
// the output's level that precedes muting, stopping, pausing and the sleep
// timer's end.
#include <algorithm>
#include <cmath>

#include "player/core/event_bus.h"
#include "player/core/player_commands.h"
#include "player/playback/playback_part.h"
#include "player/playback/playback_part_data.h"
#include "player/ports/dsp_engine.h"
#include "player/ports/platform_callbacks.h"
#include "playlists/play_list.h"
#include "settings/setting_areas.h"

namespace ovix::mp {

namespace {

// The play-range unit of the A-B loop (the engine's position unit).
constexpr uint32_t kRangeUnit = 2;

void NotifyMode(bool notify, const char* key) {
    if (notify) platform::NotifySettingChanged(key);
}

}  // namespace

void CPlayerPlayback::SetShuffle(bool on, bool doNotStore, bool notify) {
    if (!doNotStore) {
        const bool old = settings.Shuffle;
        settings.Shuffle = on;
        // Switching on while on keeps the list's order as it is.
        if (!old || !on) {
            if (activeList != nullptr) activeList->SetShuffle(on, false);
            ReapplyCurrentEntry();
        }
    }
    if (guiRoot != nullptr) {
        PlaybackPorts().RefreshPlayControls();
        RefreshFadeButtonLabel();
    }
    NotifyMode(notify, "Shuffle");
}

void CPlayerPlayback::SetPlaybackMode(bool loopOn, bool doNotStore, bool notify) {
    if (!doNotStore) {
        const bool changed = settings.PbMode != loopOn;
        settings.PbMode = loopOn;
        ApplyLoop(loopOn);
        if (PlaybackModes().abPending == 0) ReapplyCurrentEntry();
        if (changed) RearmPreload();
    }
    if (guiRoot != nullptr) {
        RefreshFadeButtonLabel();
        const SEventArg arg{kEventArgBool, loopOn ? 1 : 0};
        DispatchOnBus("DEVENT_TYPE__PB_MODE", &arg);
    }
    NotifyMode(notify, "Loop");
}

void CPlayerPlayback::ApplyLoop(bool on) {
    switch (settings.PbModeType) {
        case kLoopList:
            // A list repeats through the core's next-track choice, which
            // reads the list's wrap flag; the sound itself plays once. The
            // flag goes with the switch and with the type: a list left
            // wrapping after a change to another type would loop on there.
            if (activeList != nullptr) activeList->wrapAround = on ? 1 : 0;
            ApplySoundPlayRange(nullptr, CurrentSound(), activeList == nullptr && on);
            break;
        case kLoopTrack:
            ApplySoundPlayRange(nullptr, CurrentSound(), on);
            break;
        default:
            break;  // the core's next-track selection reads the type
    }
}

bool CPlayerPlayback::SetPlaybackModeType(int32_t loopType) {
    const bool changed = loopType != settings.PbModeType;
    if (changed) {
        EndPendingAction();
        if (settings.PbMode) {
            ApplyLoop(false);
            settings.PbModeType = loopType;
            ApplyLoop(true);
        } else {
            settings.PbModeType = loopType;
        }
        ReapplyCurrentEntry();
        RearmPreload();
        const SEventArg arg{kEventArgInt, loopType};
        DispatchOnBus("DEVENT_TYPE__PB_MODE_TYPE", &arg);
    }
    if (guiRoot != nullptr) RefreshFadeButtonLabel();
    platform::NotifySettingChanged("LoopMode");
    return changed;
}

void CPlayerPlayback::RearmPreload() {
    // A user's crossfade waiting for its open checks the mode at the answer;
    // the track it starts arms its own preload.
    if (PlaybackPart().CrossfadeWaits()) return;
    // A next sound the engine already went into is the track change's.
    sfx::ISound* next = dsp::SoundOf(PreloadedSound());
    if (next != nullptr && (next->GetPlayState() & sfx::kPlayStatePlaying) != 0) return;
    if (PreloadedSound() != 0) CancelPreloadedSound(CurrentSound(), true);
    // A preload still being opened is asked again as the new mode allows.
    PlaybackPart().ClearPreloadPending();
    if (CurrentEntry() != nullptr) ArmPreload(CurrentEntry());
}

void CPlayerPlayback::SetLoop(bool on) {
    if (settings.PbModeType != kLoopAB) {
        SetPlaybackMode(on, false, true);
        return;
    }
    sfx::ISound* sound = dsp::SoundOf(CurrentSound());
    if (sound == nullptr) {
        EndPendingAction();
        return;
    }
    switch (PlaybackModes().abPending) {
        case 0:
            PlaybackModes().abPending = 1;
            // The range is of the whole file in frames, as the sound seeks.
            PlaybackModes().abPointA = std::max<int64_t>(CurrentPlayPosition().positionFrames, 0);
            SetPlaybackMode(true, false, true);
            break;
        case 1: {
            PlaybackModes().abPending = 2;
            PlaybackModes().abLength =
                CurrentPlayPosition().positionFrames - PlaybackModes().abPointA;
            if (PlaybackModes().abLength < 1) {
                EndPendingAction();
                return;
            }
            sound->Seek(kRangeUnit, 0, PlaybackModes().abPointA);
            const sfx::SSoundPlayRange range{kRangeUnit, static_cast<uint32_t>(-1),
                                             PlaybackModes().abPointA, PlaybackModes().abLength};
            sound->SetPlayRange(&range);
            SetPlaybackMode(true, false, true);
            break;
        }
        default:
            EndPendingAction();
            break;
    }
}

void CPlayerPlayback::CycleLoopMode(bool on) {
    if (!settings.PbModeToggle || settings.PbModeType == kLoopAB) {
        SetLoop(on);
    } else if (!settings.PbMode) {
        SetLoop(true);
    } else {
        // Sequential, as any type the cycle does not know, stays.
        const commands::SLoopStep step = commands::NextLoopStep(settings.PbModeType);
        if (step.type != settings.PbModeType) {
            SetPlaybackModeType(step.type);
            if (!step.loopOn) SetLoop(false);
        }
    }
    SetDirtyFlag(settings::kAreaPlistBehaviour);
}

void CPlayerPlayback::SetFadeEnabled(bool on, bool doNotStore) {
    if (!doNotStore) {
        PlaybackModes().fadesOn = on;
        ApplySoundFades(CurrentSound());
        ReapplyCurrentEntry();
    }
    if (guiRoot != nullptr) RefreshFadeButtonLabel();
}

void CPlayerPlayback::SetCrossfadeMode(bool on, bool doNotStore) {
    if (!doNotStore) {
        PlaybackModes().crossfadeMode = on;
        ReapplyCurrentEntry();
    }
    if (guiRoot != nullptr) RefreshFadeButtonLabel();
}

void CPlayerPlayback::RefreshFadeButtonLabel() {
    if (guiRoot == nullptr) return;
    // The label widget of the fade button comes with the main screen; the
    // key it shows is kept here.
    PlaybackModes().fadeLabelKey = PlaybackModes().crossfadeMode ? "LBL__CROSSFADE" : "LBL__FADE";
}

void CPlayerPlayback::RefreshPlaybackModeState() {
    RefreshFadeButtonLabel();
    const SEventArg arg{kEventArgBool, settings.PbMode ? 1 : 0};
    DispatchOnBus("DEVENT_TYPE__PB_MODE", &arg);
    if (guiRoot != nullptr) PlaybackPorts().RefreshPlayControls();
}

bool CPlayerPlayback::StartVolumeFade(int32_t durationMs, FadeCompletion completion,
                                      int32_t argument, void* userData, float fromVolume,
                                      float toVolume) {
    return PlaybackPart().StartFade(durationMs, completion, argument, userData, fromVolume,
                                    toVolume);
}

void CPlayerPlayback::UpdateOutputRamp(uint32_t deltaMs) { PlaybackPart().StepFade(deltaMs); }

}  // namespace ovix::mp
