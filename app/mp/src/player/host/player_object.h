// The central player object: one per process, reached through one global
// pointer, created by the core's start entry after the global services and
// destroyed by its stop entry.
//
// It owns the settings block, the playback state, the interval timers and the
// frame listeners, the open play lists and the output configuration. Threads:
// every operation runs on the main thread (or the background updater) under
// the global player lock unless its comment says otherwise; the task queue,
// the spin-locked cells, the atomics and the lock-carrying containers below
// are the exceptions, each with its own lock.
#pragma once

#include "player/host/interface_screens.h"

namespace ovix::mp {

// The parts, lowest first: the data (state/player_state.h), the core's tasks
// and the core (core/tasks_part.h, core/core_part.h), the play lists, the
// playback and the screens' members (host/screens_part.h,
// host/interface_screens.h). Beside them stand the host's layer
// (host/host_part.h), the DSP (dsp/dsp_part.h) and the panels
// (host/panel_screens.h), each a base of its own after the tower: the tower
// stays at the object's start, where the pointers handed round as untyped
// user data expect it, and those beside it go first at the destruction: the
// DSP's analysis workers and its listener on the output end while the core's
// queue, the library, the playback and the host's settings they post to and
// read are still there; the panels hold no worker, thread or listener, only
// the calls of their port. The host's layer goes after the DSP and before the
// tower, as it went before every part below it when it stood in the tower:
// its own end calls nothing, and the screens' hosts, which the screens'
// layers' end may still reach, call no player that GetPlayer() no longer
// answers (the withdrawal at the start of the destruction).
class CPlayer : public CPlayerInterface,  // the tower's top
                public CPlayerHost,
                public CPlayerDsp,
                public CPlayerPanels {
public:
    // Sets the global player pointer and fills the defaults. Throws only
    // what an allocation throws.
    CPlayer();
    ~CPlayer();
    CPlayer(const CPlayer&) = delete;
    CPlayer& operator=(const CPlayer&) = delete;

    // Life: the stop entry calls Shutdown before destruction; ReleaseUi runs
    // each time the surface goes. Shutdown answers whether its save of the
    // settings was written.
    bool Shutdown();
    // The player's half of the utilities' context (installed while it lives).
    util::IPlayerContext& Context();

protected:
    // Steps of construction, shut-down and the GUI release whose objects are wired in with their
    // areas.
    void InitPlayListTables();
};

// The one player, or null outside its life (core/player_instance.h declares
// it too, for the rooms below that ask only whether it lives).
CPlayer* GetPlayer();

}  // namespace ovix::mp
