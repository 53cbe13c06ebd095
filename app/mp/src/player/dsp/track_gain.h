// The gain of a track's sound as the player works it out: the stored gain of
// its level analysis, the library's analysis record, else ReplayGain from its
// tags (or its cue sheet) as the ReplayGain options choose. The player's
// track gain operations (dsp_part.h) apply it. Main thread.
#pragma once

#include <cstdint>

namespace ovix::mp {
class CPlayerDsp;
class CPlayList;
struct PLEntry;
}  // namespace ovix::mp

namespace ovix::mp::dsp {

// The gain (dB) a sound of the list's entry gets: the stored gain, the
// analysis record's, else ReplayGain; 0 below 0.001 dB.
float TrackGainDbFor(CPlayerDsp& player, uint32_t sound, const CPlayList* list,
                     const PLEntry* entry);
// The ReplayGain (dB) of a sound of the list's entry: its tags' track or
// album gain (or a cue sheet's stored one) as the ReplayGain options choose,
// else the default value; 0 when ReplayGain is off.
float GetReplayGainDb(CPlayerDsp& player, uint32_t sound, const CPlayList* list,
                      const PLEntry* entry);
// The current sound's gain (dB) in its list's entry.
float GetTrackGainDb(CPlayerDsp& player);

}  // namespace ovix::mp::dsp
