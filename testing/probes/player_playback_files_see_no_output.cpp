// area: mp_player
// hides: player/playback/output
// The track and transport side of the playback (the ramps, the position, the
// transport, the stop, the lock screen's art, the notices, the playback's
// task bodies, its texts, the sound callbacks and the own renderer's
// transport) stands below the output side: its files and headers compile
// with the output's room out of sight, and an output header does not.
// clang-format off
#include "player/playback/ab_repeat.h"
#include "player/playback/crossfade_steps.h"
#include "player/playback/engine_option_writes.h"
#include "player/playback/engine_outputs.h"
#include "player/playback/level_ramps.h"
#include "player/playback/mode_steps.h"
#include "player/playback/next_sound.h"
#include "player/playback/own_transport.h"
#include "player/playback/playback_part.h"
#include "player/playback/playback_part_data.h"
#include "player/playback/playback_rules.h"
#include "player/playback/sound_callbacks.h"
#include "player/playback/sound_info.h"
#include "player/playback/sound_open.h"
#include "player/playback/sound_rules.h"
#include "player/playback/station_info.h"
#include "player/playback/stream_texts.h"
#include "player/playback/track_end.h"
#include "player/playback/track_notices.h"
#include "player/playback/transport_steps.h"
#include "player/playback/wake_alarm.h"
#include "player/playback/level_ramps.cpp"
#include "player/playback/lock_screen_art.cpp"
#include "player/playback/play_position.cpp"
#include "player/playback/playback_notices.cpp"
#include "player/playback/playback_task_bodies.cpp"
#include "player/playback/player_small_ops.cpp"
#include "player/playback/stop_playback.cpp"
#include "player/playback/transport.cpp"
#include "player/playback/own_transport.cpp"
#include "player/playback/player_texts.cpp"
#include "player/playback/sound_callbacks.cpp"
#include "player/playback/output/output_routes.h"
// clang-format on
