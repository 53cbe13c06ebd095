// The player's settings rows against a real library database: options set
// as their dialogs set them, saved by their bits, read back by sqlite3 in the
// stored forms and by a new player's load; rows written by sqlite3 at the
// edges of their ranges and formats; damaged rows that must not spoil the
// load of the others nor be rewritten unless their area was marked.
#include "player/host/rows/settings_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/db_host.h"
#include "kestrov/testing.h"
#include "online/install.h"
#include "ovixsql/sql.h"
#include "player/core/process_services.h"
#include "player/playback/engine_option_writes.h"
#include "player/playback/playback_part_data.h"
#include "player/player.h"
#include "player/ports/player_hosts.h"
#include "player/state/engine_options.h"
#include "player/state/settings_block.h"
#include "playlists/play_list.h"
#include "services/global_services.h"
#include "settings/audio_profiles.h"
#include "settings/device_volumes.h"
#include "settings/install.h"
#include "settings/setting_areas.h"
#include "settings_db_fixture.h"
#include "ui/screens/main/main_screen.h"
#include "uikit/theme_store.h"

namespace ovix::mp {
namespace settings_rows_test {

// Settings rows are checked from both ends here: options set on a player are saved by area bit and
// compared with the exact stored text, and hand-written rows are loaded to see which values a
// player ends up with. Both ways go through a reload that destroys the player, resets the audio
// profiles and device volumes that live outside it, builds a new player and loads the table, so a
// value found afterwards comes from a row or from a start value. References to the old player end
// at that point, and tests copy what they still need beforehand.
constexpr uint32_t AreaBit(uint32_t n) { return 1u << n; }

// The platform feature "the platform reaches network servers": the radio
// category is the user's to show or hide only with it.
constexpr uint32_t kNetworkFeature = 20;

// Sets a platform feature (process-wide) for one scope and puts the value
// it had back at the end.
class ScopedPlatformFeature {
public:
    // The old value is read in the initializer list, before the body overwrites it.
    ScopedPlatformFeature(uint32_t index, uint32_t value)
        : index_(index), old_(util::GetPlatformFeature(index)) {
        util::SetPlatformFeature(index, value);
    }
    // Runs on every way out of the scope, a failed ASSERT included, so the process-wide feature
    // does not leak into later tests.
    ~ScopedPlatformFeature() { util::SetPlatformFeature(index_, old_); }
    // A copy would put the old value back a second time, at the end of its own life.
    ScopedPlatformFeature(const ScopedPlatformFeature&) = delete;
    ScopedPlatformFeature& operator=(const ScopedPlatformFeature&) = delete;

private:
    uint32_t index_;
    uint8_t old_;
};

// The base supplies the database, the current player and the temporary directory; this class adds
// table dumps and the reload between saving and checking.
class SettingsRows : public settings_db_testing::SettingsPlayerTest {
protected:
    // Adds the line end to the statement but leaves the output as printed, so expected texts carry
    // their final newline.
    std::string Cli(const std::string& sql) { return SqliteOutput(sql + "\n"); }
    // Every row as name -> "version|hex(data)|typeof(data)".
    std::map<std::string, std::string> Table() {
        std::map<std::string, std::string> rows;
        // hex keeps every row on one line whatever bytes it holds, typeof tells NULL from empty
        // text, and ifnull keeps a NULL version from turning the whole joined line into NULL.
        const std::string out =
            Cli("SELECT name || '=' || ifnull(version, 'N') || '|' || hex(data) || '|' || "
                "typeof(data) FROM settings;");
        size_t start = 0;
        while (start < out.size()) {
            const size_t end = out.find('\n', start);
            const std::string line = out.substr(start, end - start);
            // The split is at the first equals sign. Lines without one are skipped.
            const size_t eq = line.find('=');
            if (eq != std::string::npos) rows[line.substr(0, eq)] = line.substr(eq + 1);
            // Leaves before the step below: npos + 1 wraps to 0, which would start the parse over
            // for ever when the output has no final newline.
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return rows;
    }
    // The ASSERT ends this helper only, so after a failed save the test goes on and its later
    // checks fail as well.
    void Save(uint32_t mask) { ASSERT_TRUE(db_->SaveSettingAreas(mask, nullptr)); }
    // A new player (its start values), then the load of all rows.
    CPlayer& Reload() {
        // The old player goes first. Assigning a new one straight away would construct it while
        // the old one still lived, and two players would overlap.
        player_.reset();
        // Profiles outlive the player, so their values are cleared by hand. Otherwise a binding
        // set before the save would still be there and would pass without being loaded.
        if (CAudioProfiles* profiles = settings::GetAudioProfiles()) {
            profiles->currentId = 0;
            for (int64_t& binding : profiles->outputBindings) binding = 0;
        }
        // The volume table is also kept outside the player and goes back to its start values for
        // the same reason.
        if (util::SOutputVolumes* volumes = util::GetOutputVolumes()) ResetDeviceVolumes(*volumes);
        player_ = std::make_unique<CPlayer>();
        // Needs the new player in place, since the rows write into the current one.
        db_->LoadSettings();
        return *player_;
    }
    // The standard JSON text (compact, members sorted) for the row check.
    std::string PythonJson(const std::string& literal) {
        const std::string output = dir_.File("json.out");
        // The literal is pasted into Python source, so it has to be a valid Python expression.
        // sort_keys orders the members as en, id, opt, and the text ends without a newline.
        EXPECT_TRUE(kestrov::testing::RunPython(
            {"-c", "import json,sys; sys.stdout.write(json.dumps(" + literal +
                       ", separators=(',', ':'), sort_keys=True))"},
            output));
        const kestrov::testing::Bytes bytes = kestrov::testing::ReadFile(output);
        return std::string(bytes.begin(), bytes.end());
    }
};

// ---- round trips -----------------------------------------------------------------

TEST_F(SettingsRows, PlaybackRowsRoundTripInTheirStoredForms) {
    // This reference is valid only until the reload below destroys the player.
    CPlayer& p = *player_;
    p.SetGlobalVolume(-600, false, true);
    p.SetPreampGain(-250, false, true);
    // The selected crossfeed preset (its id is the crossfeed row's).
    const int32_t cf = p.DspOptions().crossfeedId;
    p.MutableDspOptions().crossfeedPresets[cf] = {700.0f, -4.5f};
    p.SetFadeEnabled(true, false);
    p.SetCrossfadeMode(true, false);
    p.PlaybackModes().fadeInMs = 3000;
    p.PlaybackModes().fadeOutMs = 4000;
    p.MutableSettings().AGP = true;
    p.MutableSettings().AGPSens = 0.25f;
    // The reset is switched off so that the row's preamp number is the -250 set above; with it on,
    // the reset value is written there instead.
    p.MutableSettings().AGPResetGain = false;
    p.MutableSettings().DitherType = 1;
    p.MutableSettings().CrossfadeManual = false;
    // These differ from the fade lengths 3000 and 4000 on purpose, because a load without the
    // crossfade keys falls back to the row's fade numbers.
    p.MutableSettings().CrossfadeIn = 1200;
    p.MutableSettings().CrossfadeOut = 800;
    p.SetPlaybackModeType(1);
    p.SetPlaybackMode(true, false, false);
    p.SetShuffle(true, false, false);
    p.MutableSettings().PlistOnceRewind = false;
    p.SetSequentialRewind(true);
    p.SetSourceOrder({5, 9, 2});
    p.MutableRowValues().wakeTime = 25200;
    p.PlaybackPart().TimerMarks().WakeRestore().Type = 1;
    p.PlaybackPart().TimerMarks().WakeRestore().UseType = true;
    p.MutableSettings().Weekdays = 31;
    p.MutableRowValues().wakeDuration = 45;
    p.PlaybackPart().TimerMarks().WakeRestore().VolumeCtrl = true;
    p.MutableRowValues().wakeVolume = 0.5f;
    p.MutableRowValues().wakeGroupType = 4;
    p.MutableRowValues().wakeGroupGuid = -77;
    CAudioProfiles* profiles = settings::GetAudioProfiles();
    ASSERT_NE(profiles, nullptr);
    // Indexes follow the order of the kinds in the row: speaker, lineout, a2dp, digital, usb,
    // upnp. So index 1 is lineout and index 5 is upnp.
    profiles->outputBindings[1] = 1002;
    profiles->outputBindings[5] = -3;
    // Only speaker and digital are changed; the other four are stored with their start value of
    // 0.5.
    SetDeviceVolume(*util::GetOutputVolumes(), 0, 0.25f);
    SetDeviceVolume(*util::GetOutputVolumes(), 3, 1.0f);
    Save(AreaBit(13) | AreaBit(15) | AreaBit(16) | AreaBit(26) | AreaBit(27));

    // Floats are stored with seven digits in all, a leading zero included: 700.0000, -4.500000,
    // 0.250000. The plain numbers come first and the named keys follow after the semicolon.
    EXPECT_EQ(Row("SETTING__GAIN"),
              "3|-600 0 -250 0 700.0000 -4.500000 1 1 3000 4000 0;AGP:1;AGPSens:0.250000;"
              "AGPResetGain:0;AGPResetGainValue:0.000000;DitherType:1;CrossfadeManual:0;"
              "CrossfadeIn:1200;CrossfadeOut:800;");
    EXPECT_EQ(Row("SETTING__PLISTBHVR"),
              "3|PbMode:1;PbModeType:1;Shuffle:1;PlistOnceRewind:0;SequentialRewind:1;"
              "SrcOrder:5|9|2;");
    EXPECT_EQ(Row("SETTING__WAKE"),
              "2|Active:0;Time:25200;Type:1;UseType:1;Weekdays:31;Duration:45;VolumeCtrl:1;"
              "Volume:0.500000;GroupType:4;GroupGUID:-77;");
    EXPECT_EQ(Row("SETTING__DEV_VOLUME"),
              "1|speaker:0.250000;lineout:0.500000;a2dp:0.500000;digital:1.000000;"
              "usb:0.500000;upnp:0.500000;");
    // Inside this one key, commas part the bindings and a bar parts kind from id. A kind without a
    // binding is written as 0.
    EXPECT_EQ(Row("SETTING__PROFILE_MGR"),
              "1|DeviceBinding:speaker|0,lineout|1002,a2dp|0,digital|0,usb|0,upnp|-3;");

    // From here the first player is gone and only the new one may be used.
    CPlayer& q = Reload();
    EXPECT_EQ(q.MasterVolumeMb(), -600);
    EXPECT_EQ(q.SoundGainMb(), -250);
    EXPECT_FLOAT_EQ(q.DspOptions().crossfeedPresets[cf].Frequency, 700.0f);
    EXPECT_FLOAT_EQ(q.DspOptions().crossfeedPresets[cf].Level, -4.5f);
    EXPECT_TRUE(q.PlaybackModes().fadesOn);
    EXPECT_TRUE(q.PlaybackModes().crossfadeMode);
    EXPECT_EQ(q.PlaybackModes().fadeInMs, 3000);
    EXPECT_EQ(q.PlaybackModes().fadeOutMs, 4000);
    EXPECT_TRUE(q.Settings().AGP);
    EXPECT_FLOAT_EQ(q.Settings().AGPSens, 0.25f);
    EXPECT_EQ(q.Settings().DitherType, 1);
    EXPECT_FALSE(q.Settings().CrossfadeManual);
    EXPECT_EQ(q.Settings().CrossfadeIn, 1200);
    EXPECT_EQ(q.Settings().CrossfadeOut, 800);
    EXPECT_EQ(q.Settings().PbModeType, 1);
    EXPECT_TRUE(q.Settings().PbMode);
    EXPECT_TRUE(q.Settings().Shuffle);
    EXPECT_FALSE(q.Settings().PlistOnceRewind);
    EXPECT_TRUE(q.SequentialRewind());
    EXPECT_EQ(q.SourceOrder(), (std::vector<uint32_t>{5, 9, 2}));
    EXPECT_EQ(q.RowValues().wakeTime, 25200);
    EXPECT_EQ(q.PlaybackPart().TimerMarks().WakeRestore().Type, 1);
    EXPECT_TRUE(q.PlaybackPart().TimerMarks().WakeRestore().UseType);
    EXPECT_EQ(q.Settings().Weekdays, 31);
    EXPECT_EQ(q.RowValues().wakeDuration, 45);
    EXPECT_TRUE(q.PlaybackPart().TimerMarks().WakeRestore().VolumeCtrl);
    EXPECT_FLOAT_EQ(q.RowValues().wakeVolume, 0.5f);
    EXPECT_EQ(q.RowValues().wakeGroupType, 4);
    EXPECT_EQ(q.RowValues().wakeGroupGuid, -77);
    // The pointer taken before the reload still holds, as the profiles are not part of the player.
    // The reload set the bindings to 0, so 1002 and -3 can only come from the row.
    EXPECT_EQ(profiles->outputBindings[1], 1002);
    EXPECT_EQ(profiles->outputBindings[5], -3);
    // The device volumes are read when the volume table is reloaded, not by the load.
    ReloadDeviceVolumes(db_->GetConnection());
    EXPECT_FLOAT_EQ(GetDeviceVolume(*util::GetOutputVolumes(), 0), 0.25f);
    EXPECT_FLOAT_EQ(GetDeviceVolume(*util::GetOutputVolumes(), 3), 1.0f);
}

// A row's float is written cut off to seven digits; read back, it must give
// the same text again, or it drifts one digit down at every save and load.
TEST_F(SettingsRows, RowFloatsSurviveTenSavesAndLoads) {
    // Not the selected preset: the gain row carries that one too.
    const size_t other = (static_cast<size_t>(player_->DspOptions().crossfeedId) + 1) %
                         player_->DspOptions().crossfeedPresets.size();
    // The last two: bandwidths of the generated 11- and 18-band presets,
    // whose nearest floats the float text writes a digit short.
    for (const float value :
         {0.08f, 0.35f, 1e-3f, 123.456f, 10.0f / 11 - 0.196f, 10.0f / 18 - 0.136f}) {
        SCOPED_TRACE(value);
        // Frequency and level get opposite signs, so the text is tested on both sides of zero.
        player_->MutableDspOptions().crossfeedPresets[other] = {value, -value};
        std::string first;
        for (int round = 0; round < 10; ++round) {
            Save(AreaBit(settings::kAreaDspCrossfeed));
            const std::string row = Row("SETTING__DSP_CF");
            // Round 0 records the text, and the later rounds must match it. A drift of a single
            // last digit per cycle would already show in round 1.
            if (round == 0) first = row;
            EXPECT_EQ(row, first) << "round " << round;
            Reload();
        }
        // The tolerance grows with the value because seven digits in all leave fewer decimals for
        // larger numbers: 123.456 keeps four, where a cut can cost almost 1e-4, and the limit
        // there is about 1.24e-4. For 0.08 it is about 1.1e-6.
        const double near = 1e-6 * (1.0 + std::fabs(value));
        EXPECT_NEAR(player_->DspOptions().crossfeedPresets[other].Frequency, value, near);
        EXPECT_NEAR(player_->DspOptions().crossfeedPresets[other].Level, -value, near);
    }
}

TEST_F(SettingsRows, GainRowWithAgpResetCarriesTheResetValueAsPreamp) {
    player_->MutableSettings().AGP = true;
    player_->MutableSettings().AGPResetGain = true;
    // The reset value is held in a unit a hundred times larger than the row's preamp number, so
    // -3.5 has to appear as -350.
    player_->MutableSettings().AGPResetGainValue = -3.5f;
    player_->SetGlobalVolume(0, false, true);
    Save(AreaBit(14));  // either bit writes the row
    // Twelve characters reach just past the third number, the preamp; the rest of the row is of no
    // interest here.
    EXPECT_EQ(Row("SETTING__GAIN").substr(0, 12), "3|0 0 -350 0");
}

TEST_F(SettingsRows, InterfaceRowsRoundTripInTheirStoredForms) {
    // Without the network the radio category is no choice of the user's, so
    // the shown optional categories leave it out.
    ScopedPlatformFeature network(kNetworkFeature, 0);
    CPlayer& p = *player_;
    p.MutableSettings().TrackFmt = 3;
    p.MutableRowValues().LargeTimerLbl = true;
    p.MutableRowValues().SpectrDelay = 7;
    p.MutableSettings().SpectrScale = 0.5f;
    // The order is fully reversed, so it cannot be mistaken for the default one, in which each
    // position holds its own number.
    p.SetCategoryOrder({12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0});
    p.SetCategoriesShown({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    p.SetCategoryShown(2, false);  // composers hidden
    p.MutableDspOptions().eqBandOffset = 4;
    // Controls are numbers in the player but names in the row: 21, 20 and 9 are stored as
    // LIST_FOLDERS_1L, LIST_FOLDERS and SEARCH, in the given order.
    p.MutableRowValues().panelTopControls = {21, 20, 9};
    // Each bit is stored as a name: bit 2 as TNID__ALBUM and bit 19 as TNID__ALBUMARTIST.
    p.MutableRowValues().searchSongDetails = (1u << 2) | (1u << 19);
    p.PlaybackPart().SetTimeLabelMode(2);
    // The name contains the row's own separators, a semicolon and a colon, and also the percent
    // sign that starts an escape. Stored unescaped, it would end the key early and spoil the ones
    // after it.
    if (CUITheme* theme = GetThemeStore()) theme->SetThemeFile("it's; mine:%.xml", false);
    p.MutableRowValues().displayWidth = 1280;
    p.MutableRowValues().displayHeight = 720;
    // The two horizontal edges come first, then the two vertical ones: 1290 - 10 = 1280 and 740 -
    // 20 = 720, the display size set above.
    p.MutableRowValues().windowRect = {10, 1290, 20, 740};
    // Each entry is id, enabled, option. The ids 8, 2, 4, 6 and 7 are stored as PREAMP, EQ,
    // COMPRESSOR, AGC and AGP.
    p.MutableRowValues().dspButtons = {{8, 1, 0}, {2, 0, 1}, {4, 1, 1}, {6, 1, 0}, {7, 0, 0}};
    Save(AreaBit(22) | AreaBit(23));

    // The row holds many more keys than the test sets, so fragments are searched instead of
    // comparing the whole text. The leading semicolon makes each match start at a whole key.
    const std::string ui = Row("SETTING__UI");
    EXPECT_NE(ui.find("|TrackFmt:3;TrackNr:1;LargeTimerLbl:1;"), std::string::npos) << ui;
    EXPECT_NE(ui.find(";SpectrDelay:7;"), std::string::npos) << ui;
    EXPECT_NE(ui.find(";SpectrScale:0.500000;"), std::string::npos) << ui;
    // The order lists all thirteen categories as arranged, while MediaLibrary lists only the
    // optional ones that are shown, by rising category number. So ARTIST (1) stands first there
    // although it is next to last in the order, and SONG is not listed although it is shown.
    EXPECT_NE(ui.find(";MediaLibraryOrder:SOURCE|TEMPO|RATING|YEAR|FOLDER|RADIO|QUEUE|SONG|GENRE|"
                      "ALBUM|COMPOSER|ARTIST|PLIST;MediaLibrary:ARTIST|ALBUM|GENRE|FOLDER|YEAR;"
                      "EQBandMin:4;PanelTopCtrls:LIST_FOLDERS_1L|LIST_FOLDERS|SEARCH;"
                      "SearchSongDetails:TNID__ALBUM|TNID__ALBUMARTIST;PbTimer:2;"),
              std::string::npos)
        << ui;
    EXPECT_NE(
        ui.find(";DisplayHWSize.x:1280;DisplayHWSize.y:720;DisplayWindowRect:10 1290 20 740;"),
        std::string::npos)
        << ui;
    const std::string json = PythonJson(
        "[{'id':'PREAMP','en':1,'opt':0},{'id':'EQ','en':0,'opt':1},"
        "{'id':'COMPRESSOR','en':1,'opt':1},{'id':'AGC','en':1,'opt':0},"
        "{'id':'AGP','en':0,'opt':0}]");
    std::string stored = json + "\n";
    // A colon parts key from value in the row, so the JSON is stored with bars in place of its
    // colons. Its names and numbers contain neither character, which lets the load reverse the
    // change.
    for (char& c : stored)
        if (c == ':') c = '|';
    EXPECT_EQ(Row("SETTING__UI_DSP"), "1|DspCtrlButton:" + stored);
    {
        // With it (and the network option on) the shown radio category is
        // listed in its place.
        ScopedPlatformFeature reachable(kNetworkFeature, 1);
        // Remembered so that the option can be put back before the final save.
        const bool option = p.Settings().OptNetwork;
        p.MutableSettings().OptNetwork = true;
        Save(AreaBit(22) | AreaBit(23));
        // Radio is category 7, so it falls between GENRE (4) and FOLDER (8).
        EXPECT_NE(Row("SETTING__UI").find(";MediaLibrary:ARTIST|ALBUM|GENRE|RADIO|FOLDER|YEAR;"),
                  std::string::npos)
            << Row("SETTING__UI");
        p.MutableSettings().OptNetwork = option;
        // Written again with the option as it was, so that the reload below reads rows saved under
        // the player's own network setting.
        Save(AreaBit(22) | AreaBit(23));
    }

    // Copied by value, since the reload destroys the player they come from.
    const auto order = p.CategoryOrder();
    const auto buttons = p.RowValues().dspButtons;
    CPlayer& q = Reload();
    if (const CUITheme* theme = GetThemeStore()) {
        // The semicolon, colon and percent sign are stored as %3B, %3A and %25. The apostrophe
        // means nothing to the row format and stays as it is.
        EXPECT_NE(ui.find(";UIThemeFile:it's%3B mine%3A%25.xml;"), std::string::npos) << ui;
        EXPECT_EQ(theme->ThemeFile(), "it's; mine:%.xml");
    }
    EXPECT_EQ(q.Settings().TrackFmt, 3);
    EXPECT_TRUE(q.RowValues().LargeTimerLbl);
    EXPECT_EQ(q.RowValues().SpectrDelay, 7u);
    EXPECT_FLOAT_EQ(q.Settings().SpectrScale, 0.5f);
    EXPECT_EQ(q.CategoryOrder(), order);
    // Composers are missing from the stored MediaLibrary list, and that absence is what hides them
    // after the load.
    EXPECT_EQ(q.CategoriesShownFlags()[2], 0);
    EXPECT_EQ(q.CategoriesShownFlags()[1], 1);
    EXPECT_EQ(q.DspOptions().eqBandOffset, 4);
    EXPECT_EQ(q.RowValues().panelTopControls, (std::vector<int32_t>{21, 20, 9}));
    EXPECT_EQ(q.RowValues().searchSongDetails, (1u << 2) | (1u << 19));
    EXPECT_EQ(q.PlaybackPart().TimeLabelMode(), 2);
    EXPECT_EQ(q.RowValues().displayWidth, 1280);
    EXPECT_EQ(q.RowValues().windowRect, (SWindowRect{10, 1290, 20, 740}));
    EXPECT_EQ(q.RowValues().dspButtons, buttons);
}

TEST_F(SettingsRows, MiscRowRoundTripsAndWritesEveryKeyInOrder) {
    CPlayer& p = *player_;
    p.StoreVibrator(true);
    p.MutableSettings().VibratorDur = 120;
    p.MutableRowValues().WakeLock = true;
    p.MutableSettings().ListDamping3 = 0.0625f;
    // Set as a bit mask but stored in decimal: 0x24 appears as GroupTileView:36.
    p.StoreGroupTileMask(0x24);
    // Stored as an unsigned 32-bit number, 4294967295, which the load must turn back into -1.
    p.MutableSettings().GroupAllSongs = -1;
    p.MutableSettings().EQSensitivity = 0.3f;
    MutableEngineOptions(p).DevAutoPlay = 6;
    p.MutableSettings().NetBufferSize = 20000;
    p.MutableSettings().OutVolumeLimit = 50;
    p.MutableRowValues().SortAlbums = 13;
    p.MutableSettings().NormGainRef = -23.0f;
    p.MutableRowValues().QueueUnique = true;
    p.MutableSettings().StopFadeOut = 250;
    // Two bits of this flag word choose the gain type; 0x4000 is stored as the word album.
    p.MutableRowValues().replayGainFlags = 0x4000;
    // In the same way 0x800000 is stored as the word audiophile.
    p.MutableRowValues().resamplerFlags = 0x800000;
    p.MutableSettings().PhaseInv = true;
    // The switch and its mask share one key, stored as PhaseInv:1|3.
    p.MutableSettings().PhaseInvMask = 3;
    p.MutableRowValues().RadioService = 2;
    p.MutableRowValues().ShowAdverts = true;
    // The current profile is kept by the profiles and not by the player, yet it is stored in this
    // row under the Profile key.
    settings::GetAudioProfiles()->currentId = 1004;
    Save(AreaBit(20));

    const std::string misc = Row("SETTING__MISC");
    ASSERT_EQ(misc.substr(0, 5), "2|OS:") << misc;
    // The keys in writing order, each once; the stored forms of a few.
    const char* order[] = {
        "OS",           "Vibrator",        "VibratorDur",   "ReplayGainType", "ResampleQ",
        "ListDamping3", "GroupTileView",   "GroupAllSongs", "EQSensitivity",  "DevAutoPlay",
        "PhaseInv",     "SfxCustomFormat", "StopFadeOut",   "NetBufferSize",  "OutVolumeLimit",
        "SortAlbums",   "NormGainRef",     "FTPSrvSource",  "RadioService",   "Profile",
        "ShowAdverts"};
    size_t at = 0;
    for (const char* key : order) {
        // Each search starts behind the previous match, so a key that moved ahead of its neighbour
        // is not found. The separator in front and the colon behind make the match a whole key:
        // Vibrator does not match VibratorDur. Only the first key follows the bar after the
        // version.
        const size_t found = misc.find(std::string(at == 0 ? "|" : ";") + key + ":", at);
        ASSERT_NE(found, std::string::npos) << key << " after " << at << ": " << misc;
        at = found + 1;
    }
    for (const char* item :
         {";Vibrator:1;VibratorDur:120;", ";ReplayGainType:album;ResampleQ:audiophile;",
          ";ListDamping3:0.062500;", ";GroupTileView:36;GroupAllSongs:4294967295;",
          ";EQSensitivity:0.300000;DevAutoPlay:6;", ";PhaseInv:1|3;",
          ";SfxCustomFormat:Active=0|Formats=0|Rates=0|Modes=;", ";NormGainRef:-23.00000;",
          ";RadioService:2;Profile:1004;ShowAdverts:1;"})
        EXPECT_NE(misc.find(item), std::string::npos) << item << " in " << misc;

    CPlayer& q = Reload();
    EXPECT_TRUE(q.Vibrator());
    EXPECT_EQ(q.Settings().VibratorDur, 120);
    EXPECT_TRUE(q.RowValues().WakeLock);
    EXPECT_FLOAT_EQ(q.Settings().ListDamping3, 0.0625f);
    EXPECT_EQ(q.GroupTileMask(), 0x24u);
    EXPECT_EQ(q.Settings().GroupAllSongs, -1);
    EXPECT_FLOAT_EQ(q.Settings().EQSensitivity, 0.3f);
    // Not a stored key: the load derives it as 1 minus the sensitivity, here 1 - 0.3.
    EXPECT_FLOAT_EQ(q.RowValues().eqSensitivityRest, 0.7f);
    EXPECT_EQ(q.EngineOptions().DevAutoPlay, 6u);
    EXPECT_EQ(q.Settings().NetBufferSize, 20000);
    EXPECT_EQ(q.Settings().OutVolumeLimit, 50);
    EXPECT_EQ(q.RowValues().SortAlbums, 13);
    EXPECT_FLOAT_EQ(q.Settings().NormGainRef, -23.0f);
    EXPECT_TRUE(q.RowValues().QueueUnique);
    EXPECT_EQ(q.Settings().StopFadeOut, 250);
    // Only the two type bits come from the row, so the rest of the word is masked out of the
    // comparison.
    EXPECT_EQ(q.RowValues().replayGainFlags & 0xC000u, 0x4000u);
    EXPECT_EQ(q.RowValues().resamplerFlags & 0xC00000u, 0x800000u);
    EXPECT_TRUE(q.Settings().PhaseInv);
    EXPECT_EQ(q.Settings().PhaseInvMask, 3u);
    EXPECT_EQ(q.RowValues().RadioService, 2u);
    EXPECT_TRUE(q.RowValues().ShowAdverts);
    // The reload set the current profile to 0, so 1004 was read from the row.
    EXPECT_EQ(settings::GetAudioProfiles()->currentId, 1004);
    // A new save of the same options writes the same row.
    Save(AreaBit(20));
    // Equal text means the load lost nothing that the row stores, including the keys not checked
    // one by one above.
    EXPECT_EQ(Row("SETTING__MISC"), misc);
}

// ---- edge rows written by sqlite3 -------------------------------------------------

struct SEdgeCase {
    const char* row;
    int version;
    const char* data;
    // Checks the new player; the text names the case.
    void (*check)(CPlayer&);
};

TEST_F(SettingsRows, EdgeRowsGiveTheFormatsResults) {
    // The checks are lambdas without captures, because the table holds plain function pointers.
    // What they need beyond the player they fetch from the process-wide getters.
    const SEdgeCase cases[] = {
        {"SETTING__GAIN", 3, "0 0 -600 0 0.000000 0.000000 1 1 3000 3000 1;AGP:0;",
         [](CPlayer& p) {
             EXPECT_EQ(p.MasterVolumeMb(), 0);
             EXPECT_EQ(p.SoundGainMb(), -600);
             EXPECT_TRUE(p.PlaybackModes().fadesOn);
             EXPECT_TRUE(p.PlaybackModes().crossfadeMode);
             // This row has no crossfade keys, so both crossfade lengths take the row's fade
             // numbers, 3000 and 3000.
             EXPECT_EQ(p.Settings().CrossfadeIn, 3000);
             EXPECT_EQ(p.Settings().CrossfadeOut, 3000);
             EXPECT_FALSE(p.Settings().AGP);
             EXPECT_FALSE(p.Settings().AGPResetGain);
             EXPECT_FLOAT_EQ(p.Settings().AGPSens, 1.0f);
         }},
        // A restored row cannot raise the volume above full scale.
        {"SETTING__GAIN", 3, "900 0 -75800 0 0 0 0 0 10 20 0;AGPSens:5;",
         [](CPlayer& p) {
             EXPECT_EQ(p.MasterVolumeMb(), 0);
             // The volume of 900 is cut to 0, but the very low preamp number is taken as stored.
             EXPECT_EQ(p.SoundGainMb(), -75800);
             EXPECT_EQ(p.PlaybackModes().fadeInMs, 10);
             EXPECT_EQ(p.Settings().CrossfadeOut, 20);
             // A sensitivity above its range is pulled to the upper limit, 5 to 1. The next case
             // shows the lower one, 0 to 0.01.
             EXPECT_FLOAT_EQ(p.Settings().AGPSens, 1.0f);
         }},
        {"SETTING__GAIN", 3, "0 0 0 0 0 0 0 0 1 1 0;AGPSens:0;",
         [](CPlayer& p) { EXPECT_FLOAT_EQ(p.Settings().AGPSens, 0.01f); }},
        {"SETTING__GAIN", 3,
         "0 0 0 0 10000000000000000000000000000000000000000 "
         "-10000000000000000000000000000000000000000 0 0 1 1 "
         "0;AGPSens:10000000000000000000000000000000000000000;",
         [](CPlayer& p) {
             EXPECT_FLOAT_EQ(p.Settings().AGPSens, 1.0f);
             // The stored numbers are 1e40 and -1e40, past the float limit of about 3.4e38. Taken
             // over directly they would put an infinity into the preset.
             EXPECT_TRUE(std::isfinite(p.DspOptions().crossfeedPresets[0].Frequency));
             EXPECT_TRUE(std::isfinite(p.DspOptions().crossfeedPresets[0].Level));
         }},
        // Ten numbers: every gain option stays as it was.
        {"SETTING__GAIN", 3, "-100 0 -600 0 0 0 1 1 3000 3000;AGP:0;",
         [](CPlayer& p) {
             EXPECT_EQ(p.MasterVolumeMb(), 0);
             EXPECT_EQ(p.SoundGainMb(), 0);
             // The row does say AGP:0, but a wrong count of numbers discards its keys too.
             // Applying them would leave a mix of old and new options.
             EXPECT_TRUE(p.Settings().AGP);
             EXPECT_EQ(p.Settings().CrossfadeIn, 5250);
         }},
        {"SETTING__GAIN", 2, "-100 0 -600 0 0 0 1 1 3000 3000 1;",
         [](CPlayer& p) { EXPECT_EQ(p.MasterVolumeMb(), 0); }},
        {"SETTING__WAKE", 2, "Type:9;GroupType:1;",
         [](CPlayer& p) {
             // Values outside the range are replaced: type 9 becomes 1, and group type 1 becomes
             // 2.
             EXPECT_EQ(p.PlaybackPart().TimerMarks().WakeRestore().Type, 1);
             EXPECT_EQ(p.RowValues().wakeGroupType, 2);
         }},
        {"SETTING__WAKE", 1, "1 25200",
         [](CPlayer& p) {
             // The version 1 form is bare numbers, with the time second. What the row does not
             // give takes defaults: weekdays 127, which is all seven low bits, and duration -1.
             EXPECT_EQ(p.RowValues().wakeTime, 25200);
             EXPECT_EQ(p.Settings().Weekdays, 127);
             EXPECT_EQ(p.RowValues().wakeDuration, -1);
             EXPECT_FALSE(p.PlaybackPart().TimerMarks().WakeRestore().UseType);
         }},
        {"SETTING__WAKE", 1, "1 3600 1 5 30",
         [](CPlayer& p) {
             // The full version 1 form gives, after the time, the use-type switch, the weekdays
             // and the duration, here 1, 5 and 30.
             EXPECT_EQ(p.RowValues().wakeTime, 3600);
             EXPECT_TRUE(p.PlaybackPart().TimerMarks().WakeRestore().UseType);
             EXPECT_EQ(p.Settings().Weekdays, 5);
             EXPECT_EQ(p.RowValues().wakeDuration, 30);
         }},
        {"SETTING__WAKE", 1, "1", [](CPlayer& p) { EXPECT_EQ(p.Settings().Weekdays, 127); }},
        {"SETTING__PLISTBHVR", 3, "PbMode:1;PbModeType:3;",
         [](CPlayer& p) {
             EXPECT_EQ(p.Settings().PbModeType, 3);
             // With type 3 a version 3 row does not switch the mode back on, although it stores
             // PbMode:1. The version 2 form below does keep it on.
             EXPECT_FALSE(p.Settings().PbMode);
         }},
        {"SETTING__PLISTBHVR", 3, "",
         [](CPlayer& p) {
             // A row without keys is not the same as no row: the type is set to -1 and both
             // switches go off.
             EXPECT_EQ(p.Settings().PbModeType, -1);
             EXPECT_FALSE(p.Settings().PbMode);
             EXPECT_FALSE(p.Settings().Shuffle);
         }},
        {"SETTING__PLISTBHVR", 3, "SrcOrder:5||7;",
         [](CPlayer& p) {
             // The empty piece counts as source 0 and is not dropped, so the 7 stays in third
             // place.
             EXPECT_EQ(p.SourceOrder(), (std::vector<uint32_t>{5, 0, 7}));
         }},
        // The older form: loop, type and shuffle as numbers, A-B kept.
        {"SETTING__PLISTBHVR", 2, "1 3 1",
         [](CPlayer& p) {
             EXPECT_TRUE(p.Settings().PbMode);
             EXPECT_EQ(p.Settings().PbModeType, 3);
             EXPECT_TRUE(p.Settings().Shuffle);
         }},
        {"SETTING__PLISTBHVR", 2, "1 1",
         [](CPlayer& p) {
             // With two numbers instead of three, "1 1" turns the mode on and gives type 2.
             EXPECT_TRUE(p.Settings().PbMode);
             EXPECT_EQ(p.Settings().PbModeType, 2);
         }},
        {"SETTING__PROFILE_MGR", 1, "DeviceBinding:hdmi|7,,|9,bogus|4,usb|;",
         [](CPlayer&) {
             // hdmi is another name for the digital output, index 3. The speaker ends with 4 from
             // bogus and not with the 9 of the nameless piece, and usb with no id reads as 0.
             const CAudioProfiles* a = settings::GetAudioProfiles();
             EXPECT_EQ(a->outputBindings[3], 7);
             EXPECT_EQ(a->outputBindings[0], 4);  // an unknown kind is the speaker
             EXPECT_EQ(a->outputBindings[4], 0);
         }},
        {"SETTING__UI", 1, "SearchSongDetails:TNID__ALBUM;",
         [](CPlayer& p) { EXPECT_EQ(p.RowValues().searchSongDetails, 4u); }},
        {"SETTING__UI", 1, "SearchSongDetails:;",
         [](CPlayer& p) { EXPECT_EQ(p.RowValues().searchSongDetails, 1u); }},
        {"SETTING__UI", 1,
         "MediaLibraryOrder:SOURCE|TEMPO|RATING|YEAR|FOLDER|RADIO|QUEUE|SONG|GENRE|ALBUM|COMPOSER|"
         "ARTIST;",
         [](CPlayer& p) { EXPECT_EQ(p.CategoryOrder()[0], 0); }},
        {"SETTING__UI", 1,
         "MediaLibraryOrder:SOURCE|TEMPO|RATING|YEAR|FOLDER|RADIO|QUEUE|SONG|GENRE|ALBUM|COMPOSER|"
         "ARTIST|PLIST;",
         [](CPlayer& p) { EXPECT_EQ(p.CategoryOrder()[0], 12); }},
        {"SETTING__UI", 1,
         "MediaLibraryOrder:SOURCE|TEMPO|RATING|YEAR|FOLDER|RADIO|QUEUE|SONG|GENRE|ALBUM|COMPOSER|"
         "ARTIST|PLSIT;",
         [](CPlayer& p) {
             // One unknown name rejects the whole list, and each category goes back to its own
             // position. Dropping just that name would leave a category without a place.
             for (int32_t c = 0; c < CPlayer::kCategoryCount; ++c)
                 EXPECT_EQ(p.CategoryOrder()[c], c);
         }},
        // A name given twice would show one category twice and hide another.
        {"SETTING__UI", 1,
         "MediaLibraryOrder:SOURCE|SOURCE|RATING|YEAR|FOLDER|RADIO|QUEUE|SONG|GENRE|ALBUM|COMPOSER|"
         "ARTIST|PLIST;",
         [](CPlayer& p) {
             for (int32_t c = 0; c < CPlayer::kCategoryCount; ++c)
                 EXPECT_EQ(p.CategoryOrder()[c], c);
         }},
        {"SETTING__UI", 1, "MediaLibrary:ARTIST|ALBUM;",
         [](CPlayer& p) {
             // Categories not named in the row are hidden only if they are optional: 2, 4, 8 and 9
             // go, while 0, 5, 6, 10, 11 and 12 stay although the row does not list them.
             const uint8_t want[] = {1, 1, 0, 1, 0, 1, 1, 1, 0, 0, 1, 1, 1};
             // Category 7, the radio, is left out because its state depends on the platform's
             // network feature and not on this row alone.
             for (int32_t c = 0; c < CPlayer::kCategoryCount; ++c)
                 if (c != 7) {
                     EXPECT_EQ(p.CategoriesShownFlags()[c], want[c]) << c;
                 }
         }},
        {"SETTING__UI", 1, "PanelTopCtrls:LIST_FOLDERS_1L|LIST_FOLDERS;",
         [](CPlayer& p) {
             EXPECT_EQ(p.RowValues().panelTopControls, (std::vector<int32_t>{21, 20}));
         }},
        {"SETTING__UI", 1, "DisplayWindowRect:-10 100 5 50;",
         [](CPlayer& p) {
             // A window starting left of the screen is moved, not cut: the left edge goes from -10
             // to 0 and the right from 100 to 110, so the width stays 110.
             EXPECT_EQ(p.RowValues().windowRect, (SWindowRect{0, 110, 5, 50}));
         }},
        {"SETTING__UI", 1, "DisplayWindowRect:10 5 0 50;",
         [](CPlayer& p) { EXPECT_EQ(p.RowValues().windowRect, (SWindowRect{})); }},
        {"SETTING__UI", 1, "DisplayWindowRect:-2147483648 2147483647 0 50;",
         [](CPlayer& p) { EXPECT_EQ(p.RowValues().windowRect, (SWindowRect{})); }},
        {"SETTING__UI", 1, "DisplayHWSize.x:320;DisplayHWSize.y:481;PbTimer:7;",
         [](CPlayer& p) {
             // The width of 320 is raised to 480, while the height of 481 passes unchanged. The
             // unknown timer mode 7 falls back to 0.
             EXPECT_EQ(p.RowValues().displayWidth, 480);
             EXPECT_EQ(p.RowValues().displayHeight, 481);
             EXPECT_EQ(p.PlaybackPart().TimeLabelMode(), 0);
         }},
        {"SETTING__UI", 9, "TrackFmt:5;", [](CPlayer& p) { EXPECT_EQ(p.Settings().TrackFmt, 1); }},
        {"SETTING__UI_DSP", 1,
         "DspCtrlButton:[{\"id\"|\"PREAMP\",\"en\"|1,\"opt\"|0},"
         "{\"id\"|\"EQ\",\"en\"|0,\"opt\"|0}]\n",
         [](CPlayer& p) {
             // Buttons named in the row come first, in its order and with its switches. The
             // defaults it does not name, 4, 6 and 7, are appended with their default switches, so
             // a short row cannot lose a button.
             EXPECT_EQ(
                 p.RowValues().dspButtons,
                 (std::vector<SDspButton>{{8, 1, 0}, {2, 0, 0}, {4, 1, 1}, {6, 1, 0}, {7, 1, 0}}));
         }},
        // Known but not a default button (TEMPO), and a repeat: skipped, kept.
        {"SETTING__UI_DSP", 1,
         "DspCtrlButton:[{\"id\"|\"TEMPO\",\"en\"|1,\"opt\"|0},"
         "{\"id\"|\"AGC\",\"en\"|1,\"opt\"|1},"
         "{\"id\"|\"AGC\",\"en\"|0,\"opt\"|0}]",
         [](CPlayer& p) {
             // TEMPO leaves no entry, both AGC entries stay in order, and then the defaults still
             // absent, 2, 4, 7 and 8, are appended.
             EXPECT_EQ(p.RowValues().dspButtons,
                       (std::vector<SDspButton>{
                           {6, 1, 1}, {6, 0, 0}, {2, 1, 0}, {4, 1, 1}, {7, 1, 0}, {8, 1, 0}}));
         }},
        {"SETTING__UI_DSP", 1, "DspCtrlButton:[{\"id\"|\"PREAMP\",\"en\"|1}]",
         [](CPlayer& p) { EXPECT_EQ(p.RowValues().dspButtons, DefaultDspButtons()); }},
        {"SETTING__UI_DSP", 1, "DspCtrlButton:[{\"id\"|\"PREAMP\",\"en\"|1,\"op",
         [](CPlayer& p) { EXPECT_EQ(p.RowValues().dspButtons, DefaultDspButtons()); }},
        {"SETTING__UI_DSP", 1, "DspCtrlButton:[{\"id\"|\"BASS\",\"en\"|1,\"opt\"|0}]",
         [](CPlayer& p) { EXPECT_EQ(p.RowValues().dspButtons, DefaultDspButtons()); }},
        {"SETTING__MISC", 2,
         "VibratorDur:5;ActiveFPSSleepTime:60;WDGIntensity:101;PlayOnStartDelay:61;"
         "NetBufferSize:100;OutVolumeLimit:4;SortAlbums:14;NormGainRef:1.0;"
         "MediaButtonSignalVolume:0;ArtPulsation:0.98;ClockMode:2;NetSrcUpdDelay:-1;",
         [](CPlayer& p) {
             // Out-of-range values in this group are replaced and not pulled to the nearest limit:
             // a duration of 5 gives 50, a delay of 61 gives 1, a buffer of 100 gives 15000.
             EXPECT_EQ(p.Settings().VibratorDur, 50);
             EXPECT_EQ(p.RowValues().WDGIntensity, 0u);
             EXPECT_EQ(p.Settings().PlayOnStartDelay, 1);
             EXPECT_EQ(p.Settings().NetBufferSize, 15000);
             EXPECT_EQ(p.Settings().OutVolumeLimit, 100);
             EXPECT_EQ(p.RowValues().SortAlbums, 0);
             EXPECT_FLOAT_EQ(p.Settings().NormGainRef, -14.0f);
             EXPECT_FLOAT_EQ(p.Settings().MediaButtonSignalVolume, 0.7f);
             // 0.98 lies just past the limit, and the result is 0, not 0.97. The cases below show
             // that 0.97 itself is accepted.
             EXPECT_FLOAT_EQ(p.RowValues().ArtPulsation, 0.0f);
             EXPECT_EQ(p.RowValues().ClockMode, 0);
             EXPECT_EQ(p.Settings().NetSrcUpdDelay, 0);
         }},
        // A float stored at a limit of its range reads back as itself.
        {"SETTING__MISC", 2, "ArtPulsation:-0.97;ListDamping3:0.1;MediaButtonSignalVolume:0.01;",
         [](CPlayer& p) {
             // 0.97 has no exact binary form, so a limit compared at another precision than the
             // value could reject the very number it stands for.
             EXPECT_FLOAT_EQ(p.RowValues().ArtPulsation, -0.97f);
             EXPECT_FLOAT_EQ(p.Settings().ListDamping3, 0.1f);
             EXPECT_FLOAT_EQ(p.Settings().MediaButtonSignalVolume, 0.01f);
         }},
        {"SETTING__MISC", 2, "ArtPulsation:0.97;",
         [](CPlayer& p) { EXPECT_FLOAT_EQ(p.RowValues().ArtPulsation, 0.97f); }},
        {"SETTING__MISC", 2, "EQSensitivity:0.01;DevAutoPlay:7;",
         [](CPlayer& p) {
             // Unlike the keys above, these two are pulled to the nearest limit: 0.01 becomes 0.05
             // and 7 becomes 6. The rest follows from the corrected sensitivity, 1 - 0.05.
             EXPECT_FLOAT_EQ(p.Settings().EQSensitivity, 0.05f);
             EXPECT_FLOAT_EQ(p.RowValues().eqSensitivityRest, 0.95f);
             EXPECT_EQ(p.EngineOptions().DevAutoPlay, 6u);
         }},
        {"SETTING__MISC", 2, "EQSensitivity:2;",
         [](CPlayer& p) {
             EXPECT_FLOAT_EQ(p.Settings().EQSensitivity, 1.0f);
             EXPECT_FLOAT_EQ(p.RowValues().eqSensitivityRest, 0.0f);
         }},
        {"SETTING__MISC", 2, "PhaseInv:1;",
         [](CPlayer& p) {
             EXPECT_TRUE(p.Settings().PhaseInv);
             // The row gives only the switch, so the mask is 22079, the same value a refused entry
             // leaves below.
             EXPECT_EQ(p.Settings().PhaseInvMask, 22079u);
         }},
        {"SETTING__MISC", 2, "PhaseInv:1|2|3;",
         [](CPlayer& p) {
             // Three parts fit no known form, so the whole entry is ignored, including the leading
             // 1 that would have turned the option on.
             EXPECT_FALSE(p.Settings().PhaseInv);
             EXPECT_EQ(p.Settings().PhaseInvMask, 22079u);
         }},
        {"SETTING__MISC", 2, "ReplayGainType:Track;ResampleQ:;",
         [](CPlayer& p) {
             // The word is not the lower-case form the row writes, and the type bits end as 0. An
             // empty quality word gives 0x400000.
             EXPECT_EQ(p.RowValues().replayGainFlags & 0xC000u, 0u);
             EXPECT_EQ(p.RowValues().resamplerFlags & 0xC00000u, 0x400000u);
         }},
        {"SETTING__MISC", 2, "Vibrator:1;ButtonFeedbackEnabled:0;",
         [](CPlayer& p) { EXPECT_FALSE(p.Vibrator()); }},
        // The stored wallpaper is the one the main screen is built with.
        {"SETTING__MISC", 2, "Wallpaper:1;",
         [](CPlayer& p) {
             EXPECT_TRUE(p.RowValues().Wallpaper);
             // The main screen keeps its own copy of this setting, so the load must reach both
             // places.
             EXPECT_TRUE(ui::MainScreenSettings().wallpaper);
         }},
        // The stored queue options are the ones a queue takes when it opens.
        {"SETTING__MISC", 2, "QueueDynamic:1;QueueUnique:1;QueueRandom:1;",
         [](CPlayer& p) {
             // Passing true opens the queue if needed, and it takes its options at that moment, so
             // the load must already have set them.
             const CPlayList* queue = p.FindQueuePlayList(6, true);
             ASSERT_NE(queue, nullptr);
             EXPECT_EQ(queue->dynamicQueue, 1);
             EXPECT_EQ(queue->unique, 1);
             EXPECT_EQ(queue->randomInsert, 1);
         }},
        {"SETTING__MISC", 2, "QueueDynamic:0;QueueUnique:0;QueueRandom:0;",
         [](CPlayer& p) {
             // The opposite values run the same path, so neither case can pass merely because a
             // queue opens with fixed options.
             const CPlayList* queue = p.FindQueuePlayList(6, true);
             ASSERT_NE(queue, nullptr);
             EXPECT_EQ(queue->dynamicQueue, 0);
             EXPECT_EQ(queue->unique, 0);
             EXPECT_EQ(queue->randomInsert, 0);
         }},
        {"SETTING__MISC", 2, "Wallpaper:0;",
         [](CPlayer& p) {
             // Runs after a case that turned the wallpaper on, so the screen's copy must be
             // switched off by the load and not just left alone.
             EXPECT_FALSE(p.RowValues().Wallpaper);
             EXPECT_FALSE(ui::MainScreenSettings().wallpaper);
         }},
        {"SETTING__MISC", 2, "ButtonFeedbackEnabled:1;Vibrator:0;Vibrator:1;",
         [](CPlayer& p) { EXPECT_TRUE(p.Vibrator()); }},
        // A float that is not finite (a number past the float range) takes the
        // key's start value.
        {"SETTING__MISC", 2,
         "AudioFocusVolume:10000000000000000000000000000000000000000;ListDamping3:-"
         "10000000000000000000000000000000000000000;",
         [](CPlayer& p) {
             // 1e40 does not fit a float. The start value is used instead of the range limit,
             // which an ordinary number outside the range might get.
             EXPECT_FLOAT_EQ(p.Settings().AudioFocusVolume, 0.3f);
             EXPECT_FLOAT_EQ(p.Settings().ListDamping3, 0.055f);
         }},
        {"SETTING__MISC", 3, "VibratorDur:100;",
         [](CPlayer& p) { EXPECT_EQ(p.Settings().VibratorDur, 50); }},
        {"SETTING__MISC", 1, "VibratorDur:100;",
         [](CPlayer& p) {
             // Version 1 is still read, so the 100 applies. Version 3, in the case before, is
             // refused and leaves the start value of 50.
             EXPECT_EQ(p.Settings().VibratorDur, 100);
             // Both rows are written anew in the current format.
             EXPECT_NE(p.DirtyAreas() & (1u << 20), 0u);
             // Loading the old misc row marks bit 21 along with the misc area's own bit 20.
             EXPECT_NE(p.DirtyAreas() & (1u << 21), 0u);
         }},
    };
    for (const SEdgeCase& c : cases) {
        SCOPED_TRACE(std::string(c.row) + " v" + std::to_string(c.version) + " " + c.data);
        // The table is emptied for each case, so the new player sees this one row and start values
        // for everything else. The data goes between single quotes unescaped, so a new case must
        // not contain an apostrophe.
        Cli("DELETE FROM settings; INSERT INTO settings VALUES ('" + std::string(c.row) + "', " +
            std::to_string(c.version) + ", '" + c.data + "');");
        // The reload runs first and passes the new player to the check. A player kept from the
        // case before would carry that case's values along.
        c.check(Reload());
    }
}

TEST_F(SettingsRows, DeviceVolumeRowsAreReadWithinZeroToOne) {
    // The row mixes an alias, an unknown name, values on both sides of the range, empty and
    // nameless pieces, and a 1 followed by forty zeros, which is past the float range.
    Cli("INSERT INTO settings VALUES ('SETTING__DEV_VOLUME', 1, "
        "'hdmi:0.25;bt:0.7;lineout:7;usb:-1;;:0.9;upnp:" +
        std::string("1") + std::string(40, '0') + ";');");
    // Volumes are read by this call and not by the settings load, so no reload of the player is
    // needed.
    ReloadDeviceVolumes(db_->GetConnection());
    const util::SOutputVolumes& v = *util::GetOutputVolumes();
    EXPECT_FLOAT_EQ(GetDeviceVolume(v, 3), 0.25f);  // "hdmi" is the digital output
    EXPECT_FLOAT_EQ(GetDeviceVolume(v, 0), 0.7f);   // an unknown name is the speaker
    // Finite values are pulled into the range: 7 becomes 1 here, and the -1 of usb becomes 0
    // below.
    EXPECT_FLOAT_EQ(GetDeviceVolume(v, 1), 1.0f);
    EXPECT_FLOAT_EQ(GetDeviceVolume(v, 4), 0.0f);
    EXPECT_FLOAT_EQ(GetDeviceVolume(v, 5), 0.5f);  // not finite: the start value
    EXPECT_FLOAT_EQ(GetDeviceVolume(v, 2), 0.5f);
}

// Rows broken by hand or by a damaged file: the load completes, each broken
// area acts as its format says, every other row applies, and a save rewrites
// only the rows whose areas the load marked.
TEST_F(SettingsRows, DamagedRowsSpoilNothingElseAndStayUnlessMarked) {
    // Most options get values other than their defaults before the damage, so a default found
    // after the load shows that the row was refused, and a set value shows that it was read.
    CPlayer& p = *player_;
    p.MutableSettings().TrackFmt = 4;
    p.MutableRowValues().wakeTime = 3600;
    p.MutableRowValues().wakeGroupGuid = 99;
    p.StoreVibrator(true);
    settings::GetAudioProfiles()->outputBindings[2] = 1001;
    p.SetGlobalVolume(-900, false, true);
    p.MutableRowValues().dspButtons = {{8, 1, 0}, {2, 1, 0}, {4, 1, 1}, {6, 1, 0}, {7, 1, 0}};
    Save(AreaBit(13) | AreaBit(15) | AreaBit(16) | AreaBit(20) | AreaBit(22) | AreaBit(23) |
         AreaBit(26) | AreaBit(27));
    // Each row is damaged in its own way: garbage text, an unknown version, ten numbers instead of
    // eleven, JSON cut at 40 characters, NULL data, and stray bytes after good keys. The added row
    // belongs to no area, and its TrackFmt must not reach the player.
    Cli("UPDATE settings SET data = 'x%%:::;;%ZZ;Vibrator' || char(1) || ':;OS' WHERE name = "
        "'SETTING__MISC';"
        "UPDATE settings SET version = 9 WHERE name = 'SETTING__UI';"
        "UPDATE settings SET data = '-300 0 -600 0 0 0 1 1 3000 3000;AGP:0;' WHERE name = "
        "'SETTING__GAIN';"
        "UPDATE settings SET data = substr(data, 1, 40) WHERE name = 'SETTING__UI_DSP';"
        "UPDATE settings SET data = NULL WHERE name = 'SETTING__PLISTBHVR';"
        "UPDATE settings SET data = data || CAST(x'FFFE3A313B' AS TEXT) WHERE name = "
        "'SETTING__WAKE';"
        "INSERT INTO settings VALUES ('SETTING__BOGUS', 1, 'TrackFmt:9;');");
    // Taken after the damage and before the load, so the comparison at the end would also show a
    // row changed by the load itself.
    const std::map<std::string, std::string> before = Table();

    CPlayer& q = Reload();
    EXPECT_EQ(q.Settings().TrackFmt, 1);                       // version 9: the defaults stay
    EXPECT_EQ(q.MasterVolumeMb(), 0);                          // ten numbers: ignored whole
    EXPECT_TRUE(q.Settings().AGP);                             // ... keys included
    EXPECT_EQ(q.RowValues().dspButtons, DefaultDspButtons());  // cut JSON
    EXPECT_EQ(q.Settings().PbModeType, -1);  // no data: no keys, as the format says
    EXPECT_FALSE(q.Settings().PbMode);
    EXPECT_FALSE(q.Vibrator());  // garbage: nothing known in it
    EXPECT_EQ(q.Settings().VibratorDur, 50);
    // The keys before the stray bytes are still read, so the wake values set above come back.
    EXPECT_EQ(q.RowValues().wakeTime, 3600);  // the other rows apply
    EXPECT_EQ(q.RowValues().wakeGroupGuid, 99);
    EXPECT_EQ(settings::GetAudioProfiles()->outputBindings[2], 1001);

    // As a clean stop saves: what the load marked and the shut-down's rows.
    const uint32_t mask = q.DirtyAreas() | CPlayer::kShutdownSaveBits;
    // Uses the mask as computed, so a row refused by the load is rewritten only if its area is in
    // that mask.
    Save(mask);
    const std::map<std::string, std::string> after = Table();
    EXPECT_NE(after.at("SETTING__MISC"), before.at("SETTING__MISC")) << "rewritten whole";
    // Collects the row names the mask covers. An area may have no row, hence the null check, and
    // areas sharing a row add its name twice, which does no harm to the search.
    std::vector<std::string> marked;
    for (uint32_t b = 0; b < settings::kSettingAreaCount; ++b)
        if ((mask & (1u << b)) != 0 && settings::GetSettingArea(b).row != nullptr)
            marked.push_back(settings::GetSettingArea(b).row);
    // The remaining rows must be equal in version, in every byte as hex and in type, so even NULL
    // data turned into empty text would fail.
    for (const auto& [name, stored] : before) {
        if (std::find(marked.begin(), marked.end(), name) != marked.end()) continue;
        const auto found = after.find(name);
        // Must be an ASSERT, because the next line reads through the iterator, which would be
        // invalid if the save had deleted the row.
        ASSERT_NE(found, after.end()) << name;
        EXPECT_EQ(found->second, stored) << name << " (mask " << mask << ")";
    }
}

TEST_F(SettingsRows, SavingWithTheQueueNotOpenDropsItsMarkerRowOnly) {
    // The marker row names queue 6, and two songs are stored for that queue, but no queue is
    // opened on the player.
    Cli("INSERT INTO settings VALUES ('SETTING__QUEUE', 1, '6');"
        "INSERT INTO plist_queue_music_v2 VALUES (6, 11, 0), (6, 12, 1);");
    Save(AreaBit(19));
    // An absent row reads as an empty string: the save deleted the marker.
    EXPECT_EQ(Row("SETTING__QUEUE"), "");
    // The songs must survive, since a queue that is not open says nothing about its stored
    // contents. ORDER BY is needed because SQL promises no row order without it.
    EXPECT_EQ(Cli("SELECT queue, music, sorder FROM plist_queue_music_v2 ORDER BY sorder;"),
              "6|11|0\n6|12|1\n");
}

}  // namespace settings_rows_test
}  // namespace ovix::mp
