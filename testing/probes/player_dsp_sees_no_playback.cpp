// area: mp_player_dsp
// The DSP part lies below the playback: what it needs of the playback and the
// screens it asks through its ports (its own header below).
// clang-format off
#include "player/dsp/dsp_part_data.h"
#include "player/playback/playback_part.h"
// clang-format on
