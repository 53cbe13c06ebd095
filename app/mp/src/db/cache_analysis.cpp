// The caches of analysis results (normalisation values and tempo), shared by
// every thread under their own locks, and the play-statistics caches of the
// main thread.
#include "db/cache_state.h"

namespace ovix::mp {

void CDb::SLibraryCaches::DropPlayStatistics(CDb& db) {
    SLibraryCaches& c = *db.caches_;
    c.recentList.clear();
    c.recent.clear();
    c.mostPlayedList.clear();
    c.mostPlayed.clear();
}

}  // namespace ovix::mp
