#include "libdialogs/services.h"

#include "libdialogs/recording_setups.h"
#include "util/global_services.h"

namespace ovix::mp::libdialogs {

void InstallGlobalServiceFactories() {
    util::SetGlobalServiceFactory(util::kServiceRecordingSetups,
                                  &util::MakeGlobalService<CRecordingSetups>);
}

CRecordingSetups* GetRecordingSetups() {
    return util::GlobalServiceAs<CRecordingSetups>(util::kServiceRecordingSetups);
}

}  // namespace ovix::mp::libdialogs
