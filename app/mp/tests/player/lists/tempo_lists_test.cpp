// A stored tempo files its track into the open tempo lists of the fixture
// library, a cleared one takes it out: the range list and the exact-tempo
// list hold what the library's tempo table, read with sqlite3, says they
// hold; lists of other tempos and lists that are not open are left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "list_test_support.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"
#include "playlists/library_tree.h"
#include "playlists/play_list.h"

namespace ovix::mp {
namespace {

uint64_t ExactTempoId(int32_t bpm) {
    return (static_cast<uint64_t>(bpm) << 32) | static_cast<uint32_t>(bpm);
}

class TempoLists : public testing::LibraryPlayerTest {
protected:
    // Two songs at 120 BPM, one at 96.
    void PrepareLibrary() override {
        Sql("DELETE FROM plist_music_bpm;"
            "INSERT INTO plist_music_bpm (guid, bpm) SELECT guid, 120 FROM "
            "(SELECT guid FROM plist_music_details ORDER BY guid LIMIT 2);"
            "INSERT INTO plist_music_bpm (guid, bpm) SELECT guid, 96 FROM "
            "(SELECT guid FROM plist_music_details ORDER BY guid LIMIT 1 OFFSET 2);");
    }
    // The library's songs whose tempo lies in [low, high], as sqlite3 lists them, sorted.
    std::vector<uint64_t> Stored(int32_t low, int32_t high) {
        return AskIds("SELECT guid FROM plist_music_bpm WHERE bpm BETWEEN " + std::to_string(low) +
                      " AND " + std::to_string(high));
    }
    std::vector<uint64_t> Held(uint64_t id) { return LibraryPlayerTest::Held(kListTempo, id); }
    // The tempo worker stores the tempo (or clears it), then tells the player.
    void Analysed(uint64_t track, int32_t bpm, bool added) {
        // The library keeps ids as SQLite's signed integers.
        const std::string guid = std::to_string(static_cast<int64_t>(track));
        Sql(added ? "REPLACE INTO plist_music_bpm (guid, bpm) VALUES (" + guid + ", " +
                        std::to_string(bpm) + ")"
                  : "DELETE FROM plist_music_bpm WHERE guid = " + guid);
        struct {
            uint64_t trackId;
            uint8_t gainResult;
            uint8_t added;
            int32_t tempoBpm;
        } args{track, 0, static_cast<uint8_t>(added ? 1 : 0), bpm};
        STaskPayload<kTaskAnalysisResult>* payload = nullptr;
        oxautil::EventObject* task =
            MakeTaskOf<kTaskAnalysisResult>(BodyOf<&CPlayer::AnalysisResultTask>, &payload);
        std::memcpy(payload->args, &args, sizeof args);
        player_.RunTask(task);
        ReleaseTask(task);
    }
    uint64_t SongWithoutTempo() {
        return std::stoull(
            Ask("SELECT guid FROM plist_music_details WHERE guid NOT IN "
                "(SELECT guid FROM plist_music_bpm) ORDER BY guid LIMIT 1"));
    }
};

TEST_F(TempoLists, AStoredTempoJoinsItsRangeAndExactListsAndAClearedOneLeavesThem) {
    const libtree::STempoRange* range = libtree::FindTempoRange(120);
    ASSERT_NE(range, nullptr);
    const uint64_t rangeId = libtree::GetTempoRangeBounds(120);
    ASSERT_NE(player_.OpenPlayList(kListTempo, rangeId, true, nullptr), nullptr);
    ASSERT_NE(player_.OpenPlayList(kListTempo, ExactTempoId(120), true, nullptr), nullptr);
    ASSERT_NE(player_.OpenPlayList(kListTempo, ExactTempoId(96), true, nullptr), nullptr);
    const std::vector<uint64_t> at96 = Held(ExactTempoId(96));
    ASSERT_EQ(Held(ExactTempoId(120)).size(), 2u);
    ASSERT_EQ(Held(rangeId), Stored(range->low, range->high));

    const uint64_t song = SongWithoutTempo();
    Analysed(song, 120, true);
    EXPECT_EQ(Held(ExactTempoId(120)), Stored(120, 120));
    EXPECT_EQ(Held(ExactTempoId(120)).size(), 3u);
    EXPECT_EQ(Held(rangeId), Stored(range->low, range->high));
    EXPECT_EQ(Held(ExactTempoId(96)), at96);

    // The same result again adds no second entry.
    Analysed(song, 120, true);
    EXPECT_EQ(Held(ExactTempoId(120)).size(), 3u);

    Analysed(song, 120, false);
    EXPECT_EQ(Held(ExactTempoId(120)), Stored(120, 120));
    EXPECT_EQ(Held(rangeId), Stored(range->low, range->high));
    // The all-songs list loaded for the entry went again.
    EXPECT_EQ(player_.FindPlayList(kListAllSongs, kAllSongsListId), nullptr);
}

TEST_F(TempoLists, ATempoWithoutAnOpenListOpensNone) {
    Analysed(SongWithoutTempo(), 140, true);
    EXPECT_EQ(player_.FindPlayList(kListTempo, ExactTempoId(140)), nullptr);
    EXPECT_EQ(player_.FindPlayList(kListTempo, libtree::GetTempoRangeBounds(140)), nullptr);
}

}  // namespace
}  // namespace ovix::mp
