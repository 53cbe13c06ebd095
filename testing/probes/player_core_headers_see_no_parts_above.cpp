// area: mp_player
// hides: player/lists player/start player/dsp player/playback player/host
// The core and its task machinery stand below every other part: their headers
// compile without the other parts' folders in sight, and a header of the
// lists (the part right above them) does not.
// clang-format off
#include "player/core/backup_restore.h"
#include "player/core/core_part.h"
#include "player/core/core_part_data.h"
#include "player/core/event_bus.h"
#include "player/core/flag_scope.h"
#include "player/core/ftp_share.h"
#include "player/core/named_settings.h"
#include "player/core/net_outputs.h"
#include "player/core/opened_list.h"
#include "player/core/own_content.h"
#include "player/core/player_commands.h"
#include "player/core/player_instance.h"
#include "player/core/player_posts.h"
#include "player/core/process_services.h"
#include "player/core/small_tasks.h"
#include "player/core/store_link.h"
#include "player/core/task_machinery.h"
#include "player/core/tasks_part.h"
#include "player/ports/core_ports.h"
#include "player/tasks/background_updater.h"
#include "player/tasks/input_tasks.h"
#include "player/tasks/net_state_job.h"
#include "player/tasks/player_lock.h"
#include "player/tasks/service_tasks.h"
#include "player/tasks/stream_record.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"
#include "player/lists/lists_part.h"
// clang-format on
