// The library database's backup and restore object, kept by the global
// services for the life of the player. It holds no state of its own.
//
// Threads: the main thread.
#pragma once

#include "services/global_services.h"

namespace ovix::mp {

// The library database; only what is built so far.
class CDb {
public:
    class BackupRestore final : public util::IGlobalService {};
};

}  // namespace ovix::mp
