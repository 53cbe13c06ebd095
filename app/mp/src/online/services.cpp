#include "online/services.h"

#include "online/news_feed.h"
#include "online/radio_directory.h"
#include "online/remote_console.h"
#include "online/task_processor.h"
#include "util/global_services.h"

namespace ovix::mp::online {

namespace {

template <class T>
util::IGlobalService* MakeService() {
    return new T;
}

template <class T>
T* Service(util::EGlobalService slot) {
    return static_cast<T*>(util::GetGlobalService(slot));
}

}  // namespace

void InstallGlobalServiceFactories() {
    util::SetGlobalServiceFactory(util::kServiceRadioDirectory, &MakeService<CRadioDirectory>);
    util::SetGlobalServiceFactory(util::kServiceNewsFeed, &MakeService<CNewsFeed>);
    util::SetGlobalServiceFactory(util::kServiceRemoteConsole, &MakeService<CRConsoleMgr>);
    util::SetGlobalServiceFactory(util::kServiceTaskProcessor, &MakeService<CTaskProcessor>);
}

CRadioDirectory* GetRadioDirectory() {
    return Service<CRadioDirectory>(util::kServiceRadioDirectory);
}
CNewsFeed* GetNewsFeed() { return Service<CNewsFeed>(util::kServiceNewsFeed); }
CRConsoleMgr* GetRConsoleMgr() { return Service<CRConsoleMgr>(util::kServiceRemoteConsole); }
CTaskProcessor* GetTaskProcessor() { return Service<CTaskProcessor>(util::kServiceTaskProcessor); }

}  // namespace ovix::mp::online
