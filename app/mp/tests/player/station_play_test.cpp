// Stations of the library's radio list: a station opened for play becomes
// the one entry of its radio list, under its stream URL and its name; an
// unknown stream URL opened to be remembered becomes a station "?" once;
// sequential play moves to the neighbouring station by name, wrapping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/radio_stations.h"
#include "list_test_support.h"
#include "player/playback/playback_part_data.h"
#include "playlists/play_list.h"
#include "util/ids.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

constexpr int32_t kPrevious = -1;
constexpr int32_t kCurrent = 0;
constexpr int32_t kNext = 1;

struct SStationRow {
    const char* name;
    const char* url;
};
// Stored out of order: the list reads them sorted by name.
constexpr SStationRow kStations[] = {
    {"Charlie FM", "http://127.0.0.1:9/charlie"},
    {"Alpha Radio", "http://127.0.0.1:9/alpha"},
    {"Bravo Jazz", "http://127.0.0.1:9/bravo"},
};

uint64_t UrlId(const std::string& url) { return util::Crc64Hash(url.data(), url.size()); }

class StationPlay : public testing::LibraryPlayerTest {
protected:
    void AddStations() {
        for (const SStationRow& listed : kStations) {
            SRadioStation station;
            station.id = UrlId(listed.url);
            station.url = listed.url;
            station.info.name = util::WideFromUtf8(listed.name);
            ASSERT_TRUE(db_->UpdateRadioStation(station, 0)) << listed.name;
        }
        ASSERT_EQ(db_->GetRadioStationCount(), 3u);
    }
    // Opens the station as the browser does: its radio list holds it alone.
    CPlayList* OpenStation(const char* url) {
        const SRadioStation* station = db_->FindRadioStation(UrlId(url));
        if (station == nullptr) return nullptr;
        player_.OpenAndPlay(url, 0, false, station, false, nullptr);
        return player_.FindPlayList(kListRadio, station->id);
    }
};

TEST_F(StationPlay, AStationPlaysAsTheOneEntryOfItsListUnderItsUrlAndName) {
    AddStations();
    CPlayList* list = OpenStation("http://127.0.0.1:9/bravo");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(player_.ActiveList(), list);
    ASSERT_EQ(list->GetEntryCount(), 1u);
    PLPosition first;
    ASSERT_TRUE(list->FirstPosition(first));
    const PLEntry* entry = list->EntryAt(first);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->path, "http://127.0.0.1:9/bravo");
    EXPECT_EQ(entry->id, UrlId("http://127.0.0.1:9/bravo"));
    EXPECT_EQ(entry->pathIsUrl, 1);
    EXPECT_EQ(util::ToUtf8(entry->titleText), "Bravo Jazz");
    EXPECT_EQ(util::ToUtf8(list->title), "Bravo Jazz");
    EXPECT_EQ(player_.PlaybackPart().Opens().currentStream, "http://127.0.0.1:9/bravo");
}

TEST_F(StationPlay, ARememberedStreamBecomesAStationOnce) {
    const std::string url = "http://127.0.0.1:9/new-stream";
    ASSERT_FALSE(db_->IsRadioStationUrl(url));
    player_.OpenAndPlay(url.c_str(), 0, true, nullptr, false, nullptr);
    ASSERT_TRUE(db_->IsRadioStationUrl(url));
    SRadioStation added;
    ASSERT_TRUE(db_->FindRadioStation(UrlId(url), added));
    EXPECT_EQ(util::ToUtf8(added.info.name), "?");
    EXPECT_EQ(added.url, url);
    player_.OpenAndPlay(url.c_str(), 0, true, nullptr, false, nullptr);
    EXPECT_EQ(db_->GetRadioStationCount(), 1u);
    // Opened without remembering, a stream adds nothing.
    player_.OpenAndPlay("http://127.0.0.1:9/other", 0, false, nullptr, false, nullptr);
    EXPECT_EQ(db_->GetRadioStationCount(), 1u);
}

TEST_F(StationPlay, SequentialPlayFindsTheNeighbouringStationByNameWrapping) {
    AddStations();
    // Every station's list is open, so the neighbour can be named.
    for (const SStationRow& listed : kStations) ASSERT_NE(OpenStation(listed.url), nullptr);
    const struct {
        const char* from;
        int32_t direction;
        const char* expected;
    } cases[] = {
        {"http://127.0.0.1:9/alpha", kNext, "http://127.0.0.1:9/bravo"},
        {"http://127.0.0.1:9/bravo", kNext, "http://127.0.0.1:9/charlie"},
        {"http://127.0.0.1:9/charlie", kNext, "http://127.0.0.1:9/alpha"},
        {"http://127.0.0.1:9/alpha", kPrevious, "http://127.0.0.1:9/charlie"},
        {"http://127.0.0.1:9/bravo", kCurrent, "http://127.0.0.1:9/bravo"},
    };
    for (const auto& c : cases) {
        CPlayList* from = player_.FindPlayList(kListRadio, UrlId(c.from));
        ASSERT_NE(from, nullptr) << c.from;
        player_.SetActiveList(from);
        ASSERT_TRUE(player_.CanContinueInCategory());
        CPlayList* found = nullptr;
        EXPECT_TRUE(player_.ContinueInCategory(c.direction, false, &found))
            << c.from << " " << c.direction;
        ASSERT_NE(found, nullptr) << c.from;
        EXPECT_EQ(found->id, UrlId(c.expected)) << c.from << " " << c.direction;
        // Without asking for the list, the neighbour is started at once.
        EXPECT_TRUE(player_.ContinueInCategory(c.direction, false, nullptr)) << c.from;
    }
    // A station the list no longer has has no neighbour.
    ASSERT_TRUE(db_->DeleteRadioStation(UrlId("http://127.0.0.1:9/alpha")));
    player_.SetActiveList(player_.FindPlayList(kListRadio, UrlId("http://127.0.0.1:9/alpha")));
    CPlayList* found = nullptr;
    EXPECT_FALSE(player_.ContinueInCategory(kNext, false, &found));
    EXPECT_FALSE(player_.PlayRadioStation(UrlId("http://127.0.0.1:9/alpha"), nullptr));
    EXPECT_TRUE(player_.PlayRadioStation(UrlId("http://127.0.0.1:9/bravo"), nullptr));
}

}  // namespace
}  // namespace ovix::mp
