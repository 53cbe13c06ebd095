#include "db/install.h"

namespace ovix::mp::db {

void InstallGlobalServiceFactories() {
    util::SetGlobalServiceFactory(util::kServiceBackupRestore,
                                  &util::MakeGlobalService<CDb::BackupRestore>);
}

CDb::BackupRestore* GetBackupRestore() {
    return util::GlobalServiceAs<CDb::BackupRestore>(util::kServiceBackupRestore);
}

}  // namespace ovix::mp::db
