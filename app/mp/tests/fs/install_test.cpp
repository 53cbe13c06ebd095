// The media sources' share of the global services: the directory watch
// manager (made with its thread named and not started, stopped flag, start
// and shut-down), the mount table that the services delete, and the web-file
// layer switched by the network services.
#include "fs/install.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fs/fs_watch.h"
#include "fs/mount_table.h"
#include "service_events.h"
#include "services/global_services.h"
#include "shares/web_files.h"

namespace ovix::mp::fs {
namespace {

using FsServices = test_support::GlobalServicesTest<&InstallGlobalServiceFactories>;

TEST_F(FsServices, WatchManagerMadeNotStartedAndShutDown) {
    EXPECT_EQ(events(),
              (std::vector<std::string>{"+output-volumes", "+fs-watch", "+waveform-capture"}));
    CFSWatchManager* watch = GetFSWatchManager();
    ASSERT_NE(watch, nullptr);
    EXPECT_STREQ(watch->GetName(), "mp:fs_watch");
    EXPECT_EQ(watch->GetInterval(), 100);
    EXPECT_FALSE(watch->IsStarted());
    EXPECT_FALSE(watch->IsStopped());
    EXPECT_EQ(watch->GetWatchCount(), 0u);
    EXPECT_EQ(watch->GetChangeCount(), 0u);

    // Postponing with no watches changes nothing.
    watch->Postpone(0, 4294967295ull);
    watch->Postpone(7, 3000);
    EXPECT_EQ(watch->GetWatchCount(), 0u);

    // Started, it sleeps with nothing to watch; shut-down still joins it.
    watch->Start();
    EXPECT_TRUE(watch->IsStarted());
    watch->Shutdown();
    EXPECT_FALSE(watch->IsStarted());
    EXPECT_TRUE(watch->IsStopped());
    watch->ClearStopped();
    EXPECT_FALSE(watch->IsStopped());
    watch->Shutdown();  // never ran since: only the flag
    EXPECT_TRUE(watch->IsStopped());

    // Deleted while running, it stops first.
    watch->Start();
    events().clear();
    util::DeleteGlobalServices();
    EXPECT_EQ(events(),
              (std::vector<std::string>{"-waveform-capture", "-fs-watch", "-output-volumes"}));
    EXPECT_EQ(GetFSWatchManager(), nullptr);
}

TEST_F(FsServices, MountTableOfEightSlotsIsDeletedWithTheServices) {
    const char* expected[] = {"usd0://", "usd1://", "usd2://", "usd3://",
                              "usd4://", "usd5://", "usd6://", "usd7://"};
    for (uint32_t slot = 0; slot < CMountTable::kSlotCount; ++slot) {
        EXPECT_STREQ(CMountTable::Prefix(slot), expected[slot]);
    }
    EXPECT_EQ(CMountTable::Prefix(8), nullptr);

    EXPECT_EQ(GetMountTable(), nullptr);  // the mount code makes it later
    auto* table = new CMountTable;
    for (const std::string& folder : table->folders) EXPECT_TRUE(folder.empty());
    table->folders[2] = "/mnt/card";
    SetMountTable(table);
    EXPECT_EQ(GetMountTable(), table);
    events().clear();
    util::DeleteGlobalServices();
    EXPECT_EQ(events(), (std::vector<std::string>{"-waveform-capture", "-fs-watch",
                                                  "-output-volumes", "-mount-table"}));
    EXPECT_EQ(GetMountTable(), nullptr);
}

TEST(WebFiles, NetworkStartAndStopSwitchTheLayer) {
    util::SetNetServiceHooks(util::SNetServiceHooks{});
    InstallNetServiceHooks();
    ASSERT_FALSE(AreWebFilesRunning());
    util::RunNetServiceStarts();
    EXPECT_TRUE(AreWebFilesRunning());
    util::RunNetServiceStops(1);  // bit 0 keeps the web files
    EXPECT_TRUE(AreWebFilesRunning());
    util::RunNetServiceStops(2);  // other bits do not
    EXPECT_FALSE(AreWebFilesRunning());
    util::RunNetServiceStarts();
    util::RunNetServiceStarts();
    util::RunNetServiceStops(0);
    EXPECT_FALSE(AreWebFilesRunning());
    util::SetNetServiceHooks(util::SNetServiceHooks{});
}

}  // namespace
}  // namespace ovix::mp::fs
