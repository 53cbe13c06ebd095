// A stored rating change moves the track between the open rating lists of
// the fixture library: it leaves the list of its old rating and joins the
// list of the new one, an old list it empties goes (playing on in the new
// one), and a list of the new rating that is open takes the track as the
// library now files it. What the lists hold is checked against the
// library's rating table, read with sqlite3.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "captured_log.h"
#include "list_test_support.h"
#include "player/core/player_posts.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_release.h"
#include "playlists/play_list.h"

namespace ovix::mp {
namespace {

class RatingLists : public testing::LibraryPlayerTest {
protected:
    void PrepareLibrary() override {
        // Three songs rated 3, one rated 4.
        Sql("DELETE FROM rating_music;"
            "INSERT INTO rating_music (guid, user, auto) SELECT guid, 3, 1 FROM "
            "(SELECT guid FROM plist_music_details ORDER BY guid LIMIT 3);"
            "INSERT INTO rating_music (guid, user, auto) SELECT guid, 4, 1 FROM "
            "(SELECT guid FROM plist_music_details ORDER BY guid LIMIT 1 OFFSET 3);");
    }
    void SetUp() override {
        LibraryPlayerTest::SetUp();
        player_.MutableRowValues().Rating = true;
    }
    // The library's songs of a rating, as sqlite3 lists them, sorted.
    std::vector<uint64_t> Rated(int32_t rating) {
        return AskIds("SELECT guid FROM rating_music WHERE user = " + std::to_string(rating));
    }
    std::vector<uint64_t> Held(uint64_t rating) {
        return LibraryPlayerTest::Held(kListRating, rating);
    }
    // The library stores the new rating, then tells the player, as the
    // rating writer does.
    void Rate(uint64_t track, int32_t rating) {
        ASSERT_TRUE(db_->SetTrackRating(track, rating));
        player_.PostRatingStored(track, rating);
        while (oxautil::EventObject* task =
                   posts::TakeFirstQueued(player_.GetTaskQueue(), kTaskRatingChanged)) {
            player_.RunTask(task);
            ReleaseTask(task);
        }
    }
};

TEST_F(RatingLists, ATrackLeavesItsOldRatingsListForTheNewOne) {
    const std::vector<uint64_t> three = Rated(3);
    ASSERT_EQ(three.size(), 3u);
    ASSERT_NE(player_.OpenPlayList(kListRating, 3, true, nullptr), nullptr);
    ASSERT_NE(player_.OpenPlayList(kListRating, 4, true, nullptr), nullptr);
    ASSERT_EQ(Held(3), three);

    Rate(three[0], 4);
    EXPECT_EQ(Held(3), Rated(3));
    EXPECT_EQ(Held(4), Rated(4));
    EXPECT_EQ(Held(4).size(), 2u);
}

TEST_F(RatingLists, AnEmptiedListGoesAndPlayingOnInItGoesOnInTheNewOne) {
    const std::vector<uint64_t> four = Rated(4);
    ASSERT_EQ(four.size(), 1u);
    CPlayList* old = player_.OpenPlayList(kListRating, 4, true, nullptr);
    ASSERT_NE(old, nullptr);
    player_.ActivatePlayList(old, false, false);
    ASSERT_EQ(player_.ActiveList(), old);

    // The new rating's list was not open: it is read with the track in it.
    Rate(four[0], 5);
    EXPECT_EQ(player_.FindPlayList(kListRating, 4), nullptr);
    CPlayList* now = player_.FindPlayList(kListRating, 5);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(player_.ActiveList(), now);
    EXPECT_EQ(Held(5), Rated(5));
    EXPECT_EQ(Held(5), four);
}

TEST_F(RatingLists, AnOpenListOfTheNewRatingTakesATrackNoOpenListHeld) {
    const std::vector<uint64_t> three = Rated(3);
    ASSERT_NE(player_.OpenPlayList(kListRating, 4, true, nullptr), nullptr);
    Rate(three[1], 4);
    EXPECT_EQ(Held(4), Rated(4));
    EXPECT_EQ(Held(4).size(), 2u);
    // The old rating's list was not open and stays so.
    EXPECT_EQ(player_.FindPlayList(kListRating, 3), nullptr);
}

// A track id is a 64-bit hash: one with its top bit set is logged as the
// number it is (as the library's other lines and sqlite3's printf('%llu')
// write it), not as a negative one.
TEST_F(RatingLists, TheFilingLineNamesATrackIdWithItsTopBitSetUnsigned) {
    const uint64_t id = 0xF00000000000002Au;
    const std::string shown = Ask("SELECT printf('%llu', " + std::to_string(int64_t(id)) + ");");
    std::vector<std::string> logged;
    {
        testing::CCapturedLog log;
        player_.PostRatingStored(id, 2);
        while (oxautil::EventObject* task =
                   posts::TakeFirstQueued(player_.GetTaskQueue(), kTaskRatingChanged)) {
            player_.RunTask(task);
            ReleaseTask(task);
        }
        logged = log.Lines();
    }
    const std::string line = "rating 2 of track " + shown + " filed in the rating lists";
    EXPECT_EQ(std::count(logged.begin(), logged.end(), line), 1)
        << (logged.empty() ? std::string("nothing logged") : logged.back());
}

}  // namespace
}  // namespace ovix::mp
