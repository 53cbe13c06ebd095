// Applying a DSP profile to a constructed player: the clamped preset slots,
// the record left as it was, nothing written back by the apply itself, the
// write-back afterwards; and, on a real database read back with sqlite3, a
// DSP switch that lasts into a new player because the first play applies the
// stored playback profile.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "db/db.h"
#include "kestrov/testing.h"
#include "player/dsp/dsp_part_data.h"
#include "player/dsp/output_stage.h"
#include "player/dsp/profile_choice.h"
#include "player/player.h"
#include "player/ports/player_hosts.h"
#include "player/state/settings_block.h"
#include "player/tasks/player_lock.h"
#include "scratch_folders.h"
#include "services/global_services.h"
#include "settings/audio_profiles.h"
#include "settings/dsp_state.h"
#include "settings/effect_chain.h"
#include "settings/install.h"
#include "settings/setting_areas.h"

namespace ovix::mp {
namespace {

constexpr uint32_t kProfilesBit = 1u << 30;
constexpr int64_t kPlayback = CAudioProfiles::kPlaybackProfileId;

std::string Sqlite(const std::string& db, const std::string& statement,
                   const std::string& scratch) {
    const std::string out = scratch + "/sqlite.out";
    if (!kestrov::testing::Run({"sqlite3", "-batch", "-noheader", db, statement}, out, ""))
        return "<failed>";
    const kestrov::testing::Bytes bytes = kestrov::testing::ReadFile(out);
    return std::string(bytes.begin(), bytes.end());
}

class DspProfiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        util::SetGlobalService(util::kServiceAudioProfiles, new CAudioProfiles);
    }
    void TearDown() override { util::SetGlobalService(util::kServiceAudioProfiles, nullptr); }

    // A player with its hosts and folders in this test's scratch folder.
    void Host(CPlayer& player) {
        mp::testing::UseScratchFolders(player.StartValues(), dir);
        InstallPlayerHosts(player);
    }

    // The player started on a library database in the scratch folder, as
    // the program starts (the database is made after the hosts: it takes its
    // localisation host when it is made); Stop takes both away again.
    void Start(CPlayer& player, std::optional<CDb>& db) {
        Host(player);
        db.emplace();
        SetPlayerDatabase(&*db);
        ASSERT_TRUE(db->Open());
        ASSERT_TRUE(player.RunStartupPass(false, false));
    }
    static void Stop(std::optional<CDb>& db) {
        SetPlayerDatabase(nullptr);
        db->Close();
        UninstallPlayerHosts();
    }

    kestrov::testing::TempDir dir{"dsp-profiles"};
    PlayerLockScope lock;
};

// The defaults turn each preset stage off on its first preset and put the
// built-in presets back over edited ones.
TEST_F(DspProfiles, TheDefaultsTurnTheStagesOffOnTheirBuiltInPresets) {
    CPlayer player;
    player.ResetDspDefaults();
    SDspOptions& o = player.MutableDspOptions();
    const auto each = [&](auto stage) {
        stage(o.crossfeedEnabled, o.crossfeedId, o.crossfeedPresets, dsp::BuiltInCrossfeedPreset);
        stage(o.surroundEnabled, o.surroundId, o.surroundPresets, dsp::BuiltInSurroundPreset);
        stage(o.crossoverEnabled, o.crossoverId, o.crossoverPresets, dsp::BuiltInCrossoverPreset);
        stage(o.compressorEnabled, o.compressorId, o.compressorPresets,
              dsp::BuiltInCompressorPreset);
        stage(o.agcEnabled, o.agcId, o.agcPresets, dsp::BuiltInAgcPreset);
    };
    each([](bool& on, int32_t& id, auto& presets, auto built_in) {
        on = true;
        id = 2;
        for (size_t i = 0; i < presets.size(); ++i) presets[i] = built_in((i + 1) % presets.size());
    });
    player.ResetDspDefaults();
    int stage = 0;
    each([&](bool& on, int32_t& id, auto& presets, auto built_in) {
        EXPECT_FALSE(on) << "stage " << stage;
        EXPECT_EQ(0, id) << "stage " << stage;
        for (size_t i = 0; i < presets.size(); ++i) {
            const auto expected = built_in(i);
            EXPECT_EQ(0, std::memcmp(&presets[i], &expected, sizeof expected))
                << "stage " << stage << " preset " << i;
        }
        ++stage;
    });
}

TEST_F(DspProfiles, ApplyingClampsSlotsAndWritesNothingBack) {
    CPlayer player;
    player.ResetDspDefaults();
    player.TakeDirtyAreas();
    SDspState profile;
    profile.id = 1001;
    profile.compressor = {0, 7};
    profile.agc = {0, 5};
    profile.crossfeed = {0, 7};
    profile.surround = {0, 12};
    profile.crossover = {0, 9};
    profile.dither = {1, 3};
    profile.agpActive = 1;
    profile.preamp = -4.0f;
    profile.fc = {0, 6};
    profile.silence = {1, -50.0f, 200, 900};
    const std::string before = CAudioProfiles::WriteData(profile);

    player.ApplyDspState(&profile, false, true);
    EXPECT_EQ(player.DspOptions().activeProfile, &profile);
    EXPECT_EQ(player.DspOptions().activeProfileId, 1001);
    // Slots past the player's preset tables take the last preset.
    EXPECT_EQ(player.DspOptions().compressorId, 2);
    EXPECT_EQ(player.DspOptions().agcId, 2);
    EXPECT_EQ(player.DspOptions().crossfeedId, 2);
    EXPECT_EQ(player.DspOptions().surroundId, 7);
    EXPECT_TRUE(player.Settings().AGP);
    EXPECT_EQ(player.Settings().DitherType, 3);
    EXPECT_EQ(player.Settings().AGPResetGainValue, -4.0f);
    EXPECT_EQ(player.DspPart().ProfileFrcPresetId(), 6);
    EXPECT_TRUE(player.ProfileSilence().active);
    EXPECT_EQ(player.ProfileSilence().silenceMs, 200u);
    // The record is read, never written, and the apply marks no profile.
    EXPECT_EQ(CAudioProfiles::WriteData(profile), before);
    EXPECT_EQ(player.DirtyAreas() & kProfilesBit, 0u);
    EXPECT_FALSE(player.DspOptions().applyingProfile);

    // The same record again without force changes nothing.
    player.MutableDspOptions().compressorId = 1;
    player.ApplyDspState(&profile, false, true);
    EXPECT_EQ(player.DspOptions().compressorId, 1);
    player.ApplyDspState(&profile, true, true);
    EXPECT_EQ(player.DspOptions().compressorId, 2);

    // Afterwards a setter writes its change back and marks the profiles.
    player.MutableDspOptions().agcId = 1;
    player.SetAgcEnabled(true);
    EXPECT_EQ(profile.agc.preset, 1);
    EXPECT_EQ(player.DirtyAreas() & kProfilesBit, kProfilesBit);
    player.SetEfxHW(true, true);
    EXPECT_EQ(profile.hw.deviceEfx, 1);
}

TEST_F(DspProfiles, DeletingTheAppliedProfileLetsThePlayerGo) {
    CPlayer player;
    Host(player);
    player.ResetDspDefaults();
    CAudioProfiles* list = settings::GetAudioProfiles();
    ASSERT_NE(list, nullptr);
    list->ResetToBuiltIns();
    SDspState* mine = list->Create();
    ASSERT_TRUE(list->Select(mine->id, true));
    EXPECT_EQ(player.DspOptions().activeProfile, mine);
    EXPECT_TRUE(list->Delete(mine->id));
    EXPECT_EQ(player.DspOptions().activeProfile, nullptr);
    EXPECT_EQ(player.DspOptions().activeProfileId, 0);
    EXPECT_EQ(list->currentId, 0);
    EXPECT_EQ(list->defaultId, 0);
    // A later change notes nothing anywhere.
    player.TakeDirtyAreas();
    player.SetAgpEnabled(true);
    EXPECT_EQ(player.DirtyAreas() & kProfilesBit, 0u);

    // A reset of the list (each load) also lets go of a built-in record.
    dsp::SelectPlaybackProfile(player);
    EXPECT_EQ(player.DspOptions().activeProfileId, kPlayback);
    list->ResetToBuiltIns();
    EXPECT_EQ(player.DspOptions().activeProfile, nullptr);
    UninstallPlayerHosts();
}

// The plug-in chain's states at a profile change go into the profile that
// was current before, found again by its id: never into the profile being
// applied, which stays byte-equal, and not into a record the list no longer
// holds.
TEST_F(DspProfiles, PluginStatesGoIntoTheProfileCurrentBeforeFoundByItsId) {
    CPlayer player;
    Host(player);
    player.ResetDspDefaults();
    util::SetGlobalService(util::kServiceEffectChain, new CVstMgr);
    CAudioProfiles* list = settings::GetAudioProfiles();
    ASSERT_NE(list, nullptr);
    // The user profiles' file goes to this test's folder (without one it
    // went to the working directory).
    list->SetStores(static_cast<sql::IDevice*>(nullptr), dir.path());
    list->ResetToBuiltIns();
    // Spaced JSON: a write gives it back compact.
    const std::string spaced =
        "[ {\"type\": \"vst3\", \"guid\": 7, \"enabled\": true, \"visible\": false} ]";
    std::string written = spaced;
    ASSERT_TRUE(settings::GetVstMgr()->WriteEffectStates(written));
    ASSERT_NE(written, spaced);

    SDspState* before = list->Create();
    SDspState* next = list->Create();
    before->vst.state = spaced;
    next->vst.state = spaced;
    next->compressor = {1, 1};
    player.ApplyDspState(before, true, true);
    player.DspPart().SetPluginsEnabled(true);
    const std::string nextData = CAudioProfiles::WriteData(*next);
    player.ApplyDspState(next, false, true);
    EXPECT_EQ(before->vst.state, written) << "the states of the profile they ran with";
    EXPECT_EQ(CAudioProfiles::WriteData(*next), nextData) << "the applied one is read only";
    EXPECT_FALSE(player.DspPart().PluginsEnabled());

    // Applied again with force while the chain runs: the profile is its own
    // previous one and is not written either.
    player.DspPart().SetPluginsEnabled(true);
    player.ApplyDspState(next, true, true);
    EXPECT_EQ(CAudioProfiles::WriteData(*next), nextData);

    // A record the list does not hold is not found by its id: not written.
    SDspState outside;
    outside.id = 4242;
    outside.vst.state = spaced;
    player.ApplyDspState(&outside, true, true);
    player.DspPart().SetPluginsEnabled(true);
    player.ApplyDspState(before, true, true);
    EXPECT_EQ(outside.vst.state, spaced);
    EXPECT_TRUE(std::filesystem::exists(dir.File(CAudioProfiles::kFileName)));
    util::SetGlobalService(util::kServiceEffectChain, nullptr);
    UninstallPlayerHosts();
}

TEST_F(DspProfiles, TheFirstPlayKeepsAChangeMadeBeforeIt) {
    CPlayer player;
    Host(player);
    player.ResetDspDefaults();
    CAudioProfiles* list = settings::GetAudioProfiles();
    ASSERT_NE(list, nullptr);
    struct Case {
        const char* name;
        bool stored;
        bool changedBefore;
        bool crossfeedAfter;  // the record says off, the user switched it on
    };
    for (const Case c :
         {Case{"stored, nothing changed: the record applies", true, false, false},
          Case{"stored, changed before the play: the change stays", true, true, true},
          Case{"never stored: the record takes the player's state", false, false, true}}) {
        SCOPED_TRACE(c.name);
        list->ResetToBuiltIns();
        SDspState* record = list->Find(kPlayback);
        record->stored = c.stored;
        record->crossfeed = {0, 0};
        player.MutableDspOptions().activeProfile = nullptr;
        player.DspPart().TakeChangedUnapplied();
        player.MutableDspOptions().crossfeedEnabled = true;
        if (c.changedBefore) player.SetCrossfeedEnabled(true);
        player.TakeDirtyAreas();
        dsp::SelectPlaybackProfile(player);
        EXPECT_EQ(player.DspOptions().activeProfile, record);
        EXPECT_EQ(player.DspOptions().crossfeedEnabled, c.crossfeedAfter);
        EXPECT_EQ(record->crossfeed.active, 0 + c.crossfeedAfter);
        EXPECT_EQ((player.DirtyAreas() & kProfilesBit) != 0, c.crossfeedAfter);
    }
    UninstallPlayerHosts();
}

TEST_F(DspProfiles, ADspSwitchLastsIntoANewPlayerThroughThePlaybackProfile) {
    const std::string path = dir.File("library") + "/kestrovpx.db";
    {
        CPlayer player;
        std::optional<CDb> db;
        ASSERT_NO_FATAL_FAILURE(Start(player, db));
        // The first play makes the playback profile the applied one.
        EXPECT_EQ(player.DspOptions().activeProfile, nullptr);
        dsp::SelectPlaybackProfile(player);
        ASSERT_NE(player.DspOptions().activeProfile, nullptr);
        EXPECT_EQ(player.DspOptions().activeProfileId, kPlayback);
        player.TakeDirtyAreas();
        player.SetTempoEnabled(true);
        player.MutableDspOptions().compressorId = 1;
        player.SetCompressorEnabled(true);
        EXPECT_EQ(player.DirtyAreas() & kProfilesBit, kProfilesBit);
        ASSERT_TRUE(player.SaveSettings(true));
        Stop(db);
    }
    EXPECT_EQ(Sqlite(path,
                     "SELECT name, json_extract(data, '$.settings.dsp.tempo.active'), "
                     "json_extract(data, '$.settings.dsp.compressor.active'), "
                     "json_extract(data, '$.settings.dsp.compressor.preset') FROM profiles "
                     "WHERE guid = -9223372036854775807;",
                     dir.path()),
              "recorder__playback|1|1|1\n");

    CPlayer player;
    std::optional<CDb> db;
    ASSERT_NO_FATAL_FAILURE(Start(player, db));
    EXPECT_FALSE(player.DspOptions().tempoEnabled);
    dsp::SelectPlaybackProfile(player);
    EXPECT_TRUE(player.DspOptions().tempoEnabled);
    EXPECT_EQ(player.DspOptions().compressorId, 1);
    // Already applied: a second play applies nothing again.
    player.MutableDspOptions().compressorId = 0;
    dsp::SelectPlaybackProfile(player);
    EXPECT_EQ(player.DspOptions().compressorId, 0);
    Stop(db);
}

// A user profile chosen in the profile list (made current and remembered)
// is the one the first play of the next start applies, not the built-in
// playback profile.
TEST_F(DspProfiles, AChosenUserProfileHoldsThroughARestart) {
    int64_t chosen = 0;
    {
        CPlayer player;
        std::optional<CDb> db;
        ASSERT_NO_FATAL_FAILURE(Start(player, db));
        dsp::SelectPlaybackProfile(player);
        CAudioProfiles* list = settings::GetAudioProfiles();
        ASSERT_NE(list, nullptr);
        SDspState* made = list->Create();
        ASSERT_NE(made, nullptr);
        made->tempoActive = 1;
        chosen = made->id;
        list->SaveAll();
        ASSERT_TRUE(list->Select(chosen, true));
        EXPECT_EQ(player.DspOptions().activeProfileId, chosen);
        EXPECT_TRUE(player.DspOptions().tempoEnabled);
        player.SetDirtyFlag(settings::kAreaMisc);
        ASSERT_TRUE(player.SaveSettings(true));
        Stop(db);
    }
    CPlayer player;
    std::optional<CDb> db;
    ASSERT_NO_FATAL_FAILURE(Start(player, db));
    EXPECT_FALSE(player.DspOptions().tempoEnabled);
    dsp::SelectPlaybackProfile(player);
    EXPECT_EQ(player.DspOptions().activeProfileId, chosen);
    EXPECT_TRUE(player.DspOptions().tempoEnabled);
    // Remembered: an output without a binding of its own keeps it too.
    EXPECT_EQ(settings::GetAudioProfiles()->defaultId, chosen);
    Stop(db);
}

}  // namespace
}  // namespace ovix::mp
