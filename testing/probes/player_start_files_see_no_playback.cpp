// area: mp_player
// hides: player/lists player/dsp player/playback player/host
// The start's files that reach the rest of the player only through its
// port (the recorder's link, the start's services) compile with the lists,
// the DSP, the playback and the host out of sight, and the playback's header
// does not.
// clang-format off
#include "player/start/recorder_link.cpp"
#include "player/start/start_services.cpp"
#include "player/playback/playback_part.h"
// clang-format on
