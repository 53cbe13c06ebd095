// The start part's operations: the start-up pass, the refresh after its
// interface form and the orientation mask, over the part's data
// (start/start_part_data.h) and what it asks of the rest of the player
// through its port (ports/start_ports.h) alone.
//
// Threads: the main thread, under the global player lock.
#pragma once

namespace ovix::mp::start {

class CStartPart;

// The start-up pass: after the engine start and after a restore with
// (false, false), on the first frame with (true, false); answers true. The
// load form loads the settings rows and applies them, the interface form
// brings a new interface into step; `keepTimers` (a restore) leaves the
// sources' refresh and the play on start alone.
bool RunStartupPass(CStartPart& part, bool interfacePass, bool keepTimers);
// Timers, widgets and the output state after the interface pass.
void RefreshAfterStartup(CStartPart& part);
// The orientation mask the options choose, handed to the platform when it
// changed.
void UpdateRotationMask(CStartPart& part);

}  // namespace ovix::mp::start
