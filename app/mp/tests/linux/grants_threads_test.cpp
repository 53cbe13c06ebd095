// Worker threads resolving, listing and opening through the granted-folder
// connection while the main thread grants and withdraws folders (the thread
// sanitizer build checks the list's locking).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "kestrov/testing.h"
#include "linux/folder_grants.h"

namespace ovix::mp::host {
namespace {

namespace fs = std::filesystem;

TEST(GrantedFoldersThreads, WorkersUseTheConnectionWhileGrantsChange) {
    kestrov::testing::TempDir dir("grants-threads");
    ASSERT_TRUE(dir.ok());
    const std::string root = fs::canonical(dir.path()).string();
    const std::string kept = root + "/kept", changing = root + "/changing";
    for (const std::string& folder : {kept, changing}) {
        fs::create_directories(folder);
        std::ofstream(folder + "/x.flac") << "x";
    }
    SGrantHooks hooks;
    hooks.folder_access = [](const char*, int32_t) {};
    CFolderGrants grants(std::move(hooks));
    grants.ReadStore(root + "/bookmark");
    ASSERT_EQ(grants.Grant(kept, true), CFolderGrants::EGrantResult::kGranted);
    CMPMediaDBConnectionAppleFs& connection = grants.Connection();

    std::atomic<bool> stop{false};
    std::atomic<int> kept_failures{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w) {
        workers.emplace_back([&] {
            while (!stop.load()) {
                if (!connection.ResolveGrantedPath((kept + "/x.flac").c_str(), false))
                    ++kept_failures;
                connection.ResolveGrantedPath((changing + "/x.flac").c_str(), false);
                connection.Enumerate([](void*, const void*) { return true; }, nullptr, 0,
                                     changing.c_str());
                if (ovix::IFile* file = connection.OpenFile((changing + "/x.flac").c_str(), "rb"))
                    file->Release();
                connection.Exists(kept.c_str(), kItemFolder);
                // Lets the grants change between passes even when the
                // machine has fewer cores than the test has threads.
                std::this_thread::yield();
            }
        });
    }
    for (int round = 0; round < 200; ++round) {
        grants.Grant(changing, true);
        grants.FolderListText("D");
        grants.Withdraw(changing.c_str());
    }
    stop.store(true);
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(kept_failures.load(), 0);
    EXPECT_EQ(grants.FolderListText("D"), "D;" + kept + ";");
}

}  // namespace
}  // namespace ovix::mp::host
