/*
 * Ties two shared objects to the process's service slots: the watch manager gets a factory
 * registered, while the mount table has none here and fills its slot through SetMountTable, which
 * GetMountTable relies on.
 */
#include "fs/services.h"

#include "fs/fs_watch.h"
#include "fs/mount_table.h"
#include "util/global_services.h"

namespace ovix::mp::fs {

void InstallGlobalServiceFactories() {
    util::SetGlobalServiceFactory(util::kServiceFsWatch, &util::MakeGlobalService<CFSWatchManager>);
}

CFSWatchManager* GetFSWatchManager() {
    return util::GlobalServiceAs<CFSWatchManager>(util::kServiceFsWatch);
}
CMountTable* GetMountTable() {
    return util::GlobalServiceAs<CMountTable>(util::kServiceMountTable);
}

void SetMountTable(CMountTable* table) { util::SetGlobalService(util::kServiceMountTable, table); }

}  // namespace ovix::mp::fs
