// The library database's share of the player's global services: the backup
// and restore object, made and deleted with the services.
//
// Threads: the main thread.
#pragma once

#include "db/db.h"

namespace ovix::mp::db {

// Installs how the object is made; the player core calls it before
// util::CreateGlobalServices.
void InstallGlobalServiceFactories();

// The object while it exists, else null.
CDb::BackupRestore* GetBackupRestore();

}  // namespace ovix::mp::db
