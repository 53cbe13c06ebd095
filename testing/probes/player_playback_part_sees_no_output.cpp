// area: mp_player_playback
// hides: player/playback/output
// The playback part's data and the values it is made of stand below the
// output side, which opens the devices by them: they compile with the
// output's room out of sight, and an output header does not.
// clang-format off
#include "player/playback/playback_part_data.h"
#include "player/playback/output/output_routes.h"
// clang-format on
