// The player's own texts of the current sound and station: the wake notice
// with the English title the strings file gives, the naming of a station
// from the playing track (stored in the library's station file, read back by
// xmllint), the queue of its information's fetches, and what the texts do
// while sounds, outputs, the browser and the stream tables are not there.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "db/db.h"
#include "db/radio_stations.h"
#include "kestrov/testing.h"
#include "kestrov/text_pattern.h"
#include "library_fixture.h"
#include "online/task_processor.h"
#include "online/task_records.h"
#include "player/playback/playback_part_data.h"
#include "player/playback/station_info.h"
#include "player/playback/stream_texts.h"
#include "player/playback/track_notices.h"
#include "player/player.h"
#include "player/ports/player_hosts.h"
#include "player/tasks/stream_record.h"
#include "player/tasks/task_types.h"
#include "playlists/play_list.h"
#include "tracks/track_text.h"
#include "util/ids.h"
#include "util/player_context.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

// The notice title as the English strings file writes it.
std::string EnglishWakeTitle() {
    std::ifstream in(std::string(KESTROV_MEDIA_DIR) + "/strings_en.xml");
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> match;
    if (!kestrov::testing::Pattern("name=\"DLG_WAKE__NOTIFICATION_TITLE\">([^<]*)<")
             .Finds(text.str(), match))
        return {};
    return match[1];
}

// Answers the one key from the strings file, every other key with itself.
class EnglishTitle final : public util::ITextProvider {
public:
    explicit EnglishTitle(std::string title) : title_(std::move(title)) {}
    std::string GetLocalizedText(const char* key) override {
        return std::string(key) == "DLG_WAKE__NOTIFICATION_TITLE" ? title_ : key;
    }

private:
    std::string title_;
};

std::time_t LocalTime(int hour, int minute) {
    std::tm local{};
    local.tm_year = 126;
    local.tm_mon = 11;
    local.tm_mday = 18;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

TEST(PlayerWakeNotice, IsTheEnglishTitleABlankAndTheLocalClockTime) {
    const std::string title = EnglishWakeTitle();
    ASSERT_EQ(title, "Wake-up alarm");
    EnglishTitle texts(title);
    util::SetTextProvider(&texts);
    CPlayer player;
    const struct {
        int hour, minute;
        const char* expected;
    } cases[] = {
        {7, 5, "Wake-up alarm 07:05"},
        {0, 0, "Wake-up alarm 00:00"},
        {23, 59, "Wake-up alarm 23:59"},
        {12, 30, "Wake-up alarm 12:30"},
    };
    for (const auto& c : cases) {
        player.PlaybackPart().SetNextWakeAlarm(LocalTime(c.hour, c.minute));
        std::string text = "old";
        playback::FormatWakeNotice(player, text);
        EXPECT_EQ(text, c.expected);
    }
    util::SetTextProvider(nullptr);
}

TEST(PlayerStationTexts, AnUnnamedStationIsNamedFromThePlayingTrack) {
    const struct {
        const char* what;
        SStationFields station;
        STrackTexts track;
        uint32_t kbps;
        bool named;
        SStationFields expected;
    } cases[] = {
        {"title and artist",
         {"?", "Jazz", "", "", "http://radio.example/live/stream.mp3", 0},
         {"Morning Show", "Host", "Album", "News at nine"},
         128,
         true,
         {"Morning Show | Host", "Jazz", "News at nine", "http://radio.example/live",
          "http://radio.example/live/stream.mp3", 128}},
        {"album without title",
         {"", "", "", "", "http://radio.example", 0},
         {"", "", "Live Set", ""},
         0,
         true,
         {"Live Set", "", "", "http://", "http://radio.example", 0}},
        {"a named station stays",
         {"My Radio", "", "old", "http://x/", "http://x/y.pls", 96},
         {"Morning Show", "Host", "", "News"},
         320,
         false,
         {"My Radio", "", "old", "http://x/", "http://x/y.pls", 96}},
    };
    for (const auto& c : cases) {
        SStationFields station = c.station;
        EXPECT_EQ(NameStationFromTrack(station, c.track, c.kbps), c.named) << c.what;
        EXPECT_EQ(station.name, c.expected.name) << c.what;
        EXPECT_EQ(station.genre, c.expected.genre) << c.what;
        EXPECT_EQ(station.description, c.expected.description) << c.what;
        EXPECT_EQ(station.url, c.expected.url) << c.what;
        EXPECT_EQ(station.text, c.expected.text) << c.what;
        EXPECT_EQ(station.bitRate, c.expected.bitRate) << c.what;
    }
}

// What xmllint answers for an XPath expression on the file.
std::string StationXPath(const std::string& file, const std::string& expression) {
    std::string out;
    const std::string command = "xmllint --xpath \"" + expression + "\" '" + file + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[512];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// A playing station nobody named is named from the track the stream plays,
// and the name, description, web folder and bit rate are stored in the
// library's station file, the stream address and content type kept; the
// station list reads the new record.
TEST(PlayerStationTexts, TheNameFromThePlayingTrackIsStoredInTheStationFile) {
    kestrov::testing::TempDir dir("station-store");
    testing::CFixtureDatabase database(dir.File("lib"));
    ASSERT_TRUE(database.IsOpen());
    const std::string stream = "http://radio.example/live/stream.mp3";
    SRadioStation station;
    station.url = stream;
    station.id = util::Crc64Hash(stream.data(), stream.size());
    station.info.name = util::WideFromUtf8("?");
    station.info.genre = util::WideFromUtf8("Jazz");
    station.info.type = "audio/mpeg";
    ASSERT_TRUE(database.Db().SaveRadioStation(station, 0));
    SetPlayerDatabase(&database.Db());

    CPlayer player;
    player.PlaybackPart().Texts().TakeSoundSource(stream, true);
    player.PlaybackPart().Texts().Lines().title = util::WideFromUtf8("Morning Show");
    player.PlaybackPart().Texts().Lines().artist = util::WideFromUtf8("Host");
    player.PlaybackPart().Texts().Lines().comment = util::WideFromUtf8("News at nine");
    SStreamRecord record;
    playback::OnStreamInfo(player, &record);
    SetPlayerDatabase(nullptr);

    const std::string file = dir.File("lib") + "/" + kRadioStationFile;
    const struct {
        const char* xpath;
        const char* expected;
    } cases[] = {
        {"count(/urls/url)", "1"},
        {"string(/urls/url/@name)", "Morning Show | Host"},
        {"string(/urls/url/@desc)", "News at nine"},
        {"string(/urls/url/@url)", "http://radio.example/live"},
        {"string(/urls/url/@genre)", "Jazz"},
        {"string(/urls/url/@type)", "audio/mpeg"},
        {"string(/urls/url)", "http://radio.example/live/stream.mp3"},
    };
    for (const auto& c : cases) EXPECT_EQ(StationXPath(file, c.xpath), c.expected) << c.xpath;
    SRadioStation read;
    ASSERT_TRUE(database.Db().FindRadioStation(station.id, read));
    EXPECT_EQ(util::ToUtf8(read.info.name), "Morning Show | Host");
}

// The stream information fetched with the opened station may come before
// its sound plays (a loaded machine starts it late, or the stream ended and
// is being opened again): the start takes it, so that it names a library
// station nobody named and shows the song; a new sound of another source
// set up before its start lets it go, one of the same stream (opened again)
// keeps it, and it names no station that is not the library's.
TEST(PlayerStationTexts, InformationThatCameBeforeTheStartNamesTheStationAtTheStart) {
    kestrov::testing::TempDir dir("station-early");
    testing::CFixtureDatabase database(dir.File("lib"));
    ASSERT_TRUE(database.IsOpen());
    const std::string stream = "http://radio.example/live";
    SRadioStation station;
    station.url = stream;
    station.id = util::Crc64Hash(stream.data(), stream.size());
    station.info.name = util::WideFromUtf8("?");
    ASSERT_TRUE(database.Db().SaveRadioStation(station, 0));
    SetPlayerDatabase(&database.Db());
    const std::string file = dir.File("lib") + "/" + kRadioStationFile;

    const struct {
        const char* what;
        bool libraryStation;
        const char* setUpAgain;  // the source of a sound set up before the start
        const char* name;
        const char* title;
    } cases[] = {
        {"another sound set up first", true, "http://radio.example/other", "?", ""},
        {"not the library's station", false, nullptr, "?", "Peer Song"},
        {"the library's station", true, nullptr, "Peer Radio", "Peer Song"},
        {"the station's stream opened again", true, "http://radio.example/live", "Peer Radio",
         "Peer Song"},
    };
    for (const auto& c : cases) {
        // Unnamed again, as the case before may have named it.
        ASSERT_TRUE(database.Db().UpdateRadioStation(station, station.id)) << c.what;
        CPlayer player;
        PLEntry playing;
        playing.id = 77;
        player.PlaybackPart().SetCurrentEntry(&playing);
        player.PlaybackPart().Texts().TakeSoundSource(stream, c.libraryStation);
        STaskPayload<kTaskStreamInfo>* payload = nullptr;
        oxautil::EventObject* task =
            MakeTaskOf<kTaskStreamInfo>(BodyOf<&CPlayer::StreamInfoTask>, &payload);
        auto* record = new SStreamRecord;
        record->trackId = 77;
        record->info.checksum = 9;
        record->info.name = "Peer Radio";
        record->info.title = "Peer Song";
        record->info.artist = "Peer Artist";
        payload->record = record;
        player.RunTask(task);
        player.ReleaseTask(task);
        EXPECT_EQ(StationXPath(file, "string(/urls/url/@name)"), "?") << c.what;
        EXPECT_EQ(util::ToUtf8(player.TrackLines().title), "") << c.what;

        if (c.setUpAgain != nullptr)
            player.PlaybackPart().Texts().TakeSoundSource(c.setUpAgain, true);
        player.OnPlaybackStarted();
        EXPECT_EQ(StationXPath(file, "string(/urls/url/@name)"), c.name) << c.what;
        EXPECT_EQ(util::ToUtf8(player.TrackLines().title), c.title) << c.what;
        player.PlaybackPart().SetPlaying(false);
        player.PlaybackPart().SetCurrentEntry(nullptr);
    }
    SetPlayerDatabase(nullptr);
}

// The station-information fetches waiting in the processor's queue, in
// queue order, as (delay, URL).
std::vector<std::pair<uint32_t, std::string>> QueuedFetches(CTaskProcessor& processor) {
    std::vector<std::pair<uint32_t, std::string>> out;
    oxautil::EventQueue& queue = processor.Queue();
    oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
    oxautil::EventQueue::event_list all;
    queue.collect(kBgFetchStreamInfo, all);
    for (oxautil::EventObject* task : all)
        if (const auto* f = TaskPayload<SFetchStreamInfoTask>(*task, kBgFetchStreamInfo))
            out.emplace_back(task->delay, f->url != nullptr ? *f->url : "");
    return out;
}

// A sound's first fetch of its station's information (no delay) names the
// station. On a busy machine it may still wait for the processor when the
// station's first song shows and asks for the next fetch 20 s on: the first
// stays ahead of that one, a later ask replaces only the later fetch, and
// the next sound's first fetch replaces them all.
TEST(PlayerStationTexts, ASoundsFirstFetchWaitingForTheProcessorStaysAheadOfTheNext) {
    const std::string first = "http://radio.example/live";
    const std::string next = "http://radio.example/other";
    using Posts = std::vector<std::pair<uint32_t, std::string>>;
    const struct {
        const char* what;
        Posts posts;
        Posts queued;
    } cases[] = {
        {"the song asks for the next", {{0, first}, {20000, first}}, {{0, first}, {20000, first}}},
        {"and asks again",
         {{0, first}, {20000, first}, {20000, first}},
         {{0, first}, {20000, first}}},
        {"a later fetch alone", {{20000, first}, {20000, first}}, {{20000, first}}},
        {"the next sound", {{0, first}, {20000, first}, {0, next}}, {{0, next}}},
    };
    for (const auto& c : cases) {
        // Not started: posted tasks wait in the queue.
        CTaskProcessor processor;
        for (const auto& [delay, url] : c.posts)
            ASSERT_TRUE(playback::QueueStreamInfoFetch(processor, 77, url, delay)) << c.what;
        EXPECT_EQ(QueuedFetches(processor), c.queued) << c.what;
    }
}

// A fetched record of the playing track shows its song, or its station
// without one; the same record again changes nothing, and one of another
// track is left alone.
TEST(PlayerStationTexts, AFetchedRecordOfThePlayingTrackShowsItsSongOnce) {
    CPlayer player;
    PLEntry playing;
    playing.id = 77;
    player.PlaybackPart().SetCurrentEntry(&playing);
    const auto record = [](int64_t track, uint32_t checksum, const char* title,
                           const char* artist) {
        SStreamRecord r;
        r.trackId = track;
        r.info.checksum = checksum;
        r.info.name = "Peer Radio";
        r.info.genre = "Rock";
        r.info.description = "All day";
        r.info.bitrate = 128;
        r.info.title = title;
        r.info.artist = artist;
        return r;
    };
    const struct {
        SStreamRecord record;
        const char* title;
        const char* artist;
        const char* album;
    } cases[] = {
        {record(77, 1, "Peer Song", "Peer Artist"), "Peer Song", "Peer Artist", "Peer Radio"},
        // The same record (its checksum) again: the texts stay as they are.
        {record(77, 1, "Other", "Other"), "Peer Song", "Peer Artist", "Peer Radio"},
        // Another track's record.
        {record(78, 2, "Late", "Late"), "Peer Song", "Peer Artist", "Peer Radio"},
        // No song: the station's name and description.
        {record(77, 3, "", ""), "Peer Radio", "All day", ""},
    };
    for (const auto& c : cases) {
        SStreamRecord r = c.record;
        player.SetStreamInfo(&r);
        EXPECT_EQ(util::ToUtf8(player.TrackLines().title), c.title);
        EXPECT_EQ(util::ToUtf8(player.TrackLines().artist), c.artist);
        EXPECT_EQ(util::ToUtf8(player.TrackLines().album), c.album);
    }
    EXPECT_EQ(player.PlaybackPart().StreamRecord().kbps, 128u);
    player.PlaybackPart().SetCurrentEntry(nullptr);
}

// The track's texts read anew (the station opened again, or stopped and
// played): the song it sends again shows again.
TEST(PlayerStationTexts, TheSameSongShowsAgainOnceTheTracksTextsWereReadAnew) {
    CPlayer player;
    PLEntry playing;
    playing.id = 77;
    player.PlaybackPart().SetCurrentEntry(&playing);
    SStreamRecord r;
    r.trackId = 77;
    r.info.checksum = 5;
    r.info.title = "Peer Song";
    r.info.artist = "Peer Artist";
    player.SetStreamInfo(&r);
    EXPECT_EQ(util::ToUtf8(player.TrackLines().title), "Peer Song");
    player.ClearTrackTimes(false, true);
    EXPECT_EQ(util::ToUtf8(player.TrackLines().title), "");
    SStreamRecord again = r;
    player.SetStreamInfo(&again);
    EXPECT_EQ(util::ToUtf8(player.TrackLines().title), "Peer Song");
    EXPECT_EQ(util::ToUtf8(player.TrackLines().artist), "Peer Artist");
    EXPECT_EQ(util::ToUtf8(player.TrackTextRecord().text[util::kTagTitle]), "Peer Song");
    player.PlaybackPart().SetCurrentEntry(nullptr);
}

int g_tagUpdates = 0;
void CountTagUpdate(void*, const void*) { ++g_tagUpdates; }

// Without a sound, an output, the browser or the stream tables the texts
// keep what they held and nothing is announced.
TEST(PlayerStationTexts, WithoutSoundOutputOrTablesNothingChanges) {
    CPlayer player;
    g_tagUpdates = 0;
    player.SubscribeOnBus("DEVENT_TYPE__UPDATE_TAGS", &CountTagUpdate);
    player.PlaybackPart().FormatTexts().NotePlayerStarted();
    player.UpdateFormatTexts();  // no interface, no sound
    EXPECT_EQ(g_tagUpdates, 0);
    EXPECT_TRUE(player.PlaybackPart().FormatTexts().Due());

    player.PlaybackPart().Texts().TakeSoundSource("http://radio.example/live/stream.mp3", true);
    playback::OnStreamInfo(player, nullptr);
    playback::SendTagsToRenderer(player);
    std::string reference = "TOP:1,ITR:0,POS:0|";
    player.BuildBrowserReference(reference);
    EXPECT_TRUE(reference.empty());
    EXPECT_EQ(g_tagUpdates, 0);
}

}  // namespace
}  // namespace ovix::mp
