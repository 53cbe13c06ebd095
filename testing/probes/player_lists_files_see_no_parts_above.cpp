// area: mp_player
// hides: player/playback player/host
// The lists' files that stand on the lists alone (the library's and the
// lists' task bodies, the play of a list, lyrics, the network scan, the
// sources and their reachability, the radio directories, the category's
// continuation, the background opens of a URL) compile with the playback and
// the parts above it out of sight (the DSP's data is a unit of its own, in
// sight of the whole player), and the playback's header does not.
// clang-format off
#include "player/lists/library_task_bodies.cpp"
#include "player/lists/list_play.cpp"
#include "player/lists/lyrics_loader.cpp"
#include "player/lists/net_enumeration.cpp"
#include "player/lists/player_sources.cpp"
#include "player/lists/source_reachability.cpp"
#include "player/lists/radio_providers.cpp"
#include "player/lists/category_continue.cpp"
#include "player/lists/url_open_jobs.cpp"
#include "player/playback/playback_part.h"
// clang-format on
