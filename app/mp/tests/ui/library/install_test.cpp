// The recording set-up store as the global services make and delete it.
#include "libdialogs/services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libdialogs/recording_setups.h"
#include "service_events.h"
#include "util/global_services.h"

namespace ovix::mp::libdialogs {
namespace {

using LibDialogsServices = test_support::GlobalServicesTest<&InstallGlobalServiceFactories>;

TEST_F(LibDialogsServices, RecordingSetupsMadeEmptyAndDeleted) {
    EXPECT_EQ(events(), (std::vector<std::string>{"+output-volumes", "+themes", "+recording-setups",
                                                  "+waveform-capture"}));
    ASSERT_NE(GetRecordingSetups(), nullptr);
    EXPECT_TRUE(GetRecordingSetups()->setups.empty());
    events().clear();
    util::DestroyGlobalServices();
    EXPECT_EQ(events(), (std::vector<std::string>{"-waveform-capture", "-themes",
                                                  "-recording-setups", "-output-volumes"}));
    EXPECT_EQ(GetRecordingSetups(), nullptr);
}

}  // namespace
}  // namespace ovix::mp::libdialogs
