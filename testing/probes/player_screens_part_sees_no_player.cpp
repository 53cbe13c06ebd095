// area: mp_player_screens
// The screens' part's data stands on its port alone: what it needs of the
// screens and of the settings, it asks through the port (its own headers
// below), never of the whole player.
// clang-format off
#include "player/host/screens_part_data.h"
#include "player/ports/screens_ports.h"
#include "player/player.h"
// clang-format on
