// The effect-chain manager: the installed effect plug-ins, which of them are
// in the player's effect chain, and their saved states. One instance lives
// with the global services; it holds nothing until the plug-in list loads.
//
// Threads: the main thread only.
#pragma once

#include "services/global_services.h"

namespace ovix::mp {

class CVstMgr final : public util::IGlobalService {};

}  // namespace ovix::mp
