// The analysis-result caches (normalisation values, tempo with its memoised
// range counts) and the play-statistics caches on rows the sqlite3 program
// wrote; and an analysis thread changing the shared caches while the main
// thread reads them (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cache_test_support.h"

namespace ovix::mp {
namespace {

using test_support::CacheTest;

// The maximum goes in the high 32 bits and the minimum in the low 32, so (100, 120) becomes
// 0x0000007800000064. Both pass through uint32_t first: a minimum of -1 would otherwise
// sign-extend and overwrite the maximum's half. (-1, 0) gives 0x00000000FFFFFFFF.
std::int64_t BpmRangeKey(std::int32_t minimum, std::int32_t maximum) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<std::uint32_t>(maximum))
                                         << 32 |
                                     static_cast<std::uint32_t>(minimum));
}

using AnalysisCacheTest = CacheTest;

// The data text is a list of key:value fields ended by semicolons. Only an IsRMS field with a
// value other than 0 sets the flag; the bare word, an unrelated key or an empty text leaves it
// false, and empty or foreign fields around it do no harm.
TEST_F(AnalysisCacheTest, NormalisationRecordsReadGainOffsetAndTheRmsKey) {
    struct Case {
        int guid;
        const char* data;
        bool rms;
    };
    const Case cases[] = {
        {1, "IsRMS:1;", true},      {2, "IsRMS", false},
        {3, "Other:1;", false},     {4, "Foo:0;IsRMS:true;", true},
        {5, "IsRMS:1:more;", true}, {6, "IsRMS:0", false},
        {7, ";;IsRMS:yes", true},   {8, "", false},
    };
    std::string rows;
    for (const Case& c : cases)
        rows += "INSERT INTO plist_music_dsp (guid, ngain, dc_off, data) VALUES (" +
                std::to_string(c.guid) + ", 0.5, -0.25, '" + c.data + "');";
    // Row 9 leaves out dc_off and data, to show that a missing offset still yields a record.
    Sql(rows + "INSERT INTO plist_music_dsp (guid, ngain) VALUES (9, 2.0);");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        const std::optional<CDb::SDSPProto> proto = db->FindDSPProto(c.guid);
        ASSERT_TRUE(proto.has_value());
        EXPECT_EQ(proto->isRms, c.rms);
        // 0.5 and -0.25 are exact in binary, so comparing floats for equality holds here.
        EXPECT_EQ(proto->gain, 0.5f);
        EXPECT_EQ(proto->dcOffset, -0.25f);
    }
    EXPECT_EQ(db->FindDSPProto(9)->dcOffset, 0.0f);  // NULL reads as 0
    EXPECT_FALSE(db->FindDSPProto(10).has_value());
    db->RemoveDSPProto(1);
    EXPECT_FALSE(db->FindDSPProto(1).has_value());
}

// The setters run before anything has read the tables. If a setter only filled an empty cache and
// left it counted as loaded, rows 1 and 2 would vanish from every later lookup.
TEST_F(AnalysisCacheTest, SettersOnAnUnreadCacheKeepTheStoredValuesVisible) {
    Sql("INSERT INTO plist_music_dsp (guid, ngain, dc_off) VALUES (1, 0.5, 0), (2, 0.7, 0);"
        "INSERT INTO plist_music_bpm (guid, bpm) VALUES (1, 90), (2, 128);");
    db->SetDSPProto(3, {0.9f, 0.1f, true});
    db->SetTrackBpm(3, 100);
    EXPECT_EQ(db->FindDSPProto(1)->gain, 0.5f);
    EXPECT_EQ(db->FindDSPProto(3)->gain, 0.9f);
    EXPECT_TRUE(db->FindDSPProto(3)->isRms);
    EXPECT_EQ(db->FindTrackBpm(2)->bpm, 128);
    EXPECT_EQ(db->FindTrackBpm(3)->bpm, 100);
    // Two tempos from the table and the one just set.
    EXPECT_EQ(db->LoadBpm().Records().size(), 3u);

    // Cleared, the caches read the table again; the library reset leaves them.
    db->ClearLibraryCache();
    // Record 3 exists only in memory, so finding it here proves the records survived the library
    // reset.
    EXPECT_TRUE(db->FindDSPProto(3).has_value());
    db->ClearDSPProtos();
    db->ClearBpmCache();
    // The setters never wrote to the tables: once the caches are read again, id 3 is gone while
    // row 2 is still there.
    EXPECT_FALSE(db->FindDSPProto(3).has_value());
    EXPECT_FALSE(db->FindTrackBpm(3).has_value());
    EXPECT_EQ(db->FindTrackBpm(2)->bpm, 128);
}

// The tempos sit on and just outside the bounds: 100, 110 and 120 fall in the range, 99 and 121 do
// not, so inRange is 3 of 8. The -5 row shows that an unrestricted range counts negative tempos
// too.
TEST_F(AnalysisCacheTest, RangeCountsMatchTheTableAndAreMemoisedUntilATempoChanges) {
    Sql("INSERT INTO plist_music_bpm (guid, bpm) VALUES "
        "(1, 60), (2, 99), (3, 100), (4, 110), (5, 120), (6, 121), (7, 180), (8, -5);");
    const long all = AskNumber("SELECT count(*) FROM plist_music_bpm");
    const long inRange =
        AskNumber("SELECT count(*) FROM plist_music_bpm WHERE bpm BETWEEN 100 AND 120");
    // A minimum of -1 lifts the restriction whatever the maximum is; with 500 as an upper bound
    // alone the result is still all 8.
    EXPECT_EQ(db->CountTracksInBpmRange(BpmRangeKey(-1, 0)), all);
    EXPECT_EQ(db->CountTracksInBpmRange(BpmRangeKey(-1, 500)), all);
    EXPECT_EQ(db->CountTracksInBpmRange(BpmRangeKey(100, 120)), inRange);
    EXPECT_EQ(db->CountTracksInBpmRange(BpmRangeKey(120, 100)), all);  // maximum below minimum

    std::vector<std::uint64_t> ids;
    EXPECT_EQ(db->GetTracksInBpmRange(ids, BpmRangeKey(100, 120)), inRange);
    // Compared as sets because the order of the ids is not promised; the returned count above
    // would expose a duplicate that the set hides.
    std::set<std::uint64_t> got(ids.begin(), ids.end());
    std::set<std::uint64_t> expected;
    std::istringstream rows(Ask("SELECT guid FROM plist_music_bpm WHERE bpm BETWEEN 100 AND 120"));
    for (std::string line; std::getline(rows, line);) expected.insert(std::stoull(line));
    EXPECT_EQ(got, expected);
    EXPECT_EQ(db->GetTracksInBpmRange(ids, BpmRangeKey(-1, 0)), all);

    // A row the cache does not know leaves the memoised counts as they were.
    Sql("INSERT INTO plist_music_bpm (guid, bpm) VALUES (20, 115);");
    db->RemoveTrackBpm(999);
    // The table now has four tempos from 100 to 120, but row 20 arrived after the cache was read,
    // so the answer stays 3.
    EXPECT_EQ(db->CountTracksInBpmRange(BpmRangeKey(100, 120)), inRange);
    EXPECT_EQ(db->CountTracksInBpmRange(BpmRangeKey(120, 100)), all);
    // A changed tempo drops them: counted again.
    db->SetTrackBpm(1, 105);
    // Track 1 moves from 60 to 105 and enters the range, 3 to 4; a count kept from before would
    // still say 3.
    EXPECT_EQ(db->CountTracksInBpmRange(BpmRangeKey(100, 120)), inRange + 1);
    db->RemoveTrackBpm(1);
    EXPECT_EQ(db->CountTracksInBpmRange(BpmRangeKey(100, 120)), inRange);
    db->ClearLibraryCache();  // empties only the memo
    // Seven: the eight records first read less track 1. Row 20 is still unseen, which shows that
    // the tempo records were not read again.
    EXPECT_EQ(db->CountTracksInBpmRange(BpmRangeKey(-1, 0)), all - 1);
}

TEST_F(AnalysisCacheTest, PlayStatisticsListNewestAndMostPlayedFirstKeepingTableOrderOnTies) {
    Sql("INSERT INTO plist_recently_played_v2 (guid, timestamp) VALUES "
        "(1, 100), (2, 300), (3, 200), (4, 300);"
        "INSERT INTO plist_most_played (guid, times_play) VALUES (1, 5), (2, 9), (3, 5);");
    auto tracks = [](const auto& list) {
        std::string out;
        for (const auto* r : list) out += std::to_string(r->track) + " ";
        return out;
    };
    // Tracks 2 and 4 share timestamp 300 and keep their table order, as tracks 1 and 3 do below
    // with 5 plays each.
    EXPECT_EQ(tracks(*db->GetRecentlyPlayed()), "2 4 3 1 ");
    EXPECT_EQ(tracks(*db->GetMostPlayed()), "2 1 3 ");
    EXPECT_EQ(db->FindRecentlyPlayed(3)->timestamp, 200);
    EXPECT_EQ(db->FindMostPlayed(2)->playCount, 9u);

    // A play: new records at the front, known ones in place.
    EXPECT_EQ(db->AddRecentlyPlayedEntry(9, 400)->timestamp, 400);
    // For a known track the passed count is ignored: track 3 keeps its 5 plays and its place.
    EXPECT_EQ(db->AddMostPlayedEntry(3, 1)->playCount, 5u);
    EXPECT_EQ(db->AddMostPlayedEntry(8, 1)->playCount, 1u);
    EXPECT_EQ(tracks(*db->GetRecentlyPlayed()), "9 2 4 3 1 ");
    // Track 8 leads with a single play, since adding puts a new record in front without sorting
    // the list again.
    EXPECT_EQ(tracks(*db->GetMostPlayed()), "8 2 1 3 ");
    db->RemoveRecentlyPlayedEntry(4);
    db->RemoveMostPlayedEntry(2);
    // Removing a track that has no record changes nothing.
    db->RemoveMostPlayedEntry(77);
    EXPECT_EQ(tracks(*db->GetRecentlyPlayed()), "9 2 3 1 ");
    EXPECT_EQ(db->FindMostPlayed(2), nullptr);

    db->ClearLibraryCache();
    // Track 9 is gone and track 4 is back: adding and removing entries changed only the cache, and
    // the table decides again after the reset.
    EXPECT_EQ(tracks(*db->GetRecentlyPlayed()), "2 4 3 1 ");
    db->DropMostPlayedCache();
    Sql("DELETE FROM plist_most_played;");
    EXPECT_TRUE(db->GetMostPlayed()->empty());
}

// The analysis worker stores and removes results while the main thread reads
// them and counts ranges; every read sees a whole record or none.
TEST_F(AnalysisCacheTest, AnAnalysisThreadChangesResultsWhileTheMainThreadReadsThem) {
    Sql("INSERT INTO plist_music_dsp (guid, ngain, dc_off) VALUES (1, 0.5, 0.5);"
        "INSERT INTO plist_music_bpm (guid, bpm) VALUES (1, 120);");
    constexpr int kRounds = 3000;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < kRounds; ++i) {
            // Ids 2 to 17, the same sixteen the main thread reads, so both threads keep meeting on
            // the same records. Row 1 is left alone for the check at the end.
            const std::uint64_t id = 2 + static_cast<std::uint64_t>(i % 16);
            const float v = static_cast<float>(i);
            // Gain and offset get the same value, so a reader that caught a half-written record
            // would see them differ.
            db->SetDSPProto(id, {v, v, (i & 1) != 0});
            db->SetTrackBpm(id, i);
            if (i % 3 == 0) {
                db->RemoveDSPProto(id);
                db->RemoveTrackBpm(id);
            }
            // Clearing now and then makes the cache load from the table again while the other
            // thread is counting.
            if (i % 500 == 0) db->ClearBpmCache();
        }
        done = true;
    });
    std::uint64_t reads = 0;
    // Runs until the worker has finished and at least kRounds reads are done, so a fast worker
    // cannot cut the reading short.
    while (!done || reads < kRounds) {
        const std::uint64_t id = 2 + reads % 16;
        if (const auto proto = db->FindDSPProto(id)) {
            EXPECT_EQ(proto->gain, proto->dcOffset);
        }
        if (const auto bpm = db->FindTrackBpm(id)) {
            EXPECT_GE(bpm->bpm, 0);
        }
        // The changing maximum asks for ever new ranges; those below 100 are inverted and take the
        // unrestricted path.
        db->CountTracksInBpmRange(BpmRangeKey(100, static_cast<std::int32_t>(reads % 2000)));
        std::vector<std::uint64_t> ids;
        db->GetTracksInBpmRange(ids, BpmRangeKey(-1, 0));
        {
            // The inner braces end the view before the next round starts.
            const CDb::BpmView view = db->LoadBpm();
            for (const auto& entry : view.Records()) EXPECT_NE(entry.first, 0u);
        }
        ++reads;
    }
    // The worker uses done and db by reference, so it must be joined before the test returns. Keep
    // to EXPECT in the loop above: a failing ASSERT would return early and destroy a joinable
    // thread, which terminates the program.
    worker.join();
    EXPECT_EQ(db->FindDSPProto(1)->gain, 0.5f);
}

}  // namespace
}  // namespace ovix::mp
