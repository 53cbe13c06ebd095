// area: mp_player
// hides: player/playback player/host
// The start stands below the playback and the host: its headers compile
// without their folders in sight, and a header of the playback does not.
// clang-format off
#include "player/start/start_part.h"
#include "player/start/start_part_data.h"
#include "player/start/start_operations.h"
#include "player/start/asset_stamp.h"
#include "player/start/start_folders.h"
#include "player/start/start_services.h"
#include "player/ports/start_ports.h"
#include "player/playback/playback_part.h"
// clang-format on
