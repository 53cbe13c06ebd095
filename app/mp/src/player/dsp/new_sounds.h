// What the DSP's settings give the sounds the playback makes after a change,
// apart from the current one: the resampling mode new sounds are created
// with, and the tempo's rate of the next track's sound made ahead of the
// track change. Main thread.
#pragma once

#include <cstdint>

namespace ovix::mp {
class CPlayerDsp;
}

namespace ovix::mp::dsp {

// The resampling quality bits (0x200000-0x800000 of the sound flags) stored
// with the miscellaneous row and in the creation word of new sounds; the
// current sound is not touched. True when the bits changed.
bool StoreResampleBits(CPlayerDsp& player, uint32_t bits);
// The next track's sound, when one is made ahead of the track change, takes
// the rate the tempo settings give now.
void RateNextTrackSound(CPlayerDsp& player);

}  // namespace ovix::mp::dsp
