// The current track's texts, times and default art, and the playback
// notices: what the player's members hold and which events go out on its
// bus after each step, the localised notice texts read from a real library
// database, the icon flash's task and body, and, with real sounds, the
// stored library switches the texts are read with and the format facts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "db/db.h"
#include "db/localization.h"
#include "engine_test_support.h"
#include "kestrov/testing.h"
#include "library_fixture.h"
#include "player/core/event_bus.h"
#include "player/core/player_posts.h"
#include "player/playback/playback_part_data.h"
#include "player/playback/sound_info.h"
#include "player/playback/track_notices.h"
#include "player/player.h"
#include "player/ports/app_entry.h"
#include "player/ports/platform_callbacks.h"
#include "player/ports/player_hosts.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"
#include "playlists/play_list.h"
#include "sfx/sound.h"
#include "sfxmini/sfx_mini.h"
#include "tracks/track_text.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

// Events the bus delivered: (name, tag, value).
struct SSeen {
    std::string name;
    int64_t kind;
    int64_t value;
    bool operator==(const SSeen&) const = default;
};
std::vector<SSeen> g_seen;
std::vector<std::string> g_artwork;

template <const char* Name>
void RecordEvent(void*, const void* argument) {
    const auto* arg = static_cast<const SEventArg*>(argument);
    g_seen.push_back({Name, arg->kind, arg->value});
}
constexpr char kNotice[] = "DEVENT_TYPE__PROGRESS_NOTICE";
constexpr char kGain[] = "DEVENT_TYPE__RG_ENABLE";
constexpr char kTags[] = "DEVENT_TYPE__UPDATE_TAGS";

void RecordArtwork(const char* path, const void*, size_t) {
    g_artwork.emplace_back(path != nullptr ? path : "");
}

std::string Utf8(const WString& text) { return util::ToUtf8(text); }

class TrackTexts : public ::testing::Test {
protected:
    void SetUp() override {
        g_seen.clear();
        g_artwork.clear();
        player.SubscribeOnBus(kNotice, &RecordEvent<kNotice>);
        player.SubscribeOnBus(kGain, &RecordEvent<kGain>);
        player.SubscribeOnBus(kTags, &RecordEvent<kTags>);
        SetPlatformCallback(kCallbackLockScreenArtwork,
                            reinterpret_cast<PlatformCallback>(&RecordArtwork));
    }
    void TearDown() override { SetPlatformCallback(kCallbackLockScreenArtwork, nullptr); }
    CPlayer player;
};

// The time texts the play controls show are the ones cleared.
TEST_F(TrackTexts, ClearingTimesResetsTimesTextsAndAnnouncesTheEmptyDisplays) {
    STimeTexts& shown = player.PlaybackPart().TimeTexts();
    std::snprintf(shown.elapsed, sizeof shown.elapsed, "01:02");
    std::snprintf(shown.remaining, sizeof shown.remaining, "03:04");
    player.TrackTextRecord().text[util::kTagTitle] = util::WideFromUtf8("Song");
    player.PlaybackPart().Texts().Lines().title = util::WideFromUtf8("Song");
    player.PlaybackPart().Notice().Show(util::WideFromUtf8("OLD"));
    player.PlaybackPart().Notice().TakeDown();
    player.PlaybackPart().Texts().NoteAnnounced(77);
    player.ClearTrackTimes(false, true);
    EXPECT_STREQ(player.TimeTexts().elapsed, "--:--");
    EXPECT_STREQ(player.TimeTexts().remaining, "--:--");
    EXPECT_TRUE(player.NoticeText().empty());
    EXPECT_TRUE(player.TrackTextRecord().text[util::kTagTitle].empty());
    EXPECT_TRUE(player.TrackLines().title.empty());
    EXPECT_EQ(player.PlaybackPart().Texts().AnnouncedTrackId(), 0u);
    // Clearing the times announces no tag update.
    EXPECT_EQ(g_seen, (std::vector<SSeen>{{kGain, 1, 0}, {kNotice, 3, 0}}));
    // The now-playing update is queued.
    oxautil::EventObject* np = posts::TakeFirstQueued(player.GetTaskQueue(), kTaskNowPlaying);
    EXPECT_NE(np, nullptr);
    ReleaseTask(np);
}

TEST_F(TrackTexts, KeepingTextsAndTimesAnnouncesTheTagUpdate) {
    STimeTexts& shown = player.PlaybackPart().TimeTexts();
    std::snprintf(shown.elapsed, sizeof shown.elapsed, "01:02");
    player.TrackTextRecord().text[util::kTagArtist] = util::WideFromUtf8("Band");
    player.ClearTrackTimes(true, false);
    EXPECT_STREQ(player.TimeTexts().elapsed, "01:02");
    EXPECT_EQ(Utf8(player.TrackTextRecord().text[util::kTagArtist]), "Band");
    EXPECT_EQ(g_seen.back(), (SSeen{kTags, 1, 0}));
}

// Without a translation the notice is the key upper-cased.
TEST_F(TrackTexts, NoticesWithoutTranslationShowTheKeyAndAFailureOutlivesTheClearing) {
    player.ShowLoadingNotice();
    EXPECT_TRUE(player.NoticeShown());
    EXPECT_EQ(Utf8(player.NoticeText()), "NOTIFY__LOADING ...");
    player.ShowFailedNotice();
    EXPECT_EQ(Utf8(player.NoticeText()), "NOTIFY__FAILED");
    player.ClearTrackTimes(false, true);
    EXPECT_EQ(Utf8(player.NoticeText()), "NOTIFY__FAILED");
    EXPECT_EQ(g_seen, (std::vector<SSeen>{{kNotice, 3, 1}, {kNotice, 3, 1}, {kGain, 1, 0}}));
    for (oxautil::EventObject* t = posts::TakeFirstQueued(player.GetTaskQueue(), kTaskNowPlaying);
         t != nullptr; t = posts::TakeFirstQueued(player.GetTaskQueue(), kTaskNowPlaying))
        ReleaseTask(t);
}

// A song whose file cannot be opened (deleted after the scan, or not audio)
// starts nothing and shows the failure notice.
TEST_F(TrackTexts, ASongWhoseFileCannotBeOpenedShowsTheFailureNotice) {
    kestrov::testing::TempDir dir("unopenable-songs");
    const std::string garbage = dir.File("garbage.flac");
    {
        std::ofstream out(garbage, std::ios::binary);
        for (int i = 0; i < 4096; ++i) out.put(static_cast<char>((i * 7919) & 0xFF));
    }
    const struct {
        const char* what;
        std::string path;
    } kCases[] = {{"deleted", dir.File("gone.flac")}, {"not audio", garbage}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        player.PlaybackPart().Notice().Clear();
        CPlayList list;
        auto* entry = new PLEntry;
        entry->id = 1;
        entry->path = c.path;
        entry->pathStandalone = 1;
        list.GetTopGroup()->entries.push_back(entry);
        list.RebuildIndex();
        list.position = {list.groups.begin(), list.groups.front()->entries.begin()};
        player.SetActiveList(&list);
        EXPECT_FALSE(player.StartQueueEntry(false, 0));
        player.SetActiveList(nullptr);
        EXPECT_EQ(player.CurrentSound(), 0u);
        EXPECT_TRUE(player.NoticeShown());
        EXPECT_EQ(Utf8(player.NoticeText()), "NOTIFY__FAILED");
    }
    for (oxautil::EventObject* t = posts::TakeFirstQueued(player.GetTaskQueue(), kTaskNowPlaying);
         t != nullptr; t = posts::TakeFirstQueued(player.GetTaskQueue(), kTaskNowPlaying))
        ReleaseTask(t);
}

// The no-library notice is a notice like the others; the first scan's check
// waits for every new source's scan and is made once.
TEST_F(TrackTexts, TheNoLibraryNoticeWaitsForTheFirstScansAndIsToldOnce) {
    player.NoteNewMusicSources(1);
    playback::NoticeIfFirstScanLeftNoSong(player);
    EXPECT_FALSE(player.NoticeShown()) << "a scan is still out";
    EXPECT_TRUE(player.FirstScanCheckDue());
    player.NewMusicSourceReported();
    ASSERT_EQ(player.NewMusicSourcesPending(), 0u);
    // No library database: nothing to count, nothing told, and not again.
    playback::NoticeIfFirstScanLeftNoSong(player);
    EXPECT_FALSE(player.NoticeShown());
    EXPECT_FALSE(player.FirstScanCheckDue());
    playback::ShowNoLibraryNotice(player);
    EXPECT_TRUE(player.NoticeShown());
    EXPECT_EQ(Utf8(player.NoticeText()), "NOTIFY__NO_LIBRARY");
    EXPECT_EQ(g_seen, (std::vector<SSeen>{{kNotice, 3, 1}}));
}

// With a library database its language's text is used, upper-cased.
TEST_F(TrackTexts, ALoadingNoticeUsesTheLibrarysTextUpperCased) {
    kestrov::testing::TempDir dir("track-texts");
    testing::CFixtureDatabase database(dir.File("lib"));
    ASSERT_TRUE(database.IsOpen());
    const std::string file = dir.File("de.xml");
    std::ofstream(file) << "<resources><string name=\"NOTIFY__LOADING\">Wird geladen</string>"
                           "<string name=\"NOTIFY__FAILED\">Fehler</string></resources>";
    SLanguageFile language;
    language.file_name = "de.xml";
    language.locale = "de_DE";
    language.path = file;
    ASSERT_TRUE(database.Db().Localization().LoadStringFile(language));
    SetPlayerDatabase(&database.Db());
    player.ShowLoadingNotice();
    EXPECT_EQ(Utf8(player.NoticeText()), "WIRD GELADEN ...");
    player.ShowFailedNotice();
    EXPECT_EQ(Utf8(player.NoticeText()), "FEHLER");
    SetPlayerDatabase(nullptr);
}

TEST_F(TrackTexts, WithoutASoundTheTextsAreClearedButNotTheTimes) {
    STimeTexts& shown = player.PlaybackPart().TimeTexts();
    std::snprintf(shown.elapsed, sizeof shown.elapsed, "00:10");
    player.TrackTextRecord().text[util::kTagTitle] = util::WideFromUtf8("Old");
    player.UpdateTrackTexts(true);
    EXPECT_TRUE(player.TrackTextRecord().text[util::kTagTitle].empty());
    EXPECT_STREQ(player.TimeTexts().elapsed, "00:10");
    EXPECT_EQ(g_seen.back(), (SSeen{kTags, 1, 0}));
    ReleaseTask(posts::TakeFirstQueued(player.GetTaskQueue(), kTaskNowPlaying));
}

// Without a current entry the keys the category continuation uses are the
// library's ids of the track texts (the same id for a different case).
TEST_F(TrackTexts, WithoutAnEntryTheAlbumAndArtistKeysAreTheTextsLibraryIds) {
    EXPECT_EQ(player.GetCurrentAlbumKey(), 0u);
    EXPECT_EQ(player.GetCurrentArtistKey(), 0u);
    util::STrackText library;
    library.text[util::kTagAlbum] = util::WideFromUtf8("Arrival");
    library.text[util::kTagArtist] = util::WideFromUtf8("ABBA");
    util::STrackIds ids;
    util::ComputeTrackIds(&library, &ids);
    player.TrackTextRecord().text[util::kTagAlbum] = util::WideFromUtf8("arrival");
    player.TrackTextRecord().text[util::kTagArtist] = util::WideFromUtf8("Abba");
    EXPECT_NE(ids.album, 0u);
    EXPECT_EQ(player.GetCurrentAlbumKey(), ids.album);
    EXPECT_EQ(player.GetCurrentArtistKey(), ids.artist);
}

TEST_F(TrackTexts, WithTheInterfaceClosedTheFirstArtResetAsksForTheLogoOnce) {
    EXPECT_TRUE(player.ResetAlbumArt());
    EXPECT_TRUE(player.PlaybackPart().DisplayMarks().DefaultArtAsked());
    EXPECT_TRUE(player.Art().defaultArt.Shown());
    EXPECT_EQ(g_artwork, (std::vector<std::string>{"LOGO"}));

    EXPECT_TRUE(player.ResetAlbumArt());
    EXPECT_EQ(g_artwork.size(), 1u);
}

// ---- The icon flash ----

TEST_F(TrackTexts, AFlashIsAPlainPostAfter250MsAndIsDroppedWhileTheInterfaceIsClosed) {
    player.PostToast(0, "icon_timer.png");
    player.PostToast(5, nullptr);
    std::vector<oxautil::EventObject*> flashes;
    while (oxautil::EventObject* t = posts::TakeFirstQueued(player.GetTaskQueue(), kTaskToast))
        flashes.push_back(t);
    ASSERT_EQ(flashes.size(), 2u);
    for (oxautil::EventObject* t : flashes) {
        EXPECT_EQ(t->delay, 250u);
        auto* payload = TaskPayload<STaskPayload<kTaskToast>>(t);
        ASSERT_NE(payload, nullptr);
        EXPECT_EQ(payload->body, BodyOf<&CPlayer::ToastTask>);
        player.RunTask(t);  // no GUI: nothing is shown and nothing fails
        ReleaseTask(t);
    }
}

// ---- Texts of a real sound ----

// The texts come from the sound's own tags (written here by the flac tool),
// or, for a file without tags, from its folder and file name.
class SoundTexts : public engine_testing::EngineTest {
protected:
    uint32_t OpenSound(const std::string& path) {
        sfx::mini::System& client = sfx::mini::System::Instance();
        sfx::ISound* sound =
            client.CreateSound2D(path.c_str(), (1u << 1) | (1u << 18), 0, "SRC<file>", 0, nullptr);
        if (sound == nullptr) return 0;
        sounds_.push_back(sound);
        return client.AddSoundHandle(sound);
    }
    void TearDown() override {
        player_->PlaybackPart().SetCurrentSound(0);
        for (sfx::ISound* sound : sounds_) sound->Release();
        EngineTest::TearDown();
    }
    std::vector<sfx::ISound*> sounds_;
};

TEST_F(SoundTexts, TagsOfTheFileFillTheRecordAndNamesStandInWithoutThem) {
    ASSERT_EQ(player_->StartEngine(true, 4), 0);
    kestrov::testing::TempDir dir("sound-texts");
    const std::string folder = dir.File("Nightfall");
    ASSERT_TRUE(kestrov::testing::Run({"mkdir", "-p", folder}));
    const std::string wav = folder + "/dawn.wav";
    const std::string flac = folder + "/tagged.flac";
    ASSERT_TRUE(kestrov::testing::Run(
        {"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "0.2", "sine", "440"}));
    ASSERT_TRUE(
        kestrov::testing::Run({"flac", "-s", "-f", "-T", "TITLE=Sunrise", "-T", "ARTIST=Ana Vik",
                               "-T", "ALBUM=First Light", "-T", "TRACKNUMBER=7", "-o", flac, wav}));

    player_->PlaybackPart().SetCurrentSound(OpenSound(flac));
    ASSERT_NE(player_->CurrentSound(), 0u);
    player_->UpdateTrackTexts(false);
    const util::STrackText& record = player_->TrackTextRecord();
    EXPECT_EQ(Utf8(record.text[util::kTagTitle]), "Sunrise");
    EXPECT_EQ(Utf8(record.text[util::kTagArtist]), "Ana Vik");
    EXPECT_EQ(Utf8(record.text[util::kTagAlbum]), "First Light");
    EXPECT_EQ(Utf8(player_->TrackLines().title), "Sunrise");

    player_->PlaybackPart().SetCurrentSound(OpenSound(wav));
    ASSERT_NE(player_->CurrentSound(), 0u);
    player_->UpdateTrackTexts(false);
    EXPECT_EQ(Utf8(record.text[util::kTagAlbum]), "Nightfall");
    EXPECT_EQ(Utf8(record.text[util::kTagTitle]).rfind("dawn", 0), 0u)
        << Utf8(record.text[util::kTagTitle]);
    for (oxautil::EventObject* t = posts::TakeFirstQueued(player_->GetTaskQueue(), kTaskNowPlaying);
         t != nullptr; t = posts::TakeFirstQueued(player_->GetTaskQueue(), kTaskNowPlaying))
        ReleaseTask(t);
}

// While a wake alarm plays, its title line is the wake notice at the alarm's
// local time in place of the song's own title; after the alarm the song's
// title comes back.
TEST_F(SoundTexts, WhileAWakeAlarmPlaysTheTitleIsTheWakeNotice) {
    ASSERT_EQ(player_->StartEngine(true, 4), 0);
    kestrov::testing::TempDir dir("wake-texts");
    const std::string wav = dir.File("tone.wav");
    const std::string flac = dir.File("tagged.flac");
    ASSERT_TRUE(kestrov::testing::Run(
        {"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "0.2", "sine", "440"}));
    ASSERT_TRUE(
        kestrov::testing::Run({"flac", "-s", "-f", "-T", "TITLE=Sunrise", "-o", flac, wav}));
    player_->PlaybackPart().SetCurrentSound(OpenSound(flac));
    ASSERT_NE(player_->CurrentSound(), 0u);
    std::tm local{};
    local.tm_year = 126;
    local.tm_mon = 11;
    local.tm_mday = 18;
    local.tm_hour = 6;
    local.tm_min = 45;
    local.tm_isdst = -1;
    player_->PlaybackPart().SetNextWakeAlarm(std::mktime(&local));
    player_->PlaybackPart().TimerMarks().WakeRestore().active = true;
    player_->UpdateTrackTexts(false);
    const std::string title = Utf8(player_->TrackLines().title);
    EXPECT_NE(title.find(" 06:45"), std::string::npos) << title;
    EXPECT_EQ(title.find("Sunrise"), std::string::npos) << title;
    player_->PlaybackPart().TimerMarks().WakeRestore().active = false;
    player_->UpdateTrackTexts(false);
    EXPECT_EQ(Utf8(player_->TrackLines().title), "Sunrise");
    for (oxautil::EventObject* t = posts::TakeFirstQueued(player_->GetTaskQueue(), kTaskNowPlaying);
         t != nullptr; t = posts::TakeFirstQueued(player_->GetTaskQueue(), kTaskNowPlaying))
        ReleaseTask(t);
}

// A WAV file played from a list shows the entry's texts, never its own; a
// tagged file whose entry has no title or library ids keeps its tags and
// takes from the entry only what is missing.
TEST_F(SoundTexts, AListEntrySuppliesTheTextsOfAWavAndTheMissingOnesOfATaggedFile) {
    ASSERT_EQ(player_->StartEngine(true, 4), 0);
    kestrov::testing::TempDir dir("entry-texts");
    const std::string wav = dir.File("take.wav");
    const std::string flac = dir.File("titled.flac");
    ASSERT_TRUE(kestrov::testing::Run(
        {"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "0.2", "sine", "440"}));
    ASSERT_TRUE(
        kestrov::testing::Run({"flac", "-s", "-f", "-T", "TITLE=Sunrise", "-o", flac, wav}));
    auto* entry = new PLEntry();
    entry->titleText = util::WideFromUtf8("Morning");
    entry->artist = util::WideFromUtf8("Ana Vik");
    entry->album = util::WideFromUtf8("First Light");
    player_->PlaybackPart().SetCurrentEntry(entry);

    const util::STrackText& record = player_->TrackTextRecord();
    player_->PlaybackPart().SetCurrentSound(OpenSound(wav));
    ASSERT_NE(player_->CurrentSound(), 0u);
    player_->UpdateTrackTexts(false);
    EXPECT_EQ(Utf8(record.text[util::kTagTitle]), "Morning");
    EXPECT_EQ(Utf8(record.text[util::kTagArtist]), "Ana Vik");
    EXPECT_EQ(Utf8(record.text[util::kTagAlbum]), "First Light");

    entry->titleText = util::WideFromUtf8("");
    player_->PlaybackPart().SetCurrentSound(OpenSound(flac));
    ASSERT_NE(player_->CurrentSound(), 0u);
    player_->UpdateTrackTexts(false);
    EXPECT_EQ(Utf8(record.text[util::kTagTitle]), "Sunrise");
    EXPECT_EQ(Utf8(record.text[util::kTagArtist]), "Ana Vik");

    player_->PlaybackPart().SetCurrentEntry(nullptr);
    entry->release();
}

// A cue track of an image and a list entry with texts of its own: the
// FLAC image carries tags of its own and a CUESHEET block (metaflac), the
// entries stand as the cue loader makes them.
TEST_F(SoundTexts, ACueTrackAndAnEntryWithItsOwnTextsShowTheirTextsNotTheFilesTags) {
    ASSERT_EQ(player_->StartEngine(true, 4), 0);
    kestrov::testing::TempDir dir("cue-texts");
    const std::string wav = dir.File("image.wav");
    const std::string flac = dir.File("image.flac");
    const std::string cue = dir.File("image.cue");
    ASSERT_TRUE(kestrov::testing::Run(
        {"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "1", "sine", "440"}));
    std::ofstream(cue) << "FILE \"image.wav\" WAVE\n"
                          "  TRACK 01 AUDIO\n    TITLE \"Morning\"\n    INDEX 01 00:00:00\n"
                          "  TRACK 02 AUDIO\n    TITLE \"Evening\"\n    INDEX 01 00:00:40\n";
    ASSERT_TRUE(kestrov::testing::Run({"flac", "-s", "-f", "-T", "TITLE=Whole Image", "-T",
                                       "ARTIST=Image Artist", "-T", "ALBUM=Image Album", "-T",
                                       "TRACKNUMBER=9", "-o", flac, wav}));
    ASSERT_TRUE(kestrov::testing::Run({"metaflac", "--import-cuesheet-from=" + cue, flac}));
    std::string listed;
    ASSERT_TRUE(kestrov::testing::RunCapture({"metaflac", "--export-cuesheet-to=-", flac}, listed));
    ASSERT_NE(listed.find("TRACK 02"), std::string::npos) << listed;

    player_->PlaybackPart().SetCurrentSound(OpenSound(flac));
    ASSERT_NE(player_->CurrentSound(), 0u);
    const util::STrackText& record = player_->TrackTextRecord();
    // The file alone shows its own tags.
    player_->UpdateTrackTexts(false);
    EXPECT_EQ(Utf8(record.text[util::kTagTitle]), "Whole Image");

    PLEntry* track = new PLEntry;
    track->id = 41;
    track->cueId = 0x5151;  // the image's cue sheet
    track->titleText = util::WideFromUtf8("Evening");
    track->artist = util::WideFromUtf8("Cue Artist");
    track->album = util::WideFromUtf8("Cue Album");
    track->trackNumber = 2;
    track->start = 533;
    track->duration = 467;
    player_->PlaybackPart().SetCurrentEntry(track);
    player_->UpdateTrackTexts(false);
    EXPECT_EQ(Utf8(record.text[util::kTagTitle]), "Evening");
    EXPECT_EQ(Utf8(record.text[util::kTagArtist]), "Cue Artist");
    EXPECT_EQ(Utf8(record.text[util::kTagAlbum]), "Cue Album");
    EXPECT_EQ(Utf8(record.text[util::kTagTrackNumber]).rfind("2", 0), 0u)
        << Utf8(record.text[util::kTagTrackNumber]);
    EXPECT_EQ(Utf8(player_->TrackLines().title), "Evening");

    // A file entry of a list with texts of its own (no cue sheet) shows them.
    PLEntry* own = new PLEntry;
    own->id = 42;
    own->cueId = ~0ull;
    own->titleText = util::WideFromUtf8("Listed Title");
    own->artist = util::WideFromUtf8("Listed Artist");
    own->album = util::WideFromUtf8("Listed Album");
    own->trackNumber = 4;
    player_->PlaybackPart().SetCurrentEntry(own);
    player_->UpdateTrackTexts(false);
    EXPECT_EQ(Utf8(record.text[util::kTagTitle]), "Listed Title");
    EXPECT_EQ(Utf8(record.text[util::kTagArtist]), "Listed Artist");
    EXPECT_EQ(Utf8(record.text[util::kTagAlbum]), "Listed Album");
    EXPECT_EQ(Utf8(record.text[util::kTagTrackNumber]), "4");

    // An entry without texts of its own leaves the file's tags to speak.
    PLEntry* bare = new PLEntry;
    bare->id = 43;
    bare->cueId = ~0ull;
    player_->PlaybackPart().SetCurrentEntry(bare);
    player_->UpdateTrackTexts(false);
    EXPECT_EQ(Utf8(record.text[util::kTagTitle]), "Whole Image");
    EXPECT_EQ(Utf8(record.text[util::kTagArtist]), "Image Artist");

    player_->PlaybackPart().SetCurrentEntry(nullptr);
    for (PLEntry* entry : {track, own, bare}) entry->release();
    for (oxautil::EventObject* t = posts::TakeFirstQueued(player_->GetTaskQueue(), kTaskNowPlaying);
         t != nullptr; t = posts::TakeFirstQueued(player_->GetTaskQueue(), kTaskNowPlaying))
        ReleaseTask(t);
}

// Drops the now-playing posts the text updates queued.
void DropNowPlayingPosts(CPlayer& player) {
    for (oxautil::EventObject* t = posts::TakeFirstQueued(player.GetTaskQueue(), kTaskNowPlaying);
         t != nullptr; t = posts::TakeFirstQueued(player.GetTaskQueue(), kTaskNowPlaying))
        ReleaseTask(t);
}

// A FLAC file tagged in lower case (sox, then the flac tool), in `folder`.
bool LowerCaseFlac(const std::string& folder, const std::string& path) {
    const std::string wav = path + ".wav";
    return kestrov::testing::Run({"mkdir", "-p", folder}) &&
           kestrov::testing::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth",
                                  "0.2", "sine", "440"}) &&
           kestrov::testing::Run({"flac", "-s", "-f", "-T", "TITLE=sunrise song", "-T",
                                  "ARTIST=ana vik", "-T", "ALBUM=first light", "-o", path, wav});
}

// The stored capitalisation switches ("TagNrmCap...") shape the texts of the
// playing sound as they shape the library's.
TEST_F(SoundTexts, TheStoredCapitalisationSwitchesShapeTheSoundsTexts) {
    ASSERT_EQ(player_->StartEngine(true, 4), 0);
    kestrov::testing::TempDir dir("capital-texts");
    const std::string flac = dir.File("songs/lower.flac");
    ASSERT_TRUE(LowerCaseFlac(dir.File("songs"), flac));
    const util::STrackText& record = player_->TrackTextRecord();
    const struct {
        uint32_t norm;
        const char *title, *artist, *album;
    } kCases[] = {
        {0, "sunrise song", "ana vik", "first light"},
        {util::kNormCapTitle, "Sunrise Song", "ana vik", "first light"},
        {util::kNormCapArtist | util::kNormCapAlbum, "sunrise song", "Ana Vik", "First Light"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.norm);
        player_->SetTagNormFlags(c.norm);
        player_->PlaybackPart().SetCurrentSound(OpenSound(flac));
        ASSERT_NE(player_->CurrentSound(), 0u);
        player_->UpdateTrackTexts(false);
        EXPECT_EQ(Utf8(record.text[util::kTagTitle]), c.title);
        EXPECT_EQ(Utf8(record.text[util::kTagArtist]), c.artist);
        EXPECT_EQ(Utf8(record.text[util::kTagAlbum]), c.album);
    }
    DropNowPlayingPosts(*player_);
}

// Without a list entry, "DbAFolder" tells the same album texts in two
// folders apart as two albums; without it they are one.
TEST_F(SoundTexts, WithTheFolderSwitchTheCurrentAlbumKeyTellsFoldersApart) {
    ASSERT_EQ(player_->StartEngine(true, 4), 0);
    kestrov::testing::TempDir dir("folder-albums");
    const std::string first = dir.File("one/song.flac"), second = dir.File("two/song.flac");
    ASSERT_TRUE(LowerCaseFlac(dir.File("one"), first));
    ASSERT_TRUE(LowerCaseFlac(dir.File("two"), second));
    auto keyOf = [&](const std::string& path) {
        player_->PlaybackPart().SetCurrentSound(OpenSound(path));
        EXPECT_NE(player_->CurrentSound(), 0u);
        player_->UpdateTrackTexts(false);
        return player_->GetCurrentAlbumKey();
    };
    ASSERT_EQ(player_->CurrentEntry(), nullptr);
    player_->SetLibraryFlag(util::kLibFolder, false);
    const uint64_t together = keyOf(first);
    EXPECT_NE(together, 0u);
    EXPECT_EQ(keyOf(second), together);

    player_->SetLibraryFlag(util::kLibFolder, true);
    const uint64_t inOne = keyOf(first);
    EXPECT_EQ(Utf8(player_->TrackTextRecord().text[util::kTagLocation]), dir.File("one"));
    const uint64_t inTwo = keyOf(second);
    EXPECT_NE(inOne, inTwo);
    EXPECT_NE(inOne, together);
    DropNowPlayingPosts(*player_);
}

// The format facts of the current sound are its stored stream's: a 24-bit
// 96 kHz FLAC (sox) counts rate x channels x bits as ffprobe reads them, a
// 16-bit WAV ffprobe's bit rate.
TEST_F(SoundTexts, TheFormatInfoIsTheStoredStreamsBitRate) {
    ASSERT_EQ(player_->StartEngine(true, 4), 0);
    uint32_t kbps = 0;
    EXPECT_FALSE(player_->GetFormatInfo(kbps));
    kestrov::testing::TempDir dir("format-info");
    const struct {
        const char* file;
        const char* rate;
        const char* bits;
        const char* probe;  // ffprobe's stream entry that gives bits per second
    } kFiles[] = {
        {"hires.flac", "96000", "24", "stream=sample_rate,channels,bits_per_raw_sample"},
        {"cd.wav", "44100", "16", "stream=bit_rate"},
    };
    for (const auto& f : kFiles) {
        SCOPED_TRACE(f.file);
        const std::string path = dir.File(f.file);
        ASSERT_TRUE(kestrov::testing::Run({"sox", "-n", "-r", f.rate, "-c", "2", "-b", f.bits, path,
                                           "synth", "0.5", "sine", "440"}));
        std::string out;
        ASSERT_TRUE(kestrov::testing::RunCapture(
            {"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", f.probe, "-of",
             "default=noprint_wrappers=1:nokey=1", path},
            out));
        uint64_t bitsPerSecond = 1;
        std::stringstream fields(out);
        for (uint64_t field = 0; fields >> field;) bitsPerSecond *= field;
        player_->PlaybackPart().SetCurrentSound(OpenSound(path));
        ASSERT_NE(player_->CurrentSound(), 0u);
        ASSERT_TRUE(player_->GetFormatInfo(kbps));
        EXPECT_EQ(kbps, bitsPerSecond / 1000) << out;
    }
}

// A sound reads ahead as far as it was told when it was made: new network
// buffer times reach the current sound only by making it again, asked for
// when it reads from a share, a server or a stream, not for a local file.
TEST_F(SoundTexts, NewBufferTimesReopenASoundReadFromTheNetworkOnly) {
    ASSERT_EQ(player_->StartEngine(true, 4), 0);
    kestrov::testing::TempDir dir("net-sound");
    const std::string wav = dir.File("tone.wav");
    ASSERT_TRUE(kestrov::testing::Run(
        {"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "0.2", "sine", "440"}));
    EXPECT_FALSE(player_->IsNetworkSoundOpen());  // no sound at all
    const struct {
        std::string source;
        bool network;
    } cases[] = {
        {wav, false},
        {"smb://10.99.0.2/music/tone.wav", true},
        {"ftp://10.99.0.3:2121/music/tone.wav", true},
        {"sftp://10.99.0.3:2222/srv/music/tone.wav", true},
        {"http://10.99.0.2:8080/dav/music/tone.wav", true},
        {"rtsp://10.99.0.2/live", true},
        {"uwps:///media/music/tone.wav", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        player_->PlaybackPart().SetCurrentSound(OpenSound(wav));
        ASSERT_NE(player_->CurrentSound(), 0u);
        // The player names each sound after the source it was made from.
        sounds_.back()->SetUserData(new CPlayer::SSoundObjInfo(c.source));
        EXPECT_EQ(player_->IsNetworkSoundOpen(), c.network);
        player_->PostNetBufferUpdate();
        oxautil::EventObject* reopen =
            posts::TakeFirstQueued(player_->GetTaskQueue(), kTaskReopenTrack);
        EXPECT_NE(reopen, nullptr);
        if (reopen != nullptr) player_->ReleaseTask(reopen);
    }
}

}  // namespace
}  // namespace ovix::mp
