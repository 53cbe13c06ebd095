// Shuffle, the loop switch with its types and the A-B loop, the loop
// button's cycle, the fade switches, and the output fade: the timed ramp of
// the output's level that precedes muting, stopping, pausing and the sleep
// timer's end.
#include <algorithm>
#include <cmath>

#include "player/core/event_bus.h"
#include "player/core/player_commands.h"
#include "player/playback/mode_steps.h"
#include "player/playback/next_sound.h"
#include "player/playback/playback_part.h"
#include "player/playback/playback_part_data.h"
#include "player/playback/sound_open.h"
#include "player/playback/transport_steps.h"
#include "player/ports/dsp_engine.h"
#include "player/ports/platform_callbacks.h"
#include "player/state/settings_block.h"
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
        const bool old = PlaybackPorts().Settings().Shuffle;
        PlaybackPorts().StoreSetting(&SSettingsBlock::Shuffle, on);
        // Switching on while on keeps the list's order as it is.
        if (!old || !on) {
            if (PlaybackPorts().PlayerLists().ActiveList() != nullptr)
                PlaybackPorts().PlayerLists().ActiveList()->SetShuffle(on, false);
            ReapplyCurrentEntry();
        }
    }
    if (PlaybackPorts().InterfaceBuilt()) {
        PlaybackPorts().RefreshPlayControls();
        playback::RefreshFadeButtonLabel(*this);
    }
    NotifyMode(notify, "Shuffle");
}

void CPlayerPlayback::SetPlaybackMode(bool loopOn, bool doNotStore, bool notify) {
    if (!doNotStore) {
        const bool changed = PlaybackPorts().Settings().PbMode != loopOn;
        PlaybackPorts().StoreSetting(&SSettingsBlock::PbMode, loopOn);
        playback::ApplyLoop(*this, loopOn);
        if (PlaybackModes().abPending == 0) ReapplyCurrentEntry();
        if (changed) playback::RearmPreload(*this);
    }
    if (PlaybackPorts().InterfaceBuilt()) {
        playback::RefreshFadeButtonLabel(*this);
        const SEventArg arg{kEventArgBool, loopOn ? 1 : 0};
        PlaybackPorts().DispatchOnBus("DEVENT_TYPE__PB_MODE", &arg);
    }
    NotifyMode(notify, "Loop");
}

void playback::ApplyLoop(CPlayerPlayback& player, bool on) {
    switch (player.PlaybackPorts().Settings().PbModeType) {
        case kLoopList:
            // A list repeats through the core's next-track choice, which
            // reads the list's wrap flag; the sound itself plays once. The
            // flag goes with the switch and with the type: a list left
            // wrapping after a change to another type would loop on there.
            if (player.PlaybackPorts().PlayerLists().ActiveList() != nullptr)
                player.PlaybackPorts().PlayerLists().ActiveList()->wrapAround = on ? 1 : 0;
            playback::ApplySoundPlayRange(
                player, nullptr, player.PlayState().CurrentSound(),
                player.PlaybackPorts().PlayerLists().ActiveList() == nullptr && on);
            break;
        case kLoopTrack:
            playback::ApplySoundPlayRange(player, nullptr, player.PlayState().CurrentSound(), on);
            break;
        default:
            break;  // the core's next-track selection reads the type
    }
}

bool CPlayerPlayback::SetPlaybackModeType(int32_t loopType) {
    const bool changed = loopType != PlaybackPorts().Settings().PbModeType;
    if (changed) {
        EndPendingAction();
        if (PlaybackPorts().Settings().PbMode) {
            playback::ApplyLoop(*this, false);
            PlaybackPorts().StoreSetting(&SSettingsBlock::PbModeType, loopType);
            playback::ApplyLoop(*this, true);
        } else {
            PlaybackPorts().StoreSetting(&SSettingsBlock::PbModeType, loopType);
        }
        ReapplyCurrentEntry();
        playback::RearmPreload(*this);
        const SEventArg arg{kEventArgInt, loopType};
        PlaybackPorts().DispatchOnBus("DEVENT_TYPE__PB_MODE_TYPE", &arg);
    }
    if (PlaybackPorts().InterfaceBuilt()) playback::RefreshFadeButtonLabel(*this);
    platform::NotifySettingChanged("LoopMode");
    return changed;
}

void playback::RearmPreload(CPlayerPlayback& player) {
    // A user's crossfade waiting for its open checks the mode at the answer;
    // the track it starts arms its own preload.
    if (player.PlaybackPart().CrossfadeWait().Waits()) return;
    // A next sound the engine already went into is the track change's.
    sfx::ISound* next = dsp::SoundOf(player.PlayState().PreloadedSound());
    if (next != nullptr && (next->GetPlayState() & sfx::kPlayStatePlaying) != 0) return;
    if (player.PlayState().PreloadedSound() != 0)
        playback::CancelPreloadedSound(player, player.PlayState().CurrentSound(), true);
    // A preload still being opened is asked again as the new mode allows.
    player.PlaybackPart().ClearPreloadPending();
    if (player.PlayState().CurrentEntry() != nullptr)
        playback::ArmPreload(player, player.PlayState().CurrentEntry());
}

void playback::SetLoop(CPlayerPlayback& player, bool on) {
    if (player.PlaybackPorts().Settings().PbModeType != kLoopAB) {
        player.SetPlaybackMode(on, false, true);
        return;
    }
    sfx::ISound* sound = dsp::SoundOf(player.PlayState().CurrentSound());
    if (sound == nullptr) {
        player.EndPendingAction();
        return;
    }
    switch (player.PlaybackModes().abPending) {
        case 0:
            player.PlaybackModes().abPending = 1;
            // The range is of the whole file in frames, as the sound seeks.
            player.PlaybackModes().abPointA =
                std::max<int64_t>(playback::CurrentPlayPosition(player).positionFrames, 0);
            player.SetPlaybackMode(true, false, true);
            break;
        case 1: {
            player.PlaybackModes().abPending = 2;
            player.PlaybackModes().abLength = playback::CurrentPlayPosition(player).positionFrames -
                                              player.PlaybackModes().abPointA;
            if (player.PlaybackModes().abLength < 1) {
                player.EndPendingAction();
                return;
            }
            sound->Seek(kRangeUnit, 0, player.PlaybackModes().abPointA);
            const sfx::SSoundPlayRange range{kRangeUnit, static_cast<uint32_t>(-1),
                                             player.PlaybackModes().abPointA,
                                             player.PlaybackModes().abLength};
            sound->SetPlayRange(&range);
            player.SetPlaybackMode(true, false, true);
            break;
        }
        default:
            player.EndPendingAction();
            break;
    }
}

void CPlayerPlayback::CycleLoopMode(bool on) {
    if (!PlaybackPorts().Settings().PbModeToggle ||
        PlaybackPorts().Settings().PbModeType == kLoopAB) {
        playback::SetLoop(*this, on);
    } else if (!PlaybackPorts().Settings().PbMode) {
        playback::SetLoop(*this, true);
    } else {
        // Sequential, as any type the cycle does not know, stays.
        const commands::SLoopStep step =
            commands::NextLoopStep(PlaybackPorts().Settings().PbModeType);
        if (step.type != PlaybackPorts().Settings().PbModeType) {
            SetPlaybackModeType(step.type);
            if (!step.loopOn) playback::SetLoop(*this, false);
        }
    }
    PlaybackPorts().SetDirtyFlag(settings::kAreaPlistBehaviour);
}

void CPlayerPlayback::SetFadeEnabled(bool on, bool doNotStore) {
    if (!doNotStore) {
        PlaybackModes().fadesOn = on;
        playback::ApplySoundFades(*this, PlayState().CurrentSound());
        ReapplyCurrentEntry();
    }
    if (PlaybackPorts().InterfaceBuilt()) playback::RefreshFadeButtonLabel(*this);
}

void CPlayerPlayback::SetCrossfadeMode(bool on, bool doNotStore) {
    if (!doNotStore) {
        PlaybackModes().crossfadeMode = on;
        ReapplyCurrentEntry();
    }
    if (PlaybackPorts().InterfaceBuilt()) playback::RefreshFadeButtonLabel(*this);
}

void playback::RefreshFadeButtonLabel(CPlayerPlayback& player) {
    if (!player.PlaybackPorts().InterfaceBuilt()) return;
    // The label widget of the fade button comes with the main screen; the
    // key it shows is kept here.
    player.PlaybackModes().fadeLabelKey =
        player.PlaybackModes().crossfadeMode ? "LBL__CROSSFADE" : "LBL__FADE";
}

void CPlayerPlayback::RefreshPlaybackModeState() {
    playback::RefreshFadeButtonLabel(*this);
    const SEventArg arg{kEventArgBool, PlaybackPorts().Settings().PbMode ? 1 : 0};
    PlaybackPorts().DispatchOnBus("DEVENT_TYPE__PB_MODE", &arg);
    if (PlaybackPorts().InterfaceBuilt()) PlaybackPorts().RefreshPlayControls();
}

bool CPlayerPlayback::StartVolumeFade(int32_t durationMs, FadeCompletion completion,
                                      int32_t argument, void* userData, float fromVolume,
                                      float toVolume) {
    return PlaybackPart().StartFade(durationMs, completion, argument, userData, fromVolume,
                                    toVolume);
}

}  // namespace ovix::mp
