// The stored track gain on the output: a sox tone plays through the engine
// client's file driver (32-bit float WAV, unpaced) while the library holds,
// in plist_music_dsp as the sqlite3 tool wrote it, an analysis gain for the
// playing track; the file's level against the source's shows the gain, and
// its removal when the track gain is dropped. The same play shows an effect
// plug-in library, loaded by the engine from the plug-in folder, at work in
// the player's chain.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../sfxmini/file_render.h"
#include "db/db.h"
#include "kestrov/testing.h"
#include "player/eq_preset_list.h"
#include "player/player.h"
#include "player/player_hosts.h"
#include "player/player_lock.h"
#include "scratch_folders.h"
#include "services/global_services.h"
#include "settings/effect_chain.h"
#include "settings/effect_keys.h"
#include "settings/install.h"
#include "sfx/result.h"
#include "sfxmini/sfx_mini.h"

namespace {

namespace kt = kestrov::testing;
using namespace ovix::mp;
using namespace ovix::sfx;
using ovix::sfx::mini::System;

constexpr uint32_t kChannels = 2;
constexpr uint32_t kRate = 48000;

std::string Tone() {
    static const std::string folder =
        kt::SharedFixtures("track-gain-tone", "sox -r 48000 -c 2 f32 synth 1 sine 1000 vol 0.5", {},
                           [](const std::string& dir) {
                               return kt::Run({"sox", "-R", "-n", "-r", "48000", "-c", "2", "-e",
                                               "floating-point", "-b", "32", dir + "/tone.wav",
                                               "synth", "1", "sine", "1000", "vol", "0.5"});
                           });
    return folder + "/tone.wav";
}

double Rms(const std::vector<float>& s, size_t from, size_t to) {
    to = std::min(to, s.size() / kChannels);
    if (to <= from) return 0.0;
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += double(s[i * kChannels]) * s[i * kChannels];
    return std::sqrt(sum / double(to - from));
}

class TrackGain : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        ovix::mp::testing::UseScratchFolders(player_.startValues, dir_);
        InstallPlayerHosts(player_);
        db_ = std::make_unique<CDb>();
        SetPlayerDatabase(db_.get());
        ASSERT_TRUE(db_->Open());
    }
    void TearDown() override {
        SetPlayerDatabase(nullptr);
        if (db_) db_->Close();
        db_.reset();
        UninstallPlayerHosts();
    }

    // Plays the tone; `atStart` runs once the sound is the player's current
    // one, `atHalf` half-way through. The samples written, empty on failure.
    std::vector<float> Render(const std::function<void(CPlayer&)>& atStart,
                              const std::function<void(CPlayer&)>& atHalf = {}) {
        const std::string target = dir_.File("out-" + std::to_string(++renders_) + ".wav");
        System& client = System::Instance();
        // The engine loads plug-in libraries from this folder only.
        std::strncpy(client.libraryFolder, pluginFolder_.c_str(), sizeof client.libraryFolder - 1);
        if (client.InitializeBegin("gain", "_64", nullptr, nullptr, nullptr) != result::kOk) {
            client.Shutdown();
            return {};
        }
        client.system->SetBasePath(nullptr);
        ISound* sound = client.CreateSound2D(Tone().c_str(), kSoundOpenShared | kSoundOpenSyncFill,
                                             0, "SRC<file>", 0, nullptr);
        SAudioFormat format{};
        if (sound == nullptr || sound->GetFormat(&format) != result::kOk ||
            !sfx_mini_testing::OpenWavOutput(client, format, format.sampleRate, 19, target)) {
            if (sound != nullptr) sound->Release();
            client.Shutdown();
            return {};
        }
        IMasterMix* master = client.masters[0];
        SMasterMixStatus status{};
        master->GetStatus(&status, sizeof status);
        player_.currentSound = client.AddSoundHandle(sound);
        ovix::sfx::mini::Sound(sound).SetOutput(client.subMixes[0]);
        // As at a track start: the sound plays, then its gain is set.
        bool ok = sound->Play(0) == result::kOk;
        {
            PlayerLockScope lock;
            atStart(player_);
        }
        uint64_t frames = 0;
        bool halfDone = false;
        for (int blocks = 0; ok && (sound->GetPlayState() & kPlayStatePlaying) != 0; ++blocks) {
            ok = blocks < 100000 && master->Process() == result::kOk;
            frames += status.framesPerBlock;
            if (!halfDone && frames >= kRate / 2) {
                halfDone = true;
                PlayerLockScope lock;
                if (atHalf) atHalf(player_);
            }
        }
        {
            // As the core closes the current sound: the stored gain goes.
            PlayerLockScope lock;
            player_.ApplyTrackGain(false);
        }
        ovix::sfx::mini::Sound(sound).SetOutput(nullptr);
        client.CloseBackend(0);
        player_.currentSound = 0;
        sound->Release();
        client.Shutdown();
        client.libraryFolder[0] = '\0';
        if (!ok) return {};
        return sfx_mini_testing::FloatWaveSamples<float>(target);
    }

    // The analysis row of the track, as sqlite3 writes it.
    void StoreGain(int64_t track, const char* gain, const char* data) {
        const std::string statement =
            gain == nullptr ? std::string("DELETE FROM plist_music_dsp;")
                            : "REPLACE INTO plist_music_dsp (guid, ngain, dc_off, data) VALUES (" +
                                  std::to_string(track) + ", " + gain + ", 0, " + data + ");";
        ASSERT_TRUE(kt::Run({"sqlite3", dir_.File("library") + "/kestrovpx.db", statement}));
        db_->ClearDSPProtos();
    }

    kt::TempDir dir_{"track-gain"};
    CPlayer player_;
    std::unique_ptr<CDb> db_;
    int renders_ = 0;
    std::string pluginFolder_;
};

TEST_F(TrackGain, TheAnalysisGainOfTheTrackScalesTheOutput) {
    const std::vector<float> source = sfx_mini_testing::FloatWaveSamples<float>(Tone());
    const double level = Rms(source, kRate / 10, kRate * 9 / 10);
    ASSERT_GT(level, 0.3);

    struct Case {
        const char* name;
        const char* gain;  // none: no row
        const char* data;
        double ratio;
    };
    for (const Case c :
         {Case{"a quarter, measured as RMS", "0.25", "'IsRMS:1;'", 0.25},
          Case{"no record", nullptr, "NULL", 1.0}, Case{"half", "0.5", "NULL", 0.5}}) {
        SCOPED_TRACE(c.name);
        const std::vector<float> out = Render([&](CPlayer& p) {
            StoreGain(p.GetCurrentTrackId(), c.gain, c.data);
            if (c.gain != nullptr) {
                const auto record = db_->FindDSPProto(static_cast<uint64_t>(p.GetCurrentTrackId()));
                ASSERT_TRUE(record.has_value());
                EXPECT_FLOAT_EQ(record->gain, static_cast<float>(std::atof(c.gain)));
            }
            p.ApplyTrackGain(true);
            EXPECT_EQ(p.dsp.trackGainInForce, c.gain != nullptr);
        });
        ASSERT_FALSE(out.empty());
        EXPECT_NEAR(Rms(out, kRate / 10, kRate * 4 / 10) / level, c.ratio, 0.01 * c.ratio);
    }
}

TEST_F(TrackGain, DroppingTheStoredGainGivesTheLevelBack) {
    const std::vector<float> source = sfx_mini_testing::FloatWaveSamples<float>(Tone());
    const double level = Rms(source, kRate / 10, kRate * 9 / 10);
    int64_t track = 0;
    const std::vector<float> out = Render(
        [&](CPlayer& p) {
            track = p.GetCurrentTrackId();
            StoreGain(track, "0.5", "NULL");
            p.ApplyTrackGain(true);
            // A second call for the same track keeps the stored gain.
            p.ApplyTrackGain(true);
            EXPECT_TRUE(p.dsp.trackGainInForce);
            EXPECT_NEAR(p.GetTrackGainDb(), -6.0206f, 0.001f);
        },
        [&](CPlayer& p) {
            // The record is gone and the sound closes: the stored gain goes
            // and ReplayGain (none here) applies.
            ASSERT_TRUE(kt::Run({"sqlite3", dir_.File("library") + "/kestrovpx.db",
                                 "DELETE FROM plist_music_dsp;"}));
            db_->ClearDSPProtos();
            p.ApplyTrackGain(false);
            EXPECT_FALSE(p.dsp.trackGainInForce);
        });
    ASSERT_FALSE(out.empty());
    EXPECT_NEAR(Rms(out, kRate / 10, kRate * 4 / 10) / level, 0.5, 0.005);
    EXPECT_NEAR(Rms(out, kRate * 6 / 10, kRate * 9 / 10) / level, 1.0, 0.01);
}

TEST_F(TrackGain, WithoutASoundOrABindingNothingChanges) {
    PlayerLockScope lock;
    player_.dsp.currentEqPresetId = 5;
    player_.settings.PresetIdUnb = -1;
    player_.SelectEqPresetForTrack(false);
    EXPECT_EQ(player_.dsp.currentEqPresetId, 5);
    player_.SelectEqPresetForTrack(true);
    EXPECT_EQ(player_.dsp.currentEqPresetId, 5);
    // No sound: no gain shown, nothing stored, no master mix to act on.
    player_.shownReplayGainDb = 3.0f;
    player_.UpdateReplayGainState();
    EXPECT_EQ(player_.shownReplayGainDb, 0.0f);
    EXPECT_EQ(player_.GetTrackGainDb(), 0.0f);
    player_.ApplyTrackGain(true);
    EXPECT_FALSE(player_.dsp.trackGainInForce);
}

// A plug-in library the test built, in the plug-in folder: the chain store
// finds its module in the engine's registry, and switched on, its one effect
// halves the output; switched off, the level is the source's again.
using PluginChain = TrackGain;

TEST_F(PluginChain, APluginEffectInTheChainHalvesTheOutput) {
    const std::string folder = dir_.File("plugins");
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(KESTROV_HALF_PLUGIN, folder + "/libpluginhalf.so");
    pluginFolder_ = folder;
    ovix::mp::util::SetGlobalService(ovix::mp::util::kServiceEffectChain, new CVstMgr);
    CVstMgr* store = settings::GetVstMgr();
    ASSERT_NE(store, nullptr);
    store->SetFolder(dir_.File("data"));

    const std::vector<float> source = sfx_mini_testing::FloatWaveSamples<float>(Tone());
    const double level = Rms(source, kRate / 10, kRate * 9 / 10);
    ovix::sfx::SEffectDescriptor half{};
    const std::vector<float> out = Render(
        [&](CPlayer&) {
            store->Reload(true);
            ASSERT_EQ(store->modules().size(), 1u);
            ASSERT_EQ(store->modules()[0].effects.size(), 1u);
            half = store->modules()[0].effects[0];
            EXPECT_STREQ(half.Name, "Half");
            EXPECT_TRUE(store->SetEffectEnabled(half, true));
            EXPECT_TRUE(store->IsEffectEnabled(half));
            std::string json;
            store->WriteEffectStates(json);
            EXPECT_NE(json.find(std::to_string(settings::MakeEffectKey(half))), std::string::npos);
        },
        [&](CPlayer&) {
            store->Commit();
            EXPECT_FALSE(store->IsEffectEnabled(half));
        });
    ASSERT_FALSE(out.empty());
    EXPECT_NEAR(Rms(out, kRate / 10, kRate * 4 / 10) / level, 0.5, 0.005);
    EXPECT_NEAR(Rms(out, kRate * 6 / 10, kRate * 9 / 10) / level, 1.0, 0.01);
    ovix::mp::util::SetGlobalService(ovix::mp::util::kServiceEffectChain, nullptr);
}

}  // namespace
