// area: mp_player_playback
// The playback part lies below the host and the screens: what it needs of
// them it asks through its ports (its own header below).
// clang-format off
#include "player/playback/playback_part_data.h"
#include "player/host/host_part.h"
// clang-format on
