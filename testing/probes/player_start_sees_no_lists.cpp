// area: mp_player_start
// The start part's data and its operations stand on its port alone: what
// they need of the lists below them and of the parts above them, they ask
// through the port (its own headers below).
// clang-format off
#include "player/start/start_part_data.h"
#include "player/start/start_operations.h"
#include "player/ports/start_ports.h"
#include "player/lists/lists_part.h"
// clang-format on
