/*
 * Ties the watch manager, the mount table and the web-file layer to the global services through
 * service ids and a hook, and holds no objects of its own.
 */
#include "fs/install.h"

#include "fs/fs_watch.h"
#include "fs/mount_table.h"
#include "services/global_services.h"
#include "shares/web_files.h"

namespace ovix::mp::fs {

void InstallGlobalServiceFactories() {
    util::SetGlobalServiceFactory(util::kServiceFsWatch, &util::MakeGlobalService<CFSWatchManager>);
}

void InstallNetServiceHooks() {
    // Starts from the current hooks, so that setting one member leaves the others as they were.
    util::SNetServiceHooks hooks = util::GetNetServiceHooks();
    hooks.set_web_files_running = [](bool running) {
        SetWebFilesRunning(running ? 1 : 0);
        // Stopped, the parked connections go with their handles.
        if (!running) ClearWebHandles();
    };
    util::SetNetServiceHooks(hooks);
}

CFSWatchManager* GetFSWatchManager() {
    return util::GlobalServiceAs<CFSWatchManager>(util::kServiceFsWatch);
}
CMountTable* GetMountTable() {
    return util::GlobalServiceAs<CMountTable>(util::kServiceMountTable);
}

void SetMountTable(CMountTable* table) { util::SetGlobalService(util::kServiceMountTable, table); }

}  // namespace ovix::mp::fs
