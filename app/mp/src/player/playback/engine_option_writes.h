// The engine and output options (the playback part's) whole, for those that
// write many of them at once: the playback's engine start, option loading
// and output stage, the settings load and the output's dialogs. Everyone
// reads them through EngineOptions(); the parts below the playback write
// their few options through their ports. Main thread.
#pragma once

#include "player/state/engine_options.h"

namespace ovix::mp {

class CPlayerPlayback;

SEngineOptions& MutableEngineOptions(CPlayerPlayback& player);

}  // namespace ovix::mp
