// area: mp_player
// hides: player/lists player/playback player/host
// The DSP's layer stands beside the tower, on no layer of it: its headers
// compile with the lists and the parts above out of sight, and a header of
// the lists does not.
// clang-format off
#include "player/dsp/dsp_part.h"
#include "player/dsp/profile_choice.h"
#include "player/dsp/track_gain.h"
#include "player/ports/dsp_ports.h"
#include "player/lists/player_lists_host.h"
// clang-format on
