// The backup and restore object as the global services make and delete it.
#include "db/install.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service_events.h"
#include "services/global_services.h"

namespace ovix::mp::db {
namespace {

using DbServices = test_support::GlobalServicesTest<&InstallGlobalServiceFactories>;

// The fixture makes the services before the body runs, so the log already holds the three
// creations. Deletion runs in exactly the reverse order.
TEST_F(DbServices, BackupRestoreMadeAndDeletedInItsSteps) {
    EXPECT_EQ(events(), (std::vector<std::string>{"+output-volumes", "+backup-restore",
                                                  "+waveform-capture"}));
    EXPECT_NE(GetBackupRestore(), nullptr);
    // Emptied so that the next comparison sees the deletions alone.
    events().clear();
    util::DeleteGlobalServices();
    EXPECT_EQ(events(), (std::vector<std::string>{"-waveform-capture", "-backup-restore",
                                                  "-output-volumes"}));
    // The getter must answer null once the services are deleted, not a stale pointer.
    EXPECT_EQ(GetBackupRestore(), nullptr);
}

}  // namespace
}  // namespace ovix::mp::db
