// Readers on other threads translate and open mounted paths while the main
// thread reassigns the slots: each reader sees the slots before or after an
// assignment, never a mix or a torn text. Run under the thread sanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fs/file_dispatch.h"
#include "fs/mount_table.h"
#include "fs_test_support.h"
#include "kestrov/testing.h"

namespace ovix::mp::fs {
namespace {

TEST(MountThreads, ReadersSeeWholeAssignmentsWhileTheMainThreadRemaps) {
    kestrov::testing::TempDir first{"fs-card-one"};
    kestrov::testing::TempDir second{"fs-card-two-longer-name"};
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(second.ok());
    std::ofstream(first.File("id")) << "one";
    std::ofstream(second.File("id")) << "two";
    testing::TestHost host;
    host.product_data = first.path();
    testing::MountScope scope(host);
    testing::MountScope::Mount({first.path()});

    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::atomic<int> reads{0};
    const auto reader = [&] {
        while (!stop.load()) {
            std::string real;
            CUniString<std::string> view(real);
            // Slot 0 is always mounted: one card or the other, whole.
            if (!ResolveUsdPath(view, "usd0://id") ||
                (real != first.File("id") && real != second.File("id")))
                ++failures;
            std::string back;
            CUniString<std::string> back_view(back);
            const std::string card = real == first.File("id") ? second.File("x") : first.File("x");
            // The other card may or may not be mounted in slot 1 right now.
            if (MakeUsdPath(back_view, card.c_str(), 0) && back != "usd1://x" && back != "usd0://x")
                ++failures;
            auto_deref_ptr<ovix::IFile> file(OpenFile("usd0://id", 0, "rb", nullptr));
            char text[4] = {};
            if (!file || file->Read(text, 3) != 3 ||
                (std::string(text) != "one" && std::string(text) != "two"))
                ++failures;
            ++reads;
        }
    };
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) readers.emplace_back(reader);
    for (int round = 0; round < 400; ++round) {
        // One card alone, then both (natural order puts "one" first), then
        // the other alone: slot 0 changes its folder every other round.
        switch (round % 3) {
            case 0:
                testing::MountScope::Mount({first.path()});
                break;
            case 1:
                testing::MountScope::Mount({second.path(), first.path()});
                break;
            default:
                testing::MountScope::Mount({second.path()});
                break;
        }
    }
    // Let every reader finish at least one round after the last assignment.
    const int seen = reads.load();
    while (reads.load() < seen + 4) std::this_thread::yield();
    stop = true;
    for (auto& thread : readers) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GT(reads.load(), 0);
}

}  // namespace
}  // namespace ovix::mp::fs
