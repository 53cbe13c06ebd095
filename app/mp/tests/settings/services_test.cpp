// The settings' share of the global services: the audio-profiles store and
// the effect-chain manager, made in their steps with their starting state.
#include "settings/services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/audio_profiles.h"
#include "settings/effect_chain.h"
#include "util/global_services.h"

namespace ovix::mp::settings {
namespace {

// The observer is a plain function without a context argument, so what it sees has to go into a
// variable outside the test.
std::vector<std::string> g_events;
void Record(const char* name, bool created) {
    g_events.push_back((created ? "+" : "-") + std::string(name));
}

TEST(SettingsServices, MadeAndDeletedInTheirSteps) {
    // Set before the services are made; an observer set later would miss the creation events.
    util::SetGlobalServiceObserver(&Record);
    InstallGlobalServiceFactories();
    ASSERT_TRUE(util::CreateGlobalServices());
    EXPECT_EQ(g_events, (std::vector<std::string>{"+output-volumes", "+themes", "+audio-profiles",
                                                  "+effect-chain", "+waveform-capture"}));
    const CAudioProfiles* profiles = GetAudioProfiles();
    ASSERT_NE(profiles, nullptr);
    EXPECT_EQ(profiles->currentId, 0);
    EXPECT_EQ(profiles->defaultId, 0);
    // An empty store: the first user profile gets 1001.
    EXPECT_EQ(profiles->highestUserId + 1, 1001);
    for (int64_t binding : profiles->outputBindings) EXPECT_EQ(binding, 0);
    EXPECT_NE(GetVstMgr(), nullptr);

    g_events.clear();
    util::DestroyGlobalServices();
    // Not the exact reverse of the creation: "themes" is made before "audio-profiles" and also
    // deleted before it.
    EXPECT_EQ(g_events, (std::vector<std::string>{"-waveform-capture", "-effect-chain", "-themes",
                                                  "-audio-profiles", "-output-volumes"}));
    EXPECT_EQ(GetAudioProfiles(), nullptr);
    EXPECT_EQ(GetVstMgr(), nullptr);
    // The observer and the factories belong to the process, not to this test. They are cleared so
    // that a later test in the same program does not record into g_events or get these two
    // services.
    util::SetGlobalServiceObserver(nullptr);
    util::SetGlobalServiceFactory(util::kServiceAudioProfiles, nullptr);
    util::SetGlobalServiceFactory(util::kServiceEffectChain, nullptr);
}

}  // namespace
}  // namespace ovix::mp::settings
