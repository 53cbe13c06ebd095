// Purging a source of 200,000 tracks: the file stays intact, only the other
// source's rows are left, and the orphaned folders go in commits of at least
// 50,000 deletions each (but the last), as a second connection watching the
// folder count sees them arrive.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "big_library.h"
#include "db/db.h"
#include "db_test_support.h"
#include "kestrov/testing.h"

namespace ovix::mp {
namespace {

using test_support::DbFolderTest;
using test_support::Query;

constexpr std::int64_t kFolderBatch = 50000;

// Under the sanitizers the same purge of 110,000 tracks: their 55,551
// folders still go in a full batch and the rest.
int PurgedTracks() { return kestrov::testing::UnderSanitizers() ? 110000 : 200000; }

// Reads the folder count on its own connection until stopped, noting each
// new value.
class FolderWatch {
public:
    explicit FolderWatch(const std::string& path) : thread_([this, path] { Watch(path); }) {
        while (!started_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<std::int64_t> Stop() {
        stop_ = true;
        thread_.join();
        return seen_;
    }

private:
    void Watch(const std::string& path) {
        const test_support::DevicePtr device = test_support::ConnectRaw(path, false);
        if (device == nullptr) {
            started_ = true;  // the test then sees no counts and fails
            return;
        }
        do {
            auto rows = sql::Select(device.get(), "SELECT COUNT(*) FROM plist_directory");
            if (rows && !rows->IsEmpty()) {
                const std::int64_t count = rows->Next()[0].AsInt64();
                if (seen_.empty() || seen_.back() != count) seen_.push_back(count);
            }
            started_ = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (!stop_);
    }

    std::atomic<bool> started_{false};
    std::atomic<bool> stop_{false};
    std::vector<std::int64_t> seen_;
    std::thread thread_;
};

class LargePurge : public DbFolderTest {};

TEST_F(LargePurge, CommitsFoldersInBatchesAndLeavesAnIntactFile) {
    {
        CDb schema;
        ASSERT_TRUE(schema.Open());
    }
    test_support::WriteBigLibrary(dir_, DbPath(), PurgedTracks());
    const int folders = test_support::BigLibraryFolders(PurgedTracks()) + 1;  // and "/other"
    ASSERT_EQ(Query(dir_, DbPath(), "SELECT COUNT(*) FROM plist_directory"),
              std::to_string(folders) + "\n");

    CDb db;
    ASSERT_TRUE(db.Open());
    FolderWatch watch(DbPath());
    db.RemovePlaylist(1, nullptr, true);
    const std::vector<std::int64_t> seen = watch.Stop();

    EXPECT_EQ(Query(dir_, DbPath(), "PRAGMA integrity_check"), "ok\n");
    EXPECT_EQ(
        Query(dir_, DbPath(),
              "SELECT (SELECT group_concat(guid) FROM plist_directory),"
              " (SELECT group_concat(guid) FROM plist_music_details),"
              " (SELECT group_concat(guid) FROM rating_music),"
              " (SELECT group_concat(guid) FROM plist), (SELECT COUNT(*) FROM plist_artist),"
              " (SELECT COUNT(*) FROM plist_album), (SELECT COUNT(*) FROM plist_most_played)"),
        "2|7|7|2|1|1|0\n");

    // The top-level folder goes alone with its source; the orphans follow in
    // batches.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), folders);
    EXPECT_EQ(seen.back(), 1);
    std::vector<std::int64_t> batches;
    for (std::size_t i = 1; i < seen.size(); ++i)
        if (seen[i - 1] - seen[i] > 1) batches.push_back(seen[i - 1] - seen[i]);
    ASSERT_GE(batches.size(), 2u);
    for (std::size_t i = 0; i + 1 < batches.size(); ++i)
        EXPECT_GE(batches[i], kFolderBatch) << "commit " << i;
}

}  // namespace
}  // namespace ovix::mp
