// The media sources' share of the player's global services: the directory
// watch manager (made, thread not started, and deleted with the services)
// and the mount table (made by the mount code, deleted with the services);
// and the web-file layer, switched on and off with the network services.
//
// Threads: the main thread.
#pragma once

namespace ovix::mp::fs {

class CFSWatchManager;
class CMountTable;

// Installs how the watch manager is made; the player core calls it before
// util::CreateGlobalServices.
void InstallGlobalServiceFactories();
// Installs the web-file layer's start and stop into the network services'
// hooks; the player core calls it before util::StartNetServices.
void InstallNetServiceHooks();
// Installs the dispatchers as the utilities' opener (util::IMediaSources),
// so that the layers below open every path the way the player does, and
// binds the source kinds' operations; the player core calls it with the
// other installers.
void InstallMediaSources();

// The objects while they exist, else null.
CFSWatchManager* GetFSWatchManager();
CMountTable* GetMountTable();
// Hands a new table to the global services, which delete it at shut-down
// (and delete a table held before).
void SetMountTable(CMountTable* table);

}  // namespace ovix::mp::fs
