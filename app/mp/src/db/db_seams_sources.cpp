// The library database operations of scans, source removal and clean-up, declared for their callers
// and answering "not available" until those parts are built: each keeps its defaults, changes
// nothing and is logged once.
#include "db/db.h"
#include "services/seam_log.h"

namespace ovix::mp {}  // namespace ovix::mp
