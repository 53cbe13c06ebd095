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
// The core's start and stop of the processor's thread (callers that see the
// player's own task types cannot see the processor's). Start answers false
// when there is no processor or its thread did not start.
bool StartTaskProcessor();
void StopTaskProcessor();

}  // namespace ovix::mp::online
