// The records the library loaders of the play list work with: the ordered id
// list they collect before making entries, and the state of one load.
//
// Threads: one load runs on one thread. Song records come from the library's
// song cache and live until the caches are dropped, which happens on the main
// thread only: a list the player does not know yet may be loaded elsewhere
// while the main thread leaves the caches alone.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "db/db.h"

namespace ovix::mp {

struct PLGroup;

// One id of the collected list, with its song record when the collector had
// it at hand (which saves a lookup).
struct SSongIdRecord {
    uint64_t id = 0;
    const CDb::SMusicProto* song = nullptr;
};

// The state of one load.
struct SLoadContext {
    uint32_t kind = 0;
    std::string folderPath;       // path of the folder whose group was used last
    uint64_t cachedFolderId = 0;  // that folder's id
    int64_t commonAlbumId = 0;    // the first entry's album; -1 once two differ
    PLGroup* currentGroup = nullptr;
    int32_t cueTrackFilter = -1;  // -1: every cue track; else only this number
    uint8_t checkDuplicates = 0;  // the list held entries when the load began
    std::map<uint64_t, int32_t> albumTotals;
};

// The library the loaders and the removal read: the player's database, null
// without one.
CDb* LibraryDatabase();

}  // namespace ovix::mp
