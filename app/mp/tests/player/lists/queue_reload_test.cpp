// The library reload after a source change lets every open list go, the
// play queue with them: the queue's settings row is read again, so the
// queue stands open right after with the tracks the library stores for it
// (read with sqlite3), in their stored order; what was queued since the
// last save is stored first and stays.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "list_test_support.h"
#include "playlists/list_kinds.h"
#include "playlists/play_list.h"

namespace ovix::mp {
namespace {

constexpr uint64_t kQueue = 6;

class QueueReload : public testing::LibraryPlayerTest {
protected:
    // The queue holds the library's third and first songs, in that order.
    void StoreQueue() {
        Sql("DELETE FROM settings WHERE name = 'SETTING__QUEUE';"
            "INSERT INTO settings (name, version, data) VALUES ('SETTING__QUEUE', 1, '6');"
            "DELETE FROM plist_queue_music_v2;"
            "INSERT INTO plist_queue_music_v2 (queue, music, sorder) SELECT 6, guid, 0 FROM "
            "(SELECT guid FROM plist_music_details ORDER BY guid LIMIT 1 OFFSET 2);"
            "INSERT INTO plist_queue_music_v2 (queue, music, sorder) SELECT 6, guid, 1 FROM "
            "(SELECT guid FROM plist_music_details ORDER BY guid LIMIT 1);");
    }
    std::vector<uint64_t> Stored() {
        std::vector<uint64_t> ids;
        std::istringstream lines(
            Ask("SELECT music FROM plist_queue_music_v2 WHERE queue = 6 ORDER BY sorder"));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) ids.push_back(std::stoull(line));
        return ids;
    }
    std::vector<uint64_t> Held() {
        std::vector<uint64_t> ids;
        CPlayList* queue = player_.FindPlayList(kListQueue, kQueue);
        if (queue == nullptr) return ids;
        PLPosition at;
        for (bool more = queue->FirstPosition(at); more; more = queue->NextPosition(at, at))
            if (PLEntry* entry = queue->EntryAt(at)) ids.push_back(entry->id);
        return ids;
    }
};

TEST_F(QueueReload, TheQueueStandsOpenAfterTheReloadWithItsStoredTracks) {
    StoreQueue();
    ASSERT_EQ(Stored().size(), 2u);
    // Not open before the reload: the queue comes from its stored rows.
    ASSERT_EQ(player_.FindPlayList(kListQueue, kQueue), nullptr);
    player_.ReloadAfterSourcesChanged(std::set<uint32_t>{});
    EXPECT_EQ(Held(), Stored());
    EXPECT_EQ(Held().size(), 2u);
}

// A song queued after the queue was opened is held in memory only, until
// the next save: the reload keeps it, and the library stores it.
TEST_F(QueueReload, ASongQueuedSinceTheLastSaveOutlivesTheReload) {
    StoreQueue();
    CPlayList* queue = player_.FindQueuePlayList(kQueue, true);
    ASSERT_NE(queue, nullptr);
    ASSERT_TRUE(queue->LoadFromLibrary(kListQueue, kQueue, 0));
    CPlayList all;
    ASSERT_TRUE(all.LoadFromLibrary(kListAllSongs, 0, 0));
    PLPosition at;
    ASSERT_TRUE(all.FirstPosition(at));
    PLEntry* song = all.EntryAt(at);
    ASSERT_NE(song, nullptr);
    ASSERT_TRUE(queue->AddEntry(song, true));
    const std::vector<uint64_t> queued = Held();
    ASSERT_EQ(queued.size(), 3u);
    ASSERT_EQ(Stored().size(), 2u);
    player_.ReloadAfterSourcesChanged(std::set<uint32_t>{});
    EXPECT_EQ(Held(), queued);
    EXPECT_EQ(Stored(), queued);
}

}  // namespace
}  // namespace ovix::mp
