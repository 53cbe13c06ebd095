// The per-frame steps of the levels and of what shows them: the sleep
// timer's end and its display, the master volume's and the preamp's ramps
// (the output fade steps in the playback part itself), and the analysers'
// displays of one frame. The player's per-frame update (playback_part.h)
// runs them. Main thread.
#pragma once

#include <cstdint>

namespace ovix::mp {
class CPlayerPlayback;
}

namespace ovix::mp::playback {

// The sleep timer ran out: its timers and display go, a recording ends,
// otherwise the output fades out.
void OnSleepTimerExpired(CPlayerPlayback& player);
// The sleep timer's minutes left, shown when they changed, and its
// indicator's blink.
void UpdateSleepTimerDisplay(CPlayerPlayback& player);
// One step of the master volume's ramp: stored, applied and shown.
void UpdateVolumeRamp(CPlayerPlayback& player, uint32_t deltaMs);
// One step of the preamp's ramp, on the current sound and the next one
// linked behind it.
void UpdateSoundGainRamp(CPlayerPlayback& player, uint32_t deltaMs);
// The analysers' displays of one frame, or their bars brought down once
// the analyser has nothing for them.
void UpdateAnalyserFeed(CPlayerPlayback& player);

}  // namespace ovix::mp::playback
