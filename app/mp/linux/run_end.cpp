#include "linux/run_end.h"

#include "linux/host_log.h"
#include "player/ports/app_entry.h"

namespace ovix::mp::host {

bool CoreEnding(CHostLog& log) {
    if (!APP_IsShuttingDown()) return false;
    log.Line("the core is shutting down (a declined notice): stopping");
    return true;
}

}  // namespace ovix::mp::host
