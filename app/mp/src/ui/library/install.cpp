#include "ui/library/install.h"

#include "services/global_services.h"
#include "ui/library/recording_setups.h"

namespace ovix::mp::libdialogs {

void InstallGlobalServiceFactories() {
    util::SetGlobalServiceFactory(util::kServiceRecordingSetups,
                                  &util::MakeGlobalService<CRecordingSetups>);
}

CRecordingSetups* GetRecordingSetups() {
    return util::GlobalServiceAs<CRecordingSetups>(util::kServiceRecordingSetups);
}

}  // namespace ovix::mp::libdialogs
