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
// and the core (core/tasks_part.h, core/core_part.h). Beside them stand the
// playback (playback/playback_part.h), the screens' part and browser
// (host/screens_part.h), the interface (host/interface_screens.h), the play
// lists (lists/lists_part.h), the host's layer (host/host_part.h), the DSP
// (dsp/dsp_part.h) and the panels (host/panel_screens.h), each a base of its
// own after the tower: the tower stays at the object's start, so that the
// player, its state and its tasks' layer share one address, as the bus's
// listeners and the callbacks handed the player as their user data take it.
// Those beside it go first at the destruction, the last first: the panels
// hold no worker, thread or listener, only the calls of their port; the DSP's
// analysis workers and its listener on the output end while the core's
// queue, the library, the playback and the host's settings they post to and
// read are still there; the host's own end calls nothing, and the screens'
// hosts, which the screens' layers' end may still reach, call no player that
// GetPlayer() no longer answers (the withdrawal at the start of the
// destruction); the player's end has let go of the lists' lists, rows and
// lyrics before any base goes, the lists' own end lets go of references
// only, and no end of the tower's parts asks anything of them. The
// interface, the screens and the playback go last of those beside, in the
// order they stood in the tower: the interface holds only the calls of its
// port and its own end calls nothing; the screens' part's end frees its
// layers and views through the screens' own calls, so that the ends before
// them may still reach them; the playback goes before the tower, whose core
// its part's end still reaches (the frame requests it withdraws): the updater
// that runs its frames ended at the player's end, the sound callbacks find no
// player (GetPlayer() answers none from the player's end on), and its part
// goes before the ports it asks.
class CPlayer : public CPlayerCore,  // the tower's top
                public CPlayerPlayback,
                public CPlayerScreens,
                public CPlayerInterface,
                public CPlayerLists,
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
