// Shuffle, the loop switch with its types and the A-B loop, the loop
// button's cycle, the fade switches, and the output fade: the timed ramp of
// the output's level that precedes muting, stopping, pausing and the sleep
// timer's end.
#include <algorithm>
#include <cmath>

#include "player/core/event_bus.h"
#include "player/core/player_commands.h"
#include "player/player.h"
#include "player/ports/dsp_engine.h"
#include "player/ports/platform_callbacks.h"
#include "playlists/play_list.h"
#include "settings/setting_areas.h"

namespace ovix::mp {

namespace {

// The frame interval an output fade asks for.
constexpr int32_t kFadeFrameMs = 33;
constexpr int32_t kDefaultFadeMs = 500;
// The play-range unit of the A-B loop (the engine's position unit).
constexpr uint32_t kRangeUnit = 2;

void Notify(bool notify, const char* key) {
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
        Self().RefreshPlayControls();
        RefreshFadeButtonLabel();
    }
    Notify(notify, "Shuffle");
}

void CPlayerPlayback::SetPlaybackMode(bool loopOn, bool doNotStore, bool notify) {
    if (!doNotStore) {
        const bool changed = settings.PbMode != loopOn;
        settings.PbMode = loopOn;
        ApplyLoop(loopOn);
        if (modes.abPending == 0) ReapplyCurrentEntry();
        if (changed) RearmPreload();
    }
    if (guiRoot != nullptr) {
        RefreshFadeButtonLabel();
        const SEventArg arg{kEventArgBool, loopOn ? 1 : 0};
        DispatchOnBus("DEVENT_TYPE__PB_MODE", &arg);
    }
    Notify(notify, "Loop");
}

void CPlayerPlayback::ApplyLoop(bool on) {
    switch (settings.PbModeType) {
        case kLoopList:
            // A list repeats through the core's next-track choice, which
            // reads the list's wrap flag; the sound itself plays once. The
            // flag goes with the switch and with the type: a list left
            // wrapping after a change to another type would loop on there.
            if (activeList != nullptr) activeList->wrapAround = on ? 1 : 0;
            ApplySoundPlayRange(nullptr, currentSound, activeList == nullptr && on);
            break;
        case kLoopTrack:
            ApplySoundPlayRange(nullptr, currentSound, on);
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
    if (crossfadeWait.ask != ECrossfadeAsk::kNone) return;
    // A next sound the engine already went into is the track change's.
    sfx::ISound* next = dsp::SoundOf(preloadedSound);
    if (next != nullptr && (next->GetPlayState() & sfx::kPlayStatePlaying) != 0) return;
    if (preloadedSound != 0) CancelPreloadedSound(currentSound, true);
    // A preload still being opened is asked again as the new mode allows.
    preloadPendingName.clear();
    preloadPendingSound = 0;
    if (currentEntry != nullptr) ArmPreload(currentEntry);
}

void CPlayerPlayback::SetLoop(bool on) {
    if (settings.PbModeType != kLoopAB) {
        SetPlaybackMode(on, false, true);
        return;
    }
    sfx::ISound* sound = dsp::SoundOf(currentSound);
    if (sound == nullptr) {
        EndPendingAction();
        return;
    }
    switch (modes.abPending) {
        case 0:
            modes.abPending = 1;
            // The range is of the whole file in frames, as the sound seeks.
            modes.abPointA = std::max<int64_t>(CurrentPlayPosition().positionFrames, 0);
            SetPlaybackMode(true, false, true);
            break;
        case 1: {
            modes.abPending = 2;
            modes.abLength = CurrentPlayPosition().positionFrames - modes.abPointA;
            if (modes.abLength < 1) {
                EndPendingAction();
                return;
            }
            sound->Seek(kRangeUnit, 0, modes.abPointA);
            const sfx::SSoundPlayRange range{kRangeUnit, static_cast<uint32_t>(-1), modes.abPointA,
                                             modes.abLength};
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
        modes.fadesOn = on;
        ApplySoundFades(currentSound);
        ReapplyCurrentEntry();
    }
    if (guiRoot != nullptr) RefreshFadeButtonLabel();
}

void CPlayerPlayback::SetCrossfadeMode(bool on, bool doNotStore) {
    if (!doNotStore) {
        modes.crossfadeMode = on;
        ReapplyCurrentEntry();
    }
    if (guiRoot != nullptr) RefreshFadeButtonLabel();
}

void CPlayerPlayback::RefreshFadeButtonLabel() {
    if (guiRoot == nullptr) return;
    // The label widget of the fade button comes with the main screen; the
    // key it shows is kept here.
    modes.fadeLabelKey = modes.crossfadeMode ? "LBL__CROSSFADE" : "LBL__FADE";
}

void CPlayerPlayback::RefreshPlaybackModeState() {
    RefreshFadeButtonLabel();
    const SEventArg arg{kEventArgBool, settings.PbMode ? 1 : 0};
    DispatchOnBus("DEVENT_TYPE__PB_MODE", &arg);
    if (guiRoot != nullptr) Self().RefreshPlayControls();
}

bool CPlayerPlayback::StartVolumeFade(int32_t durationMs, FadeCompletion completion,
                                      int32_t argument, void* userData, float fromVolume,
                                      float toVolume) {
    const float scale = std::max({std::fabs(fromVolume), std::fabs(toVolume), 1.0f});
    if (outputFade.durationMs != 0 || std::fabs(fromVolume - toVolume) <= 1e-6f * scale)
        return false;
    outputFade.elapsedMs = 0;
    outputFade.durationMs = durationMs > 0 ? durationMs : kDefaultFadeMs;
    outputFade.from = fromVolume;
    outputFade.to = toVolume;
    outputFade.completion = completion;
    outputFade.argument = argument;
    outputFade.userData = userData;
    MarkRampStart(outputFade.startedAt);
    if (outputFade.frameRequest == 0) RequestFrameInterval(outputFade.frameRequest, kFadeFrameMs);
    if (sfx::ISubMix* output = dsp::EffectHost()) {
        dsp::COutputLock lock;
        output->SetVolume(fromVolume);
    }
    return true;
}

void CPlayerPlayback::UpdateOutputRamp(uint32_t deltaMs) {
    if (outputFade.durationMs == 0) return;
    outputFade.elapsedMs += static_cast<int32_t>(deltaMs);
    const SOutputFade& f = outputFade;
    const float level = f.elapsedMs < f.durationMs
                            ? f.to + static_cast<float>(f.durationMs - f.elapsedMs) *
                                         (f.from - f.to) / static_cast<float>(f.durationMs)
                            : f.to;
    if (sfx::ISubMix* output = dsp::EffectHost()) {
        dsp::COutputLock lock;
        output->SetVolume(level);
    }
    if (f.elapsedMs >= f.durationMs) EndRunningFade();
}

}  // namespace ovix::mp
