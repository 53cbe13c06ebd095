// Leaving a play list keeps where it stood (its resume text and shuffle
// order, read back with the sqlite3 program); opening it again by its
// reference puts it back at that entry, in that order, and makes it active.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/cache/library_cache.h"
#include "list_test_support.h"
#include "player/playback/playback_part_data.h"
#include "player/state/settings_block.h"
#include "playlists/play_list.h"
#include "playlists/resume_refs.h"
#include "ui/screens/main/main_screen_controls.h"

namespace ovix::mp {
namespace {

class ListResume : public testing::LibraryPlayerTest {
protected:
    static std::vector<int64_t> ShuffleIds(const CPlayList& list) {
        std::vector<int64_t> ids;
        for (const PLEntry* entry : list.shuffleHistory)
            ids.push_back(static_cast<int64_t>(entry->id));
        return ids;
    }
    static std::string Joined(const std::vector<int64_t>& ids) {
        std::string text;
        for (int64_t id : ids) text += std::to_string(id) + "|";
        return text;
    }
};

TEST_F(ListResume, LeavingAListKeepsItsEntryPositionAndShuffleOrder) {
    player_.MutableSettings().Shuffle = true;
    const uint64_t albumId = (*db_->GetAlbums())[0]->guid;
    CPlayList* list = player_.OpenPlayList(kListAlbum, albumId, true, nullptr);
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->GetEntryCount(), 3u);
    player_.ActivatePlayList(list, false, true);
    ASSERT_EQ(list->shuffle, 1);
    // Two steps into the shuffle, a quarter into the entry.
    list->MoveNext(kPlaybackOrder);
    PLEntry* entry = list->MoveNext(kPlaybackOrder);
    ASSERT_NE(entry, nullptr);
    entry->duration = 200000;
    entry->add_ref();
    player_.PlaybackPart().SetCurrentEntry(entry);
    // The position refresh's last times: 50 s played, 150 s to go.
    player_.PlaybackPart().PlaybackInfo().positionMs = 50000;
    player_.PlaybackPart().PlaybackInfo().remainingMs = 150000;
    const std::vector<int64_t> order = ShuffleIds(*list);
    ASSERT_EQ(order.size(), 3u);
    const std::string reference =
        "PGUID:" + std::to_string(static_cast<int64_t>(albumId)) +
        ";PTYPE:5;EGUID:" + std::to_string(static_cast<int64_t>(entry->id)) + ";EPRGR:2500";

    player_.ActivatePlayList(nullptr, false, false);
    player_.PlaybackPart().SetCurrentEntry(nullptr);
    entry->release();
    EXPECT_EQ(Ask("SELECT guid, type, lguid, data, shuffle FROM plist_progress"),
              std::to_string(static_cast<int64_t>(albumId)) + "|5|" +
                  std::to_string(static_cast<int64_t>(list->key)) + "|" + reference + "|" +
                  Joined(order));

    // Gone from memory, back by its reference.
    player_.ReleasePlayList(list, nullptr);
    ASSERT_TRUE(player_.OpenLists().empty());
    player_.OpenPlayListByRef(reference.c_str(), false);
    CPlayList* back = player_.FindPlayList(kListAlbum, albumId);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(player_.ActiveList(), back);
    EXPECT_TRUE(player_.UnresolvedListRef().empty());
    ASSERT_NE(back->GetCurrentEntry(), nullptr);
    EXPECT_EQ(static_cast<int64_t>(back->GetCurrentEntry()->id), order.back());
    EXPECT_EQ(back->shuffle, 1);
    EXPECT_EQ(ShuffleIds(*back), order);
    SResumeReference parsed;
    ASSERT_TRUE(ParseResumeReference(parsed, back->resumeText));
    EXPECT_EQ(parsed.progress, 2500);
    EXPECT_EQ(parsed.entryId, order.back());

    // The active list is not opened again unless forced.
    back->resumeText = "changed";
    player_.OpenPlayListByRef(reference.c_str(), false);
    EXPECT_EQ(back->resumeText, "changed");
    player_.OpenPlayListByRef(reference.c_str(), true);
    EXPECT_NE(back->resumeText, "changed");
    EXPECT_EQ(player_.ActiveList(), back);
}

TEST_F(ListResume, AnUnresolvableReferenceIsKeptUntilOneResolves) {
    // A year the library does not have.
    const std::string missing = "PGUID:808464432;PTYPE:12;EGUID:9;EPRGR:0";
    player_.OpenPlayListByRef(missing.c_str(), false);
    EXPECT_EQ(player_.UnresolvedListRef(), missing);
    EXPECT_EQ(player_.ActiveList(), nullptr);

    const uint64_t albumId = (*db_->GetAlbums())[0]->guid;
    const std::string found =
        "PGUID:" + std::to_string(static_cast<int64_t>(albumId)) + ";PTYPE:5;EGUID:9;EPRGR:0";
    player_.OpenPlayListByRef(found.c_str(), false);
    EXPECT_TRUE(player_.UnresolvedListRef().empty());
    EXPECT_NE(player_.FindPlayList(kListAlbum, albumId), nullptr);
}

TEST_F(ListResume, TheStoredListPositionIsTheLastListOnceWhenNothingIsOpen) {
    // The list position the settings load handed over: an album at its
    // second song.
    const uint64_t albumId = (*db_->GetAlbums())[0]->guid;
    CPlayList* probe = player_.OpenPlayList(kListAlbum, albumId, true, nullptr);
    ASSERT_NE(probe, nullptr);
    ASSERT_GE(probe->GetEntryCount(), 2u);
    probe->Rewind();
    const PLEntry* entry = probe->MoveNext(kPlaybackOrder);
    ASSERT_NE(entry, nullptr);
    const int64_t second = static_cast<int64_t>(entry->id);
    player_.ReleasePlayList(probe, nullptr);
    ASSERT_TRUE(player_.OpenLists().empty());
    player_.SetSavedListPos("PGUID:" + std::to_string(static_cast<int64_t>(albumId)) +
                            ";PTYPE:5;EGUID:" + std::to_string(second) + ";EPRGR:0");

    CPlayList* last = ui::FindLastPlayList(player_);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last, player_.FindPlayList(kListAlbum, albumId));
    EXPECT_EQ(player_.ActiveList(), last);
    ASSERT_NE(last->GetCurrentEntry(), nullptr);
    EXPECT_EQ(static_cast<int64_t>(last->GetCurrentEntry()->id), second);
    EXPECT_TRUE(player_.SavedListPos().empty());

    // Used once: with the list gone again, nothing brings it back.
    player_.ActivatePlayList(nullptr, false, false);
    player_.ReleasePlayList(last, nullptr);
    EXPECT_EQ(ui::FindLastPlayList(player_), nullptr);

    // A stored position that names nothing the library has opens nothing.
    player_.SetSavedListPos("PGUID:808464432;PTYPE:12;EGUID:9;EPRGR:0");
    EXPECT_EQ(ui::FindLastPlayList(player_), nullptr);
    EXPECT_TRUE(player_.SavedListPos().empty());
}

TEST_F(ListResume, AnEmptiedListLeavesNoProgress) {
    const uint64_t albumId = (*db_->GetAlbums())[0]->guid;
    CPlayList* list = player_.OpenPlayList(kListAlbum, albumId, true, nullptr);
    ASSERT_NE(list, nullptr);
    player_.ActivatePlayList(list, false, false);
    player_.ActivatePlayList(nullptr, false, false);
    ASSERT_EQ(Ask("SELECT COUNT(*) FROM plist_progress"), "1");

    // Emptied while active: selecting it deactivates it and its row goes.
    player_.ActivatePlayList(list, false, false);
    list->Clear();
    player_.SelectPlayList(list, true, false);
    EXPECT_EQ(player_.ActiveList(), nullptr);
    EXPECT_EQ(Ask("SELECT COUNT(*) FROM plist_progress"), "0");
}

}  // namespace
}  // namespace ovix::mp
