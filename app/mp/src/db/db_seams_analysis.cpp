// The library database writers of per-track analysis results, ratings, play statistics and
// lyrics, declared for their callers and answering "not available" until those parts are built:
// each keeps its defaults, changes nothing and is logged once.
#include "db/db.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: GetTempoTable
STempoTable* CDb::GetTempoTable() {
    util::LogSeamOnce("DB", "CDb::GetTempoTable");
    return nullptr;
}

}  // namespace ovix::mp
