// area: mp_player
// hides: player/lists player/start player/dsp player/playback player/host
// The core's files that stand on the core alone (its posts of the tasks of
// the parts above it, its services, the FTP share, the console, the store
// link, the player's instance, the commands' arithmetic and the bodies beside
// them, the backup, the network outputs, the task queue's calls) compile with
// the other parts out of sight, and a header of the lists (the part right
// above the core) does not.
// clang-format off
#include "player/core/app_services.cpp"
#include "player/core/library_task_posts.cpp"
#include "player/core/task_posts.cpp"
#include "player/core/player_posts.cpp"
#include "player/core/small_tasks.cpp"
#include "player/core/server_task_bodies.cpp"
#include "player/core/generated_reply_task.cpp"
#include "player/core/store_link.cpp"
#include "player/core/console_host.cpp"
#include "player/core/event_bus.cpp"
#include "player/core/ftp_share.cpp"
#include "player/core/player_instance.cpp"
#include "player/core/player_commands.cpp"
#include "player/core/backup_restore.cpp"
#include "player/core/net_outputs.cpp"
#include "player/core/player_tasks.cpp"
#include "player/core/task_machinery.cpp"
#include "player/lists/lists_part.h"
// clang-format on
