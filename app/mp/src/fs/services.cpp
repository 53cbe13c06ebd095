#include "fs/services.h"

#include "fs/fs_watch.h"
#include "fs/mount_table.h"
#include "util/global_services.h"

namespace ovix::mp::fs {

namespace {

util::IGlobalService* MakeWatchManager() { return new CFSWatchManager; }

}  // namespace

void InstallGlobalServiceFactories() {
    util::SetGlobalServiceFactory(util::kServiceFsWatch, &MakeWatchManager);
}

CFSWatchManager* GetFSWatchManager() {
    return static_cast<CFSWatchManager*>(util::GetGlobalService(util::kServiceFsWatch));
}

CMountTable* GetMountTable() {
    return static_cast<CMountTable*>(util::GetGlobalService(util::kServiceMountTable));
}

void SetMountTable(CMountTable* table) { util::SetGlobalService(util::kServiceMountTable, table); }

}  // namespace ovix::mp::fs
