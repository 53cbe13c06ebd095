// area: mp_player
// hides: player/lists player/dsp player/playback player/host
// The start stands on its port, out of the tower: its headers compile
// without the lists', the DSP's, the playback's and the host's folders in
// sight, and a header of the playback does not.
// clang-format off
#include "player/start/start_part_data.h"
#include "player/start/start_operations.h"
#include "player/start/start_part_pointer.h"
#include "player/start/asset_stamp.h"
#include "player/start/start_folders.h"
#include "player/start/start_services.h"
#include "player/ports/start_ports.h"
#include "player/playback/playback_part.h"
// clang-format on
