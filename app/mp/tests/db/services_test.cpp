// The backup and restore object as the global services make and delete it.
#include "db/services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/global_services.h"

namespace ovix::mp::db {
namespace {

// Record takes no context argument, so what it notes has to sit at namespace scope.
std::vector<std::string> g_events;
void Record(const char* name, bool created) {
    // Record("themes", true) adds "+themes", and with false it adds "-themes".
    g_events.push_back((created ? "+" : "-") + std::string(name));
}

TEST(DbServices, BackupRestoreMadeAndDeletedInItsSteps) {
    util::SetGlobalServiceObserver(&Record);
    InstallGlobalServiceFactories();
    ASSERT_TRUE(util::CreateGlobalServices());
    EXPECT_EQ(g_events, (std::vector<std::string>{"+output-volumes", "+themes", "+backup-restore",
                                                  "+waveform-capture"}));
    EXPECT_NE(GetBackupRestore(), nullptr);
    // Emptied so that the next comparison sees the deletions alone.
    g_events.clear();
    util::DestroyGlobalServices();
    // Not the plain reverse of creation: themes, made before backup-restore, is also deleted
    // before it.
    EXPECT_EQ(g_events, (std::vector<std::string>{"-waveform-capture", "-themes", "-backup-restore",
                                                  "-output-volumes"}));
    EXPECT_EQ(GetBackupRestore(), nullptr);
    // Both registrations would otherwise outlive this test within the process.
    util::SetGlobalServiceObserver(nullptr);
    util::SetGlobalServiceFactory(util::kServiceBackupRestore, nullptr);
}

}  // namespace
}  // namespace ovix::mp::db
