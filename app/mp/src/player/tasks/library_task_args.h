// The argument layouts of the library's and the lists' tasks the core posts
// and the lists run, after the body (or the owned members) in the payload
// (task_types.h holds the sizes and rules).
#pragma once

#include <cstdint>

namespace ovix::mp {

// Task 40: the database changed for a source (-1: all of them).
struct SDbUpdatedArgs {
    int32_t sourceId;
    uint8_t quiet;
    uint8_t openAllSongs;
    uint8_t third;
};

// Task 42: the list kind whose views are refreshed.
struct SListKindArgs {
    int32_t kind;
};

// Task 43: a source switched on (1) or off (0), at once or after the delay.
struct SSourceEnableArgs {
    int32_t sourceId;
    int32_t enable;
    uint8_t immediate;
};

// Task 69: the library item whose equaliser binding goes.
struct SEqBindingArgs {
    int32_t category;
    uint64_t key;
    uint8_t flag;
};

// Task 105, after its path: whether the folder was granted or withdrawn, and
// whether it becomes a source.
struct SFolderAccessArgs {
    uint8_t granted;
    uint8_t addAsSource;
};

// Task 116: the list emptied.
struct SClearListArgs {
    int32_t kind;
    uint64_t id;
};

// Task 44: an analysis result of a track.
struct SAnalysisResultArgs {
    uint64_t trackId;
    uint8_t gainResult;  // 1 a normaliser result, 0 a tempo result
    uint8_t added;
    int32_t tempoBpm;
};

// Tasks 13 and 14: a track's rating, to store or as stored.
struct STrackRatingArgs {
    uint64_t trackId;
    int32_t rating;
};

}  // namespace ovix::mp
