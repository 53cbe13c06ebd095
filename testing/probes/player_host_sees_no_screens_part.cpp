// area: mp_player_host
// The host part's data stands on its port alone: what it needs of the
// screens' layers above it (here the lowest, the browser's) and of the parts
// below it, it asks through the port (its own headers below).
// clang-format off
#include "player/host/host_part_data.h"
#include "player/ports/host_ports.h"
#include "player/host/screens_part.h"
// clang-format on
