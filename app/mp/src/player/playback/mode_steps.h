// The steps under the playback modes: the loop switched and applied to the
// list or to the sound, the fade button's label, and the end of the wake
// alarm's play. The player's mode switches (playback_part.h) run them. Main
// thread under the global player lock.
#pragma once

namespace ovix::mp {
class CPlayerPlayback;
}

namespace ovix::mp::playback {

// The loop switch: an A-B repeat sets its next point, every other type
// switches the playback mode.
void SetLoop(CPlayerPlayback& player, bool on);
// The loop put into effect for its type: a list's wrap, a track's range.
void ApplyLoop(CPlayerPlayback& player, bool on);
void RefreshFadeButtonLabel(CPlayerPlayback& player);
// The wake alarm's play ends: the list, the mute, the levels, the DSP
// stages and the position it changed go back as they were.
void EndWakeAlarm(CPlayerPlayback& player);

}  // namespace ovix::mp::playback
