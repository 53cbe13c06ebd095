// The settings' share of the global services: the audio-profiles store and
// the effect-chain manager, made in their steps with their starting state.
#include "settings/install.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service_events.h"
#include "services/global_services.h"
#include "settings/audio_profiles.h"
#include "settings/effect_chain.h"

namespace ovix::mp::settings {
namespace {

using SettingsServices = test_support::GlobalServicesTest<&InstallGlobalServiceFactories>;

TEST_F(SettingsServices, MadeAndDeletedInTheirSteps) {
    EXPECT_EQ(events(), (std::vector<std::string>{"+output-volumes", "+audio-profiles",
                                                  "+effect-chain", "+waveform-capture"}));
    const CAudioProfiles* profiles = GetAudioProfiles();
    ASSERT_NE(profiles, nullptr);
    EXPECT_EQ(profiles->currentId, 0);
    EXPECT_EQ(profiles->defaultId, 0);
    // An empty store: the first user profile gets 1001.
    EXPECT_EQ(profiles->highestUserId + 1, 1001);
    for (int64_t binding : profiles->outputBindings) EXPECT_EQ(binding, 0);
    EXPECT_NE(GetVstMgr(), nullptr);

    events().clear();
    util::DeleteGlobalServices();
    EXPECT_EQ(events(), (std::vector<std::string>{"-waveform-capture", "-effect-chain",
                                                  "-audio-profiles", "-output-volumes"}));
    EXPECT_EQ(GetAudioProfiles(), nullptr);
    EXPECT_EQ(GetVstMgr(), nullptr);
}

}  // namespace
}  // namespace ovix::mp::settings
