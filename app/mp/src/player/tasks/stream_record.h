// A fetched record of a stream's information (what the station tells of
// itself and of the song it plays) for the track it was fetched for. The
// task processor's fetch makes it and hands it to the player with the
// stream-information task, whose release destroys it.
//
// Threads: made on the task processor's thread, read on the main thread.
#pragma once

#include <cstdint>

#include "fs/icy_probe.h"
#include "oxalib/interfaces.h"

namespace ovix::mp {

struct SStreamRecord final : ovix::IDestroyable {
    void Destroy() override { delete this; }
    int64_t trackId = 0;
    ::ovix::mp::fs::SIcyStreamInfo info;
};

}  // namespace ovix::mp
