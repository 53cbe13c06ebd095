// The library as a generated queue's prompt describes it, against what
// sqlite3 reads from the library file, and a reply's track ids made the
// queue: numbers the prompt's map holds stand for their tracks, others are
// taken as track ids, anything else is skipped, and the order holds.
#include <gtest/gtest.h>
#include <json/json.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "list_test_support.h"
#include "player/core/player_posts.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"
#include "playlists/list_kinds.h"
#include "playlists/play_list.h"
#include "util/documents/json_text.h"

namespace ovix::mp {
namespace {

constexpr uint64_t kGeneratedQueue = 6;

class GeneratedQueue : public testing::LibraryPlayerTest {
protected:
    std::vector<std::string> Rows(const std::string& query) {
        std::vector<std::string> rows;
        std::istringstream lines(Ask(query));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) rows.push_back(line);
        return rows;
    }
    std::vector<uint64_t> Held() {
        std::vector<uint64_t> ids;
        CPlayList* queue = player_.FindPlayList(kListQueue, kGeneratedQueue);
        if (queue == nullptr) return ids;
        PLPosition at;
        for (bool more = queue->FirstPosition(at); more; more = queue->NextPosition(at, at))
            if (PLEntry* entry = queue->EntryAt(at)) ids.push_back(entry->id);
        return ids;
    }
    static Json::Value Parse(const std::string& text) {
        Json::Value value;
        EXPECT_TRUE(util::ParseJsonText(text, value)) << text;
        return value;
    }
};

TEST_F(GeneratedQueue, ThePromptListsEveryTrackWithItsTextsAndAShortNumber) {
    Json::Value library;
    Json::Value replyTemplate;
    CPlayer::TrackIdMap idMap;
    ASSERT_TRUE(player_.BuildLibraryJson(library, replyTemplate, idMap));
    const Json::Value& tracks = library["tracks"];
    // Every song once; a cue sheet's file stands as its sheet's tracks,
    // which come on top.
    const std::string songs = Ask("SELECT count(*) FROM plist_music_details WHERE cue = 0");
    ASSERT_GT(tracks.size(), std::stoul(songs));
    ASSERT_EQ(replyTemplate["track_ids"].size(), tracks.size());
    ASSERT_EQ(idMap.size(), tracks.size());
    std::set<uint64_t> mapped;
    std::multiset<std::string> titles;
    for (Json::ArrayIndex i = 0; i < tracks.size(); ++i) {
        EXPECT_EQ(tracks[i]["id"].asUInt(), i + 1);
        EXPECT_EQ(replyTemplate["track_ids"][i].asUInt(), i + 1);
        mapped.insert(idMap.at(i + 1));
        titles.insert(tracks[i]["title"].asString());
    }
    for (const std::string& row : Rows(
             "SELECT m.guid || '|' || m.title || '|' || coalesce(a.name, '') FROM "
             "plist_music_details m LEFT JOIN plist_album a ON m.album = a.guid WHERE m.cue = 0")) {
        const size_t bar = row.find('|');
        const size_t bar2 = row.find('|', bar + 1);
        const uint64_t guid = std::stoull(row.substr(0, bar));
        const std::string title = row.substr(bar + 1, bar2 - bar - 1);
        EXPECT_EQ(mapped.count(guid), 1u) << row;
        // A song stored without a title (" ") shows its file's name.
        if (title != " ") {
            EXPECT_GE(titles.count(title), 1u) << row;
        }
        // The track's album as the library's album table names it.
        for (const auto& [number, id] : idMap) {
            if (id != guid) continue;
            const std::string album = row.substr(bar2 + 1);
            if (!album.empty()) {
                EXPECT_EQ(tracks[number - 1]["album"].asString(), album) << row;
            }
        }
    }
}

TEST_F(GeneratedQueue, AReplysTrackIdsBecomeTheQueueInOrder) {
    const std::vector<std::string> guids =
        Rows("SELECT guid FROM plist_music_details ORDER BY guid");
    ASSERT_GE(guids.size(), 3u);
    const uint64_t a = std::stoull(guids[0]), b = std::stoull(guids[1]), c = std::stoull(guids[2]);
    const CPlayer::TrackIdMap map = {{3, a}, {1, c}};
    // [3, b, "x", 1, 7.5e30, -1]: 3 and 1 through the map, b as it is; a
    // text, a number past 64 bits and a negative one name no track.
    const std::string reply =
        "{\"track_ids\": [3, " + std::to_string(b) + ", \"x\", 1, 7.5e30, -1]}";
    EXPECT_TRUE(player_.ApplyGeneratedQueue(Parse(reply), map));
    EXPECT_EQ(Held(), (std::vector<uint64_t>{a, b, c}));

    // A second reply replaces the queue.
    EXPECT_TRUE(player_.ApplyGeneratedQueue(Parse("{\"track_ids\": [" + guids[2] + "]}"), {}));
    EXPECT_EQ(Held(), (std::vector<uint64_t>{c}));
    // Not an array: true, nothing changes; no "track_ids": false.
    EXPECT_TRUE(player_.ApplyGeneratedQueue(Parse(R"({"track_ids": 5})"), {}));
    EXPECT_EQ(Held(), (std::vector<uint64_t>{c}));
    EXPECT_FALSE(player_.ApplyGeneratedQueue(Parse(R"({"tracks": [1]})"), {}));
    EXPECT_FALSE(player_.ApplyGeneratedQueue(Parse("[1]"), {}));
    EXPECT_EQ(Held(), (std::vector<uint64_t>{c}));
}

TEST_F(GeneratedQueue, TheReplyTaskMakesTheQueueFromTheRequestsMap) {
    const std::vector<std::string> guids =
        Rows("SELECT guid FROM plist_music_details ORDER BY guid");
    ASSERT_GE(guids.size(), 2u);
    auto* reply = new SGenReply;
    reply->detail = new SGenReplyDetail;
    reply->text = reply->detail->text = R"({"track_ids": [2, 1]})";
    reply->trackIds = {{1, std::stoull(guids[0])}, {2, std::stoull(guids[1])}};
    player_.PostGenAIResult(reply, 0, true);
    oxautil::EventObject* task = posts::TakeFirstQueued(player_.GetTaskQueue(), kTaskGenAiReply);
    ASSERT_NE(task, nullptr);
    player_.RunTask(task);
    ReleaseTask(task);
    EXPECT_EQ(Held(), (std::vector<uint64_t>{std::stoull(guids[1]), std::stoull(guids[0])}));
}

}  // namespace
}  // namespace ovix::mp
