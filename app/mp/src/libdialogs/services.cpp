#include "libdialogs/services.h"

#include "libdialogs/recording_setups.h"
#include "util/global_services.h"

namespace ovix::mp::libdialogs {

namespace {

util::IGlobalService* MakeRecordingSetups() { return new CRecordingSetups; }

}  // namespace

void InstallGlobalServiceFactories() {
    util::SetGlobalServiceFactory(util::kServiceRecordingSetups, &MakeRecordingSetups);
}

CRecordingSetups* GetRecordingSetups() {
    return static_cast<CRecordingSetups*>(util::GetGlobalService(util::kServiceRecordingSetups));
}

}  // namespace ovix::mp::libdialogs
