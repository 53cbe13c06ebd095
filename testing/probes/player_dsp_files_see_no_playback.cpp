// area: mp_player
// hides: player/playback player/host
// The DSP's files that stand on the DSP alone (the preset import, the track
// gain) compile with the playback and the parts above it out of sight, and
// the playback's header does not.
// clang-format off
#include "player/dsp/preset_import.cpp"
#include "player/dsp/track_gain.cpp"
#include "player/playback/playback_part.h"
// clang-format on
