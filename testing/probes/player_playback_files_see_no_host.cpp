// area: mp_player
// hides: player/host
// The playback's files that stand on the playback alone (the engine's start,
// the ramps, the position, the transport, the stop, the output routes, the
// lock screen's art, the notices, the playback's task bodies, its texts, the
// sound callbacks and the own renderer's transport) compile with the host and
// the screens' members out of sight, and the host's header does not.
// clang-format off
#include "player/playback/output/engine_start.cpp"
#include "player/playback/level_ramps.cpp"
#include "player/playback/lock_screen_art.cpp"
#include "player/playback/output/output_routes.cpp"
#include "player/playback/play_position.cpp"
#include "player/playback/playback_notices.cpp"
#include "player/playback/playback_task_bodies.cpp"
#include "player/playback/player_small_ops.cpp"
#include "player/playback/stop_playback.cpp"
#include "player/playback/transport.cpp"
#include "player/playback/own_transport.cpp"
#include "player/playback/player_texts.cpp"
#include "player/playback/sound_callbacks.cpp"
#include "player/host/host_part.h"
// clang-format on
