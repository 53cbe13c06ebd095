// The backup and restore object as the global services make and delete it.
#include "db/install.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/net_entries.h"
#include "service_events.h"
#include "services/global_services.h"
#include "shares/smb_client.h"

namespace ovix::mp::db {
namespace {

using DbServices = test_support::GlobalServicesTest<&InstallGlobalServiceFactories>;

TEST_F(DbServices, BackupRestoreMadeAndDeletedInItsSteps) {
    EXPECT_EQ(events(), (std::vector<std::string>{"+output-volumes", "+backup-restore",
                                                  "+waveform-capture"}));
    EXPECT_NE(GetBackupRestore(), nullptr);
    events().clear();
    util::DeleteGlobalServices();
    EXPECT_EQ(events(), (std::vector<std::string>{"-waveform-capture", "-backup-restore",
                                                  "-output-volumes"}));
    EXPECT_EQ(GetBackupRestore(), nullptr);
}

TEST_F(DbServices, NetworkEntriesReachTheShareLayersStore) {
    SNetInfo entry;
    util::SetNetEntryAddress(entry, "smb://nas/music");
    entry.login = "kuser";
    NetEntries().Put(entry);
    SNetInfo found;
    ASSERT_TRUE(smb::NetEntries().Find(entry.id, found));
    EXPECT_EQ(found.login, "kuser");
    EXPECT_EQ(NetEntries().List().size(), smb::NetEntries().List().size());
    NetEntries().Remove(entry.id);
    EXPECT_FALSE(smb::NetEntries().Has(entry.id));
}

}  // namespace
}  // namespace ovix::mp::db
