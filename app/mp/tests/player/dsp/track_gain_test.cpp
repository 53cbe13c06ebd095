// The stored track gain on the output: a sox tone plays through the engine
// client's file driver (32-bit float WAV, unpaced) while the library holds,
// in plist_music_dsp as the sqlite3 tool wrote it, an analysis gain for the
// playing track; the file's level against the source's shows the gain, and
// its removal when the track gain is dropped. The same play shows an effect
// plug-in library, loaded by the engine from the plug-in folder, at work in
// the player's chain. ReplayGain: FLAC files whose gains metaflac wrote play
// with the track, album or no ReplayGain option; the level against the
// untagged file's follows the chosen tag. The resampling quality replaces
// its bits of the sound flags and no others.
#include "player/dsp/track_gain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../sfxmini/file_render.h"
#include "db/cache/library_cache.h"
#include "db/db.h"
#include "kestrov/testing.h"
#include "player/dsp/dsp_part_data.h"
#include "player/dsp/eq_preset_list.h"
#include "player/playback/playback_part_data.h"
#include "player/player.h"
#include "player/ports/player_hosts.h"
#include "player/state/settings_block.h"
#include "player/tasks/player_lock.h"
#include "playlists/list_kinds.h"
#include "playlists/play_list.h"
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
        ovix::mp::testing::UseScratchFolders(player_.StartValues(), dir_);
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
        const std::string played = source_.empty() ? Tone() : source_;
        ISound* sound = client.CreateSound2D(played.c_str(), kSoundOpenShared | kSoundOpenSyncFill,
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
        player_.PlaybackPart().SetCurrentSound(client.AddSoundHandle(sound));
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
        player_.PlaybackPart().SetCurrentSound(0);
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
    std::string source_;  // the file Render plays; empty: the tone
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
            EXPECT_EQ(p.DspOptions().trackGainInForce, c.gain != nullptr);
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
            EXPECT_TRUE(p.DspOptions().trackGainInForce);
            EXPECT_NEAR(dsp::GetTrackGainDb(p), -6.0206f, 0.001f);
        },
        [&](CPlayer& p) {
            // The record is gone and the sound closes: the stored gain goes
            // and ReplayGain (none here) applies.
            ASSERT_TRUE(kt::Run({"sqlite3", dir_.File("library") + "/kestrovpx.db",
                                 "DELETE FROM plist_music_dsp;"}));
            db_->ClearDSPProtos();
            p.ApplyTrackGain(false);
            EXPECT_FALSE(p.DspOptions().trackGainInForce);
        });
    ASSERT_FALSE(out.empty());
    EXPECT_NEAR(Rms(out, kRate / 10, kRate * 4 / 10) / level, 0.5, 0.005);
    EXPECT_NEAR(Rms(out, kRate * 6 / 10, kRate * 9 / 10) / level, 1.0, 0.01);
}

TEST_F(TrackGain, WithoutASoundOrABindingNothingChanges) {
    PlayerLockScope lock;
    player_.MutableDspOptions().currentEqPresetId = 5;
    player_.MutableSettings().PresetIdUnb = -1;
    player_.SelectEqPresetForTrack(false);
    EXPECT_EQ(player_.DspOptions().currentEqPresetId, 5);
    player_.SelectEqPresetForTrack(true);
    EXPECT_EQ(player_.DspOptions().currentEqPresetId, 5);
    // No sound: no gain shown, nothing stored, no master mix to act on.
    player_.DspPart().SetShownReplayGainDb(3.0f);
    player_.UpdateReplayGainState();
    EXPECT_EQ(player_.DspPart().ShownReplayGainDb(), 0.0f);
    EXPECT_EQ(dsp::GetTrackGainDb(player_), 0.0f);
    player_.ApplyTrackGain(true);
    EXPECT_FALSE(player_.DspOptions().trackGainInForce);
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

// ---- ReplayGain of the stream's tags ----------------------------------------

constexpr float kTrackTagDb = -4.5f;
constexpr float kAlbumTagDb = -9.25f;
constexpr float kOnlyTrackTagDb = -3.0f;
constexpr uint32_t kTrackMode = 0x8000;
constexpr uint32_t kAlbumMode = 0x4000;

// The same 16-bit FLAC tone untagged, with both gains, and with a track gain
// only, the tags written by metaflac as ReplayGain scanners write them.
std::string GainFiles() {
    static const std::string folder = kt::SharedFixtures(
        "replaygain-flac",
        "sox -r 48000 -c 2 -b 16 flac synth 1 sine 1000 vol 0.5; metaflac --set-tag "
        "REPLAYGAIN_TRACK_GAIN=-4.50 dB REPLAYGAIN_ALBUM_GAIN=-9.25 dB; track only -3.00 dB",
        {}, [](const std::string& dir) {
            const std::string plain = dir + "/plain.flac";
            if (!kt::Run({"sox", "-R", "-n", "-r", "48000", "-c", "2", "-b", "16", plain, "synth",
                          "1", "sine", "1000", "vol", "0.5"}))
                return false;
            std::filesystem::copy_file(plain, dir + "/both.flac");
            std::filesystem::copy_file(plain, dir + "/track.flac");
            return kt::Run({"metaflac", "--set-tag=REPLAYGAIN_TRACK_GAIN=-4.50 dB",
                            "--set-tag=REPLAYGAIN_ALBUM_GAIN=-9.25 dB", dir + "/both.flac"}) &&
                   kt::Run({"metaflac", "--set-tag=REPLAYGAIN_TRACK_GAIN=-3.00 dB",
                            dir + "/track.flac"});
        });
    return folder;
}

double Ratio(float db) { return std::pow(10.0, double(db) / 20.0); }

using ReplayGain = TrackGain;

TEST_F(ReplayGain, TheChosenTagGainScalesTheOutput) {
    ASSERT_FALSE(GainFiles().empty());
    // The untagged file's level with no ReplayGain option is the reference.
    source_ = GainFiles() + "/plain.flac";
    const std::vector<float> plain = Render([](CPlayer& p) {
        p.MutableSettings().ReplayGain = true;
        p.SetReplayGainType(0);
        p.ApplyTrackGain(true);
    });
    ASSERT_FALSE(plain.empty());
    const double level = Rms(plain, kRate / 10, kRate * 9 / 10);
    ASSERT_GT(level, 0.3);

    CPlayList albumList;
    albumList.type = kListAlbum;
    struct Case {
        const char* name;
        const char* file;
        uint32_t mode;
        bool enabled;
        bool inAlbumList;
        float defaultDb;
        const char* storedGain;  // a plist_music_dsp row's ngain, or none
        double ratio;
    };
    for (const Case c : {
             Case{"track", "both", kTrackMode, true, false, 0, nullptr, Ratio(kTrackTagDb)},
             Case{"album", "both", kAlbumMode, true, false, 0, nullptr, Ratio(kAlbumTagDb)},
             Case{"none", "both", 0, true, false, 0, nullptr, 1.0},
             Case{"ReplayGain off", "both", kTrackMode, false, false, 0, nullptr, 1.0},
             Case{"track mode in an album list", "both", kTrackMode, true, true, 0, nullptr,
                  Ratio(kAlbumTagDb)},
             Case{"album mode, track gain only", "track", kAlbumMode, true, false, 0, nullptr,
                  Ratio(kOnlyTrackTagDb)},
             Case{"untagged: the default value", "plain", kTrackMode, true, false, -6.0f, nullptr,
                  Ratio(-6.0f)},
             Case{"the analysis gain over the tag", "both", kTrackMode, true, false, 0, "0.5", 0.5},
         }) {
        SCOPED_TRACE(c.name);
        source_ = GainFiles() + "/" + c.file + ".flac";
        const std::vector<float> out = Render([&](CPlayer& p) {
            p.MutableSettings().ReplayGain = c.enabled;
            p.SetReplayGainAlbumList(true);
            p.SetReplayGainDefaultValue(c.defaultDb);
            p.SetReplayGainType(c.mode);
            p.SetActiveList(c.inAlbumList ? &albumList : nullptr);
            if (c.storedGain != nullptr) StoreGain(p.GetCurrentTrackId(), c.storedGain, "NULL");
            p.ApplyTrackGain(true);
            EXPECT_NEAR(dsp::GetTrackGainDb(p), 20.0 * std::log10(c.ratio), 0.001);
            p.SetActiveList(nullptr);
            if (c.storedGain != nullptr) StoreGain(0, nullptr, nullptr);
        });
        ASSERT_FALSE(out.empty());
        EXPECT_NEAR(Rms(out, kRate / 10, kRate * 9 / 10) / level, c.ratio, 0.005 * c.ratio);
    }
}

TEST_F(ReplayGain, ChangingTheOptionMidPlayGivesTheSoundItsNewGain) {
    ASSERT_FALSE(GainFiles().empty());
    source_ = GainFiles() + "/plain.flac";
    const std::vector<float> plain = Render([](CPlayer& p) {
        p.MutableSettings().ReplayGain = true;
        p.SetReplayGainType(0);
    });
    ASSERT_FALSE(plain.empty());
    const double level = Rms(plain, kRate / 10, kRate * 9 / 10);
    source_ = GainFiles() + "/both.flac";
    const std::vector<float> out = Render(
        [](CPlayer& p) {
            p.MutableSettings().ReplayGain = true;
            p.SetReplayGainType(kTrackMode);
            p.ApplyTrackGain(true);
            EXPECT_NEAR(dsp::GetReplayGainDb(p, p.CurrentSound(), nullptr, nullptr), kTrackTagDb,
                        1e-4);
        },
        [](CPlayer& p) {
            // The option alone, as the settings row's reader sets it.
            p.SetReplayGainType(kAlbumMode);
            EXPECT_NEAR(dsp::GetReplayGainDb(p, p.CurrentSound(), nullptr, nullptr), kAlbumTagDb,
                        1e-4);
        });
    ASSERT_FALSE(out.empty());
    EXPECT_NEAR(Rms(out, kRate / 10, kRate * 4 / 10) / level, Ratio(kTrackTagDb), 0.005);
    EXPECT_NEAR(Rms(out, kRate * 6 / 10, kRate * 9 / 10) / level, Ratio(kAlbumTagDb), 0.005);
}

// A track of a cue sheet: the gains the sheet's loader stored for the sheet
// and its tracks count over the file's tags.
TEST_F(ReplayGain, ACueTracksStoredGainsCountOverTheTags) {
    ASSERT_FALSE(GainFiles().empty());
    source_ = GainFiles() + "/plain.flac";
    const std::vector<float> plain = Render([](CPlayer& p) {
        p.MutableSettings().ReplayGain = true;
        p.SetReplayGainType(0);
    });
    ASSERT_FALSE(plain.empty());
    const double level = Rms(plain, kRate / 10, kRate * 9 / 10);

    constexpr uint64_t kSheet = 77;
    constexpr uint64_t kCueTrack = 0x1234;
    struct Case {
        const char* name;
        uint32_t mode;
        bool trackGainStored;
        float db;
    };
    for (const Case c :
         {Case{"track mode", kTrackMode, true, -7.0f}, Case{"album mode", kAlbumMode, true, -2.0f},
          Case{"track mode, album gain only", kTrackMode, false, -2.0f}}) {
        SCOPED_TRACE(c.name);
        CDb::SReplayGainProto* gains = db_->GetReplayGainEntry(kSheet);
        gains->albumGain = -2.0f;
        gains->trackGains.clear();
        if (c.trackGainStored) gains->trackGains[kCueTrack] = -7.0f;
        PLEntry entry;
        entry.id = kCueTrack;
        entry.cueId = kSheet;
        source_ = GainFiles() + "/both.flac";
        const std::vector<float> out = Render([&](CPlayer& p) {
            p.MutableSettings().ReplayGain = true;
            p.PlaybackPart().SetCurrentEntry(&entry);
            p.SetReplayGainType(c.mode);
            EXPECT_NEAR(dsp::GetTrackGainDb(p), c.db, 1e-4);
            p.ApplyTrackGain(true);
            p.PlaybackPart().SetCurrentEntry(nullptr);
        });
        ASSERT_FALSE(out.empty());
        EXPECT_NEAR(Rms(out, kRate / 10, kRate * 9 / 10) / level, Ratio(c.db), 0.005);
    }
}

TEST(ResampleQuality, TheQualityReplacesItsBitsOfTheSoundFlagsOnly) {
    ovix::mp::PlayerLockScope lock;
    const struct {
        uint32_t flags, bits, want;
    } cases[] = {
        {0x400000, 0x800000, 0x800000},  {0x800000, 0x400000, 0x400000},
        {0x40C000, 0x800000, 0x80C000},   // the ReplayGain bits beside stay
        {0x400000, 0x1800003, 0x800000},  // bits outside the three are not taken
        {0xE00001, 0x200000, 0x200001},
    };
    for (const auto& c : cases) {
        ovix::mp::CPlayer player;
        player.MutableRowValues().resamplerFlags = c.flags;
        player.SetResampleQuality(c.bits);
        EXPECT_EQ(player.RowValues().resamplerFlags, c.want)
            << std::hex << c.flags << " " << c.bits;
    }
}

}  // namespace
