// Analysis results, ratings and play statistics: the sqlite3 program reads
// what was stored and writes what the caches must read back; the main thread
// answers from the caches and any other thread from the tables, and both
// agree. Rating counts leave out the tracks that disabled sources hide.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "db/cache/library_cache.h"
#include "db/db.h"
#include "db_test_support.h"

namespace ovix::mp {
namespace {

using test_support::DbFolderTest;
using test_support::Query;
using test_support::RunSqlite;
using test_support::TestHost;

struct ClockHost : TestHost {
    std::atomic<std::int64_t> now{1000};
    std::int64_t GetTimestamp() override { return now; }
};

class TrackStats : public DbFolderTest {
protected:
    void SetUp() override {
        DbFolderTest::SetUp();
        InstallHost(clock_);
        db_ = std::make_unique<CDb>();
        ASSERT_TRUE(db_->Open());
    }
    void TearDown() override {
        db_.reset();
        DbFolderTest::TearDown();
    }
    std::string Sql(const std::string& statement) { return Query(dir_, DbPath(), statement); }
    // Runs `work` on a thread that is not the main thread.
    template <class T>
    T Elsewhere(const std::function<T()>& work) {
        T result{};
        std::thread([&] { result = work(); }).join();
        return result;
    }

    ClockHost clock_;
    std::unique_ptr<CDb> db_;
};

TEST_F(TrackStats, AnalysisResultsAreStoredOnceAndReadAtOnce) {
    EXPECT_TRUE(db_->SaveDspResult(7, true, 0.5f, 0.25f));
    EXPECT_TRUE(db_->SaveDspResult(7, false, 0.75f, -0.125f));
    EXPECT_EQ(Sql("SELECT guid, ngain, dc_off, data FROM plist_music_dsp"),
              "7|0.75|-0.125|IsRMS:0;\n");
    const auto proto = db_->FindDSPProto(7);
    ASSERT_TRUE(proto.has_value());
    EXPECT_EQ(proto->gain, 0.75f);
    EXPECT_EQ(proto->dcOffset, -0.125f);
    EXPECT_EQ(proto->isRms, 0);

    EXPECT_TRUE(db_->SaveBpm(7, 128));
    EXPECT_TRUE(db_->SaveBpm(8, 90));
    EXPECT_EQ(Sql("SELECT guid, bpm FROM plist_music_bpm ORDER BY guid"), "7|128\n8|90\n");
    ASSERT_TRUE(db_->FindTrackBpm(8).has_value());
    EXPECT_EQ(db_->FindTrackBpm(8)->bpm, 90);

    db_->ClearDspResults();
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM plist_music_dsp"), "0\n");
    EXPECT_FALSE(db_->FindDSPProto(7).has_value());
}

// Counts and play counts read the same on the main thread (caches) and on
// another thread (SQL): rows the sqlite3 program wrote, then plays recorded
// here.
TEST_F(TrackStats, PlayCountsAgreeBetweenCacheAndTable) {
    RunSqlite(dir_, DbPath(),
              "INSERT INTO plist_most_played VALUES (5, 4), (6, 0);"
              "INSERT INTO plist_recently_played_v2 VALUES (5, 50);");
    auto counts = [this] {
        return std::to_string(db_->GetPlayCount(5)) + "," + std::to_string(db_->GetPlayCount(7)) +
               "," + std::to_string(db_->GetPlayCount(8)) + "," +
               std::to_string(db_->GetMostPlayedCount()) + "," +
               std::to_string(db_->GetRecentlyPlayedCount());
    };
    const std::function<std::string()> read = counts;

    db_->AddPlayCount(7);
    db_->AddPlayCount(7);
    db_->AddPlayCount(8);
    db_->AddPlayCount(5);
    EXPECT_EQ(Sql("SELECT guid, times_play FROM plist_most_played ORDER BY guid"),
              "5|5\n6|0\n7|2\n8|1\n");
    // The cache holds the row whose count is 0; the table's count skips it.
    EXPECT_EQ(counts(), "5,2,1,4,1");
    EXPECT_EQ(Elsewhere(read), "5,2,1,3,1");

    // Off the main thread nothing is recorded.
    std::thread([this] { db_->AddPlayCount(7); }).join();
    EXPECT_EQ(Sql("SELECT times_play FROM plist_most_played WHERE guid = 7"), "2\n");

    db_->RemovePlayCount(7);
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM plist_most_played WHERE guid = 7"), "0\n");
    EXPECT_EQ(counts(), "5,0,1,3,1");
    EXPECT_EQ(Elsewhere(read), "5,0,1,2,1");

    db_->ClearPlayCounts();
    db_->ClearRecentlyPlayed();
    EXPECT_EQ(counts(), "0,0,0,0,0");
    EXPECT_EQ(Elsewhere(read), "0,0,0,0,0");
}

TEST_F(TrackStats, APlayTwiceKeepsOneRowWithTheLaterTime) {
    clock_.now = 100;
    db_->AddRecentlyPlayed(9);
    clock_.now = 200;
    db_->AddRecentlyPlayed(9);
    EXPECT_EQ(Sql("SELECT guid, timestamp FROM plist_recently_played_v2"), "9|200\n");
    const CDb::SRecentProto* cached = db_->FindRecentlyPlayed(9);
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->timestamp, 200);
    EXPECT_EQ(db_->GetRecentlyPlayedCount(), 1u);
    EXPECT_EQ(Elsewhere<std::uint32_t>([this] { return db_->GetRecentlyPlayedCount(); }), 1u);

    db_->RemoveRecentlyPlayed(9);
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM plist_recently_played_v2"), "0\n");
    EXPECT_EQ(db_->FindRecentlyPlayed(9), nullptr);

    RunSqlite(dir_, DbPath(),
              "INSERT INTO plist_recently_added (guid, timestamp) VALUES (1, 1), (2, 2);");
    EXPECT_EQ(db_->GetRecentlyAddedCount(), 2u);
    db_->ClearRecentlyAdded();
    EXPECT_EQ(db_->GetRecentlyAddedCount(), 0u);
}

// Tracks 1 to 4; track 3 only a disabled source holds; track 4 carries a cue
// sheet whose cue tracks 41 and 42 are rated on their own.
TEST_F(TrackStats, RatingCountsLeaveOutHiddenTracks) {
    RunSqlite(
        dir_, DbPath(),
        "INSERT INTO plist_music_details (guid, loc, filename, cue) VALUES (1, 1, 'a', 0),"
        " (2, 1, 'b', 0), (3, 1, 'c', 0), (4, 1, 'd', 40);"
        "INSERT INTO plist_music_cue (guid, music, tracks, data, track_guids) VALUES"
        " (40, 4, 2, '', '41|42|');"
        "INSERT INTO rating_music (guid, user) VALUES (1, 3), (2, 5), (3, 3), (41, 3), (42, 0),"
        " (99, 3);");
    {
        CDb::SHiddenContent& hidden = db_->HiddenContent();
        std::lock_guard<std::mutex> guard(hidden.lock);
        hidden.tracks[3] = nullptr;
    }
    db_->ReloadRatings();
    // Track 1 and cue track 41; track 3 is hidden, 99 is not in the library.
    EXPECT_EQ(db_->CountRated(3), 2u);
    EXPECT_EQ(db_->CountRated(5), 1u);
    EXPECT_EQ(db_->GetRating(3), 3);
    EXPECT_EQ(Elsewhere<std::int32_t>([this] { return db_->GetRating(2); }), 5);
    EXPECT_EQ(db_->GetRating(77), 0);
    // Elsewhere the cache is not read.
    EXPECT_EQ(Elsewhere<std::uint32_t>([this] { return db_->CountRated(3); }), 0u);

    // Rating 0: the rows go, the cache keeps its entries.
    db_->ClearRating(0);
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM rating_music WHERE user = 0"), "0\n");
    db_->ClearRating(3);
    EXPECT_EQ(Sql("SELECT guid FROM rating_music ORDER BY guid"), "2\n");
    EXPECT_EQ(db_->CountRated(3), 0u);
    EXPECT_EQ(db_->CountRated(5), 1u);

    // Unrated: the visible tracks without a stored rating, track 1 and both
    // cue tracks of track 4 (3 is hidden, 2 keeps its rating).
    db_->ReloadRatings();
    EXPECT_EQ(db_->CountRated(0), 3u);
}

// The main thread answers a track's rating from the cache, so a row written
// behind its back stays unseen until the cache reloads; any other thread
// reads the table.
TEST_F(TrackStats, CachedRatingIsTheCacheOnTheMainThreadAndTheTableElsewhere) {
    RunSqlite(dir_, DbPath(), "INSERT INTO rating_music (guid, user) VALUES (5, 4), (6, 2);");
    db_->ReloadRatings();
    RunSqlite(dir_, DbPath(),
              "UPDATE rating_music SET user = 1 WHERE guid = 5;"
              "INSERT INTO rating_music (guid, user) VALUES (8, 3);");
    const struct {
        std::uint64_t track;
        std::int32_t mainThread;
        std::int32_t elsewhere;
    } cases[] = {{5, 4, 1}, {6, 2, 2}, {8, 0, 3}, {77, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(db_->FindCachedRating(c.track), c.mainThread) << c.track;
        EXPECT_EQ(Elsewhere<std::int32_t>([&] { return db_->FindCachedRating(c.track); }),
                  c.elsewhere)
            << c.track;
    }
    db_->ReloadRatings();
    EXPECT_EQ(db_->FindCachedRating(5), 1);
    EXPECT_EQ(db_->FindCachedRating(8), 3);
}

}  // namespace
}  // namespace ovix::mp
