// area: mp_player
// hides: player/host
// The playback stands below the host and the screens' members: its headers
// compile without the host's folder in sight, and a header of the host (here
// the top of the screens' layers, which the whole object stands on) does not.
// clang-format off
#include "player/playback/crossfade_steps.h"
#include "player/playback/engine_outputs.h"
#include "player/playback/output/host_output.h"
#include "player/playback/level_ramps.h"
#include "player/playback/mode_steps.h"
#include "player/playback/next_sound.h"
#include "player/playback/output/output_routes.h"
#include "player/playback/own_transport.h"
#include "player/playback/playback_part.h"
#include "player/playback/playback_part_data.h"
#include "player/playback/playback_rules.h"
#include "player/playback/sound_callbacks.h"
#include "player/playback/sound_info.h"
#include "player/playback/sound_open.h"
#include "player/playback/output/sound_outputs.h"
#include "player/playback/sound_rules.h"
#include "player/playback/station_info.h"
#include "player/playback/stream_texts.h"
#include "player/playback/track_end.h"
#include "player/playback/track_notices.h"
#include "player/playback/transport_steps.h"
#include "player/playback/wake_alarm.h"
#include "player/ports/playback_ports.h"
#include "player/host/interface_screens.h"
// clang-format on
