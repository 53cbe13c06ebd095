#include "online/install.h"

#include "online/news_feed.h"
#include "online/radio_directory.h"
#include "online/remote_console.h"
#include "online/task_processor.h"
#include "services/global_services.h"

namespace ovix::mp::online {

void InstallGlobalServiceFactories() {
    util::SetGlobalServiceFactory(util::kServiceRadioDirectory,
                                  &util::MakeGlobalService<CRadioDirectory>);
    util::SetGlobalServiceFactory(util::kServiceNewsFeed, &util::MakeGlobalService<CNewsFeed>);
    util::SetGlobalServiceFactory(util::kServiceRemoteConsole,
                                  &util::MakeGlobalService<CRConsoleMgr>);
    util::SetGlobalServiceFactory(util::kServiceTaskProcessor,
                                  &util::MakeGlobalService<CTaskProcessor>);
}

CRadioDirectory* GetRadioDirectory() {
    return util::GlobalServiceAs<CRadioDirectory>(util::kServiceRadioDirectory);
}
CNewsFeed* GetNewsFeed() { return util::GlobalServiceAs<CNewsFeed>(util::kServiceNewsFeed); }
CRConsoleMgr* GetRConsoleMgr() {
    return util::GlobalServiceAs<CRConsoleMgr>(util::kServiceRemoteConsole);
}
CTaskProcessor* GetTaskProcessor() {
    return util::GlobalServiceAs<CTaskProcessor>(util::kServiceTaskProcessor);
}

bool StartTaskProcessor() {
    CTaskProcessor* processor = GetTaskProcessor();
    return processor != nullptr && processor->Start();
}

void StopTaskProcessor() {
    if (CTaskProcessor* processor = GetTaskProcessor()) processor->Stop();
}

}  // namespace ovix::mp::online
