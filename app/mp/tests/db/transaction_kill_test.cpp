// A writer killed at any moment loses only the transaction it had not yet
// committed: a child process writes tracks in transaction scopes of 500 and
// reports each commit on a pipe; the parent kills it (SIGKILL) at a random
// time, and the sqlite3 program then finds the file intact and every
// reported batch whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "db/db.h"
#include "db_test_support.h"

namespace ovix::mp {
namespace {

using test_support::DbFolderTest;
using test_support::Query;
using test_support::RunSqlite;

constexpr int kRuns = 50;
constexpr int kBatch = 500;
// Batch numbers of run r start at r * kBatchesPerRun.
constexpr std::int64_t kBatchesPerRun = 100000;
// Reported once the child's library is open: the kill time counts from here.
constexpr std::int64_t kReady = -1;

// The child: connects to the library as the database object does (write-ahead
// journal, synchronous NORMAL), without the rest of its open, and commits
// batches until it is killed.
[[noreturn]] void WriteBatches(const std::string& path, int report, std::int64_t first_batch) {
    CDb layer;  // starts the database layer
    const test_support::DevicePtr device = test_support::ConnectRaw(path, true);
    if (device == nullptr) ::_exit(2);
    sql::Execute(device.get(), "PRAGMA journal_mode = WAL");
    sql::Execute(device.get(), "PRAGMA synchronous = NORMAL");
    if (::write(report, &kReady, sizeof kReady) != sizeof kReady) ::_exit(4);
    for (std::int64_t batch = first_batch; batch < first_batch + kBatchesPerRun; ++batch) {
        CDb::TransactionScope scope(device.get());
        for (int i = 0; i < kBatch; ++i) {
            const std::int64_t track = batch * kBatch + i;
            sql::Query details;
            details
                .Set(
                    "INSERT INTO plist_music_details (guid, loc, filename) VALUES (?, ?, "
                    "'track.flac')")
                .Bind(track)
                .Bind(batch);
            sql::ExecuteQuery(device.get(), details);
            sql::Query link;
            link.Set("INSERT INTO plist_music (guid, plist) VALUES (?, 1)").Bind(track);
            sql::ExecuteQuery(device.get(), link);
        }
        if (scope.End() != sql::result::ok) ::_exit(3);
        if (::write(report, &batch, sizeof batch) != sizeof batch) ::_exit(4);
    }
    ::_exit(0);
}

class KilledWriter : public DbFolderTest {};

TEST_F(KilledWriter, EveryReportedBatchSurvivesAKill) {
    {
        // The schema, and a source that owns every track.
        CDb db;
        ASSERT_TRUE(db.Open());
    }
    RunSqlite(dir_, DbPath(), "INSERT INTO plist (guid, name, data) VALUES (1, 'S', '');");
    std::mt19937 random(20261218);
    std::uniform_int_distribution<int> delay_ms(0, 20);
    std::set<std::int64_t> reported;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE(run);
        int pipe_ends[2];
        ASSERT_EQ(::pipe(pipe_ends), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipe_ends[0]);
            WriteBatches(DbPath(), pipe_ends[1], run * kBatchesPerRun);
        }
        ::close(pipe_ends[1]);
        std::int64_t batch = 0;
        ASSERT_EQ(::read(pipe_ends[0], &batch, sizeof batch), static_cast<ssize_t>(sizeof batch));
        ASSERT_EQ(batch, kReady);
        // Two runs in three let the child commit once or twice first, however
        // fast it writes; then the kill falls at a random point.
        for (int commits = run % 3; commits > 0; --commits) {
            ASSERT_EQ(::read(pipe_ends[0], &batch, sizeof batch),
                      static_cast<ssize_t>(sizeof batch));
            reported.insert(batch);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status)) << "the child ended on its own: " << status;
        while (::read(pipe_ends[0], &batch, sizeof batch) == sizeof batch) reported.insert(batch);
        ::close(pipe_ends[0]);
    }

    EXPECT_EQ(Query(dir_, DbPath(), "PRAGMA integrity_check"), "ok\n");
    // Every batch in the file is whole, and every reported one is there.
    std::istringstream rows(Query(
        dir_, DbPath(), "SELECT loc, COUNT(*) FROM plist_music_details GROUP BY loc ORDER BY loc"));
    std::map<std::int64_t, int> stored;
    std::string line;
    while (std::getline(rows, line)) {
        const std::size_t bar = line.find('|');
        ASSERT_NE(bar, std::string::npos) << line;
        stored[std::stoll(line.substr(0, bar))] = std::stoi(line.substr(bar + 1));
    }
    for (const auto& [batch, count] : stored) EXPECT_EQ(count, kBatch) << "batch " << batch;
    for (std::int64_t batch : reported) EXPECT_EQ(stored.count(batch), 1u) << "batch " << batch;
    EXPECT_FALSE(reported.empty());
    // Some kills must have come between commits for the test to mean much.
    std::set<std::int64_t> runs;
    for (std::int64_t batch : reported) runs.insert(batch / kBatchesPerRun);
    EXPECT_GT(runs.size(), static_cast<std::size_t>(kRuns / 2)) << reported.size();
}

}  // namespace
}  // namespace ovix::mp
