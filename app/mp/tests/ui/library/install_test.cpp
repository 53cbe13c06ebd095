// The recording set-up store as the global services make and delete it.
#include "ui/library/install.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service_events.h"
#include "services/global_services.h"
#include "ui/library/recording_setups.h"

namespace ovix::mp::libdialogs {
namespace {

using LibDialogsServices = test_support::GlobalServicesTest<&InstallGlobalServiceFactories>;

TEST_F(LibDialogsServices, RecordingSetupsMadeEmptyAndDeleted) {
    EXPECT_EQ(events(), (std::vector<std::string>{"+output-volumes", "+recording-setups",
                                                  "+waveform-capture"}));
    ASSERT_NE(GetRecordingSetups(), nullptr);
    EXPECT_TRUE(GetRecordingSetups()->setups.empty());
    events().clear();
    util::DeleteGlobalServices();
    EXPECT_EQ(events(), (std::vector<std::string>{"-waveform-capture", "-recording-setups",
                                                  "-output-volumes"}));
    EXPECT_EQ(GetRecordingSetups(), nullptr);
}

}  // namespace
}  // namespace ovix::mp::libdialogs
