// The recording set-up store as the global services make and delete it.
#include "libdialogs/services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libdialogs/recording_setups.h"
#include "util/global_services.h"

namespace ovix::mp::libdialogs {
namespace {

// Filled by Record in call order, "+" for a service made and "-" for one deleted, so a single
// comparison checks both the names and their order.
std::vector<std::string> g_events;
void Record(const char* name, bool created) {
    g_events.push_back((created ? "+" : "-") + std::string(name));
}

TEST(LibDialogsServices, RecordingSetupsMadeEmptyAndDeleted) {
    // Set before anything is created, or the first events would be lost.
    util::SetGlobalServiceObserver(&Record);
    InstallGlobalServiceFactories();
    ASSERT_TRUE(util::CreateGlobalServices());
    EXPECT_EQ(g_events, (std::vector<std::string>{"+output-volumes", "+themes", "+recording-setups",
                                                  "+waveform-capture"}));
    ASSERT_NE(GetRecordingSetups(), nullptr);
    EXPECT_TRUE(GetRecordingSetups()->setups.empty());
    g_events.clear();
    // Deletion is not the plain reverse of creation: themes goes before recording-setups, though
    // it was also made before it.
    util::DestroyGlobalServices();
    EXPECT_EQ(g_events, (std::vector<std::string>{"-waveform-capture", "-themes",
                                                  "-recording-setups", "-output-volumes"}));
    EXPECT_EQ(GetRecordingSetups(), nullptr);
    // The observer and the factory outlive this test, so both are reset for later ones.
    util::SetGlobalServiceObserver(nullptr);
    util::SetGlobalServiceFactory(util::kServiceRecordingSetups, nullptr);
}

}  // namespace
}  // namespace ovix::mp::libdialogs
