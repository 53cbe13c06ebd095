/*
 * Registers the backup-restore factory and fetches the service under the same key.
 */
#include "db/services.h"

namespace ovix::mp::db {

namespace {

util::IGlobalService* MakeBackupRestore() { return new CDb::BackupRestore; }

}  // namespace

void InstallGlobalServiceFactories() {
    util::SetGlobalServiceFactory(util::kServiceBackupRestore, &MakeBackupRestore);
}

CDb::BackupRestore* GetBackupRestore() {
    // The cast holds because the factory under this key makes a CDb::BackupRestore.
    return static_cast<CDb::BackupRestore*>(util::GetGlobalService(util::kServiceBackupRestore));
}

}  // namespace ovix::mp::db
