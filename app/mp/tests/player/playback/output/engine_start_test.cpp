// The engine start and the output device: both engine builds started and
// stopped twice in one process on a machine without a sound card (ALSA's
// "null" device and two more null devices of a private ALSA configuration),
// the configured device opened only when it is listed under its exact name
// and driver, the stored options and the device table read into the engine
// client, and the recorder's file output rendered through the file driver
// and read back by sox.
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <string>
#include <vector>

#include "../sfxmini/file_render.h"
#include "engine_test_support.h"
#include "kestrov/testing.h"
#include "player/playback/engine_option_writes.h"
#include "player/playback/engine_outputs.h"
#include "player/playback/playback_part_data.h"
#include "player/state/settings_block.h"
#include "settings/audio_devices.h"
#include "sfx/engine_builds.h"
#include "sfx/mix.h"
#include "sfx/result.h"
#include "sfx/sound.h"

namespace ovix::mp {
namespace {

using engine_testing::EngineTest;
using sfx::mini::System;

constexpr char kDeviceA[] = "Kestrov Test A (kestrov_a)";
constexpr char kDeviceB[] = "Kestrov Test B (kestrov_b)";
constexpr uint32_t kAlsaDriver = 8;

// ALSA reads "~/.asoundrc": two null devices beside the system's own, in a
// home folder of this process, removed when the process ends. ALSA keeps
// the configuration it read first, so another test of the process that
// opened a device before this one leaves a tree read under the old home:
// it is dropped, and the next open reads the configuration again.
const std::string& PrivateAlsaHome() {
    static const kestrov::testing::TempDir home("alsa-home");
    static const bool made = [] {
        ::setenv("HOME", home.path().c_str(), 1);
        const bool written =
            kestrov::testing::WriteFile(home.File(".asoundrc"),
                                        "pcm.kestrov_a {\n type null\n hint {\n show on\n"
                                        " description \"Kestrov Test A\"\n }\n}\n"
                                        "pcm.kestrov_b {\n type null\n hint {\n show on\n"
                                        " description \"Kestrov Test B\"\n }\n}\n");
        snd_config_update_free_global();
        return written;
    }();
    static const std::string none;
    return made ? home.path() : none;
}

// True when the output slot's master mix has its driver open.
bool OutputOpen() {
    sfx::IMasterMix* master = System::Instance().masters[0];
    sfx::SMasterMixStatus status{};
    return master != nullptr && master->GetStatus(&status, sizeof status) == sfx::result::kOk &&
           status.driver != nullptr;
}

class EngineStart : public EngineTest {
protected:
    void SetUp() override {
        ASSERT_FALSE(PrivateAlsaHome().empty());
        EngineTest::SetUp();
    }
};

const void* BoundEntry() {
    return reinterpret_cast<const void*>(sfx::mini::Entries().query_interface);
}
const void* BuildEntry(unsigned bits) {
    return sfx::core::ResolveEngineEntry(bits == 64 ? "_64" : nullptr, "ILibrary::QueryInterface");
}

TEST_F(EngineStart, EachBuildStartsAndStopsTwiceInOneProcess) {
    System& client = System::Instance();
    player_.reset();
    for (const unsigned bits : {32u, 64u, 32u}) {
        StoreMisc(bits == 64 ? "Sfx64Bit:1;" : "Sfx64Bit:0;");
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(std::to_string(bits) + "-bit build, round " + std::to_string(round));
            auto player = std::make_unique<CPlayer>();
            ASSERT_EQ(player->StartEngine(true, 4), 0);
            EXPECT_EQ(BoundEntry(), BuildEntry(bits));
            EXPECT_NE(client.system, nullptr);
            EXPECT_TRUE(OutputOpen()) << "no output opened on " << client.device.name;
            EXPECT_NE(client.subMixes[0], nullptr);
            EXPECT_NE(client.device.name[0], '\0');
            // The start's own marks on the client.
            EXPECT_EQ(client.masterArgs.openFlags & 0x4, 0x4u);
            EXPECT_EQ(client.systemArgs.flags & 0x6, 0x6u);
            if (round == 0) {
                player->ShutdownEngine();  // as the restart does
            } else {
                player.reset();  // as the stop entry does: the player goes first
                CPlayer::StopEngine();
            }
            EXPECT_FALSE(client.IsBound());
            EXPECT_EQ(client.system, nullptr);
            EXPECT_EQ(client.masters[0], nullptr);
        }
    }
}

TEST_F(EngineStart, OpensTheConfiguredDeviceOnlyByItsExactNameAndDriver) {
    System& client = System::Instance();
    // The device the engine opens when nothing is configured.
    ASSERT_EQ(player_->StartEngine(true, 4), 0);
    const std::string fallback = client.device.name;
    player_->ShutdownEngine();
    ASSERT_NE(fallback, kDeviceB);

    const struct {
        const char* row;
        const char* opened;  // null: the device the engine opens by default
    } cases[] = {
        {"OutDeviceType:8;OutDeviceName:S2VzdHJvdiBUZXN0IEIgKGtlc3Ryb3ZfYik=;", kDeviceB},
        // Not listed: a stale name, another letter case, another driver.
        {"OutDeviceType:8;OutDeviceName:S2VzdHJvdiBUZXN0IEMgKGtlc3Ryb3ZfYyk=;", nullptr},
        {"OutDeviceType:8;OutDeviceName:a2VzdHJvdiB0ZXN0IGIgKGtlc3Ryb3ZfYik=;", nullptr},
        {"OutDeviceType:17;OutDeviceName:S2VzdHJvdiBUZXN0IEIgKGtlc3Ryb3ZfYik=;", nullptr},
        // Absent: no type, no name.
        {"OutDeviceType:0;OutDeviceName:S2VzdHJvdiBUZXN0IEIgKGtlc3Ryb3ZfYik=;", nullptr},
        {"OutDeviceType:8;OutDeviceName:;", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        CPlayer p;
        StoreMisc(c.row);
        ASSERT_EQ(p.StartEngine(true, 4), 0);
        EXPECT_EQ(std::string(client.device.name), c.opened != nullptr ? c.opened : fallback);
        EXPECT_TRUE(OutputOpen());
        if (c.opened != nullptr) {
            EXPECT_EQ(client.device.driverKind, kAlsaDriver);
        }
        p.ShutdownEngine();
    }
}

TEST_F(EngineStart, DeviceTableGivesTheOpenedDeviceItsRateAndLatencies) {
    System& client = System::Instance();
    sfx::SAudioDeviceInfo device = sfx::MakeEmptyDeviceInfo();
    std::snprintf(device.name, sizeof device.name, "%s", kDeviceA);
    device.driverKind = kAlsaDriver;
    device.capabilities = sfx::kDeviceCapOutput;
    SAudioDeviceEntry entry;
    entry.SetIdentity(device);
    entry.frequency = 48000;
    entry.hwLatency = 300;
    entry.swLatency = 30;
    ASSERT_TRUE(db_->SaveAudioDevice(entry));

    StoreMisc("OutDeviceType:8;OutDeviceName:S2VzdHJvdiBUZXN0IEEgKGtlc3Ryb3ZfYSk=;Sfx64Bit:1;");
    MutableEngineOptions(*player_).libraryFolder = "/res/lib";
    MutableEngineOptions(*player_).pluginPath = "/res/lib;/data/plugins";
    ASSERT_EQ(player_->StartEngine(false, 0), 0);
    EXPECT_EQ(std::string(client.device.name), kDeviceA);
    EXPECT_EQ(client.device.format.sampleRate, 48000u);
    EXPECT_EQ(client.masterArgs.latency, 300u);
    EXPECT_EQ(client.periodMs, 30u);
    EXPECT_EQ(player_->EngineOptions().hwLatency, 300u);
    EXPECT_EQ(player_->Settings().SfxFrequency, 48000);
    EXPECT_EQ(BoundEntry(), BuildEntry(64));
    EXPECT_STREQ(client.playerFolder, "/res/lib");
    EXPECT_STREQ(client.libraryFolder, "/res/lib;/data/plugins");
    player_->ShutdownEngine();
}

TEST_F(EngineStart, MonoModeKeepsTheChannelMaskOfTheSetup) {
    StoreMisc("MonoMode:1;");
    ASSERT_EQ(player_->StartEngine(true, 4), 0);
    EXPECT_EQ(player_->EngineOptions().channelMode, kChannelModeMono);
    EXPECT_EQ(System::Instance().device.format.channelMask, 0x3u);
    player_->ShutdownEngine();
}

TEST_F(EngineStart, OutputStartsAtOnceOnlyWhenARestartIsNotPaused) {
    constexpr uint32_t kStarted = 2;
    const struct {
        bool initial, paused, playing, started;
    } cases[] = {
        {true, false, false, false},  // the first start leaves it to the route change
        {false, true, false, false},  // a restart while paused
        {false, true, true, true},    // paused state but playback running
        {false, false, false, true},
    };
    for (const auto& c : cases) {
        CPlayer p;
        MutableEngineOptions(p).pausedState = c.paused;
        p.PlaybackPart().SetPlaying(c.playing);
        ASSERT_EQ(p.StartEngine(c.initial, c.initial ? 4 : 0), 0);
        ASSERT_TRUE(OutputOpen());
        EXPECT_EQ((System::Instance().masters[0]->GetState() & 0xF) == kStarted, c.started)
            << c.initial << c.paused << c.playing;
        p.ShutdownEngine();
    }
}

// Samples of an audio file as sox reads them: 32-bit float, interleaved.
std::vector<float> SoxSamples(const std::string& path) {
    kestrov::testing::Bytes raw;
    if (!kestrov::testing::RunCapture({"sox", path, "-t", "f32", "-"}, raw)) return {};
    return kestrov::testing::AsVector<float>(raw);
}

TEST_F(EngineStart, RecorderOutputRendersThroughTheFileDriver) {
    kestrov::testing::TempDir dir("engine-render");
    const std::string source = dir.File("source.wav"), target = dir.File("render.wav");
    ASSERT_TRUE(
        kestrov::testing::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", source, "synth",
                               "0.25", "sine", "997", "sine", "1499", "vol", "0.5"}));
    ovix::CFileFactory files;
    ovix::IFile* out = files.Open(target.c_str(), "wb", ovix::kFileSeekable);
    ASSERT_NE(out, nullptr);
    playback::SetRecorderOutput(*player_, out);
    out->Release();
    playback::SetRecorderOwnsOutput(*player_, true);

    System& client = System::Instance();
    // The test pumps the file driver itself, one block per call.
    client.masterArgs.renderMode = sfx::kRenderDriverPumped | sfx::kRenderCallerPumps;
    StoreMisc("OutDeviceType:8;OutDeviceName:S2VzdHJvdiBUZXN0IEIgKGtlc3Ryb3ZfYik=;");
    // A restart while not paused starts the output at once.
    ASSERT_EQ(player_->StartEngine(false, 0), 0);
    EXPECT_EQ(client.device.driverKind, 19u);
    EXPECT_STREQ(client.device.name, "FMT<wav>");
    EXPECT_EQ(client.masterArgs.latency, 20u);
    EXPECT_EQ(client.periodMs, 20u);
    ASSERT_TRUE(OutputOpen());
    sfx::ISound* sound =
        client.CreateSound2D(source.c_str(), sfx::kSoundOpenShared | sfx::kSoundOpenSyncFill, 0,
                             "SRC<file>", 0, nullptr);
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(sfx_mini_testing::PlayToEnd(client, sound, 100000));
    sound->Release();
    player_->ShutdownEngine();  // the driver finishes the file

    const std::vector<float> expected = SoxSamples(source);
    const std::vector<float> rendered = SoxSamples(target);
    ASSERT_EQ(expected.size(), 2u * 11025u);
    ASSERT_GE(rendered.size(), expected.size());
    size_t differing = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        if (std::fabs(rendered[i] - expected[i]) > 1.0f / 32768.0f) ++differing;
    EXPECT_EQ(differing, 0u);
    for (size_t i = expected.size(); i < rendered.size(); ++i) ASSERT_EQ(rendered[i], 0.0f) << i;
}

}  // namespace
}  // namespace ovix::mp
