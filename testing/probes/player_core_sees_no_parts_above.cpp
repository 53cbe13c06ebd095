// area: mp_player_core
// The core part's data stands on its port alone: what it needs of the parts
// above it (the lists, the start, the DSP, the playback, the host and the
// screens) it asks through the port, and the player's tower stays out of its
// sight (its own headers below).
// clang-format off
#include "player/core/core_part_data.h"
#include "player/ports/core_ports.h"
#include "player/ports/update_target.h"
#include "player/core/core_part.h"
// clang-format on
