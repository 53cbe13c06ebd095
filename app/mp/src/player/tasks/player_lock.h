// The global player lock and the player's main-thread mark.
//
// Every entry point that touches player state, every frame (on the platform's
// thread or the background updater) and every task body runs under the one
// recursive player lock. The "main thread" is not a fixed thread but a mark
// that moves with the frame: the platform's thread while the surface exists,
// the background updater while it is gone, the stop worker during a stop.
//
// Threads: any thread may take, release and ask; the mark is set and cleared by
// the thread that is about to run (or has stopped running) the frames.
#pragma once

#include <cstdint>

#include "oxalib/mutex.h"

namespace ovix::mp {

// One recursive mutex with its hold count and the thread that holds it.
using PlayerLock = ovix::common::ISyncLockT<oxa::threads::recursive_mutex>;
extern PlayerLock g_PlayerLock;

void AcquirePlayerLock();
void ReleasePlayerLock();

// Holds the global player lock for a scope (the guard of every entry point).
class PlayerLockScope {
public:
    PlayerLockScope() { AcquirePlayerLock(); }
    ~PlayerLockScope() { ReleasePlayerLock(); }
    PlayerLockScope(const PlayerLockScope&) = delete;
    PlayerLockScope& operator=(const PlayerLockScope&) = delete;
};

// Marks the calling thread as the player's main thread, replacing any mark.
void MarkMainThread();
// Clears the mark (whichever thread holds it).
void ClearMainThreadMark();
// On: marks the calling thread (MarkMainThread). Off: clears the mark and
// runs the per-thread clean-up of the engine and the foundation for the
// calling thread, which stops running the frames.
void SetMainThread(bool on);
// True on the marked thread and on the thread that holds the global player lock.
bool IsMainThread();

}  // namespace ovix::mp
