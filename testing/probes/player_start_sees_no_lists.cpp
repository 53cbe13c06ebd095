// area: mp_player_start
// The start part's data stands on its port alone: what it needs of the lists
// below it and of the parts above it, it asks through the port (its own
// headers below).
// clang-format off
#include "player/start/start_part_data.h"
#include "player/ports/start_ports.h"
#include "player/lists/lists_part.h"
// clang-format on
