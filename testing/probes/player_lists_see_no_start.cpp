// area: mp_player
// hides: player/start
// The lists stand below the start: their headers compile without the start's
// folder in sight (one that reached for it would stop this probe before its
// last line), and a header of the start does not.
// clang-format off
#include "player/lists/lists_part.h"
#include "player/lists/lists_part_data.h"
#include "player/ports/lists_ports.h"
#include "player/start/start_services.h"
// clang-format on
