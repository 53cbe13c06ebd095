// The online services' share of the player's global services: the radio
// directory, the news store, the remote-console manager and the background
// task processor, made (threads not started) and deleted by
// util::CreateGlobalServices and util::DestroyGlobalServices.
//
// Threads: the main thread.
#pragma once

namespace ovix::mp {
class CNewsFeed;
class CRadioDirectory;
class CRConsoleMgr;
class CTaskProcessor;
}  // namespace ovix::mp

namespace ovix::mp::online {

// Installs how the four services are made; the player core calls it before
// util::CreateGlobalServices.
void InstallGlobalServiceFactories();

// The services while they exist, else null.
CRadioDirectory* GetRadioDirectory();
CNewsFeed* GetNewsFeed();
CRConsoleMgr* GetRConsoleMgr();
CTaskProcessor* GetTaskProcessor();

}  // namespace ovix::mp::online
